// Orvane: an eight-band dynamic parametric equaliser.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <zel/plugin.h>

#include "band_design.h"
#include "dynamics.h"
#include "format.h"
#include "layout.h"
#include "fast_path/band_passes.h"
#include "fast_path/dynamics_step.h"
#include "fast_path/kernels.h"
#include "param_cache.h"

class OrvaneEq : public zel::Plugin {
public:
    OrvaneEq() {
        setIdentity();
        addParameters();
    }

    // ---- Signal path --------------------------------------------------------------------------------

    void prepare(double rate, int blockSize) override {
        designRate = rate > 0.0 ? rate : 44100.0;
        sizeScratch(blockSize);
        reset();
    }

    void reset() override {
        for (int b = 0; b < orvane::kNumBands; ++b) {
            orvane::clearFilterState(filterState[b]);
            detState[b][0] = detState[b][1] = 0.0f;
            coeffValid[b] = false;
            stageCount[b] = 0;
            envelope[b] = 0.0f;
            dynGainDb[b] = 0.0f;
            autoPrimed[b] = false;
            detFreq[b] = -1.0;
            detQ[b] = -1.0;
            // No dynamic gain reaches this, so no band can skip its next design.
            appliedDynDb[b] = 1e9f;
            autoLevelDb[b] = -60.0f;
        }
        outGain = outputGainTarget();
    }

    void process(zel::ProcessContext& context) override {
        const Channels io = channelsOf(context);
        if (context.sampleRate > 0.0 && context.sampleRate != designRate) {
            designRate = context.sampleRate;
            for (int b = 0; b < orvane::kNumBands; ++b) {
                coeffValid[b] = false;
                detFreq[b] = -1.0;  // the detector follows the new rate too
            }
        }
        orvane::BandSettings settings[orvane::kNumBands];
        for (int b = 0; b < orvane::kNumBands; ++b)
            settings[b] = plainCache.band(*this, b, [this](int band) { return bandSettings(band); });
        const float target = outputGainTarget();

        const int frames = context.numFrames;
        if (frames <= 0 || !io.out0) return;
        if (scratch.size() < 2) {  // the last prepare could not get its memory
            writeSilence(io, frames);
            return;
        }
        const int subBlock = static_cast<int>(scratch.size() / 2);
        for (int offset = 0; offset < frames; offset += subBlock) {
            const int n = frames - offset < subBlock ? frames - offset : subBlock;
            processSubBlock(io, settings, target, offset, n);
            if (frames - offset <= subBlock) break;  // keeps offset + subBlock from overflowing
        }
    }

    bool formatValue(int index, float plainValue, std::string& text) override {
        return orvane::formatValueText(index, plainValue, text);
    }

    // ---- Signal path state, in this order after the base ---------------------------------------------

    double designRate = 44100.0;
    std::vector<float> scratch;  // interleaved sub-block: frame k at 2k (left or mid) and 2k+1 (right or side)
    // A host's block size is only announced, never checked: a garbage size must not cost gigabytes. Blocks
    // beyond the cap are cut into sub-blocks like any block beyond the prepared size.
    static constexpr size_t kMaxSubBlockFrames = 65536;
    orvane::BandSettings cachedSettings[orvane::kNumBands]{};
    bool coeffValid[orvane::kNumBands]{};
    int32_t stageCount[orvane::kNumBands]{};
    orvane::BiquadCoeffs coeffs[orvane::kNumBands][orvane::kMaxStages]{};
    float filterState[orvane::kNumBands][orvane::kMaxStages][4]{};  // left s1, left s2, right s1, right s2
    orvane::BiquadCoeffs detCoeffs[orvane::kNumBands]{};
    float detState[orvane::kNumBands][2]{};
    double detFreq[orvane::kNumBands]{};
    double detQ[orvane::kNumBands]{};
    float envelope[orvane::kNumBands]{};
    float dynGainDb[orvane::kNumBands]{};
    float appliedDynDb[orvane::kNumBands]{};
    float autoLevelDb[orvane::kNumBands]{};
    bool autoPrimed[orvane::kNumBands]{};
    float outGain = 1.0f;
    // The fast path's own: detector time constants and the plain values of the parameters, kept between blocks.
    orvane::lanes::DetectorTimes detectorTimes[orvane::kNumBands];
    mutable orvane::PlainCache<orvane::kNumParams> plainCache;

    void updateDynamics(int band, const orvane::BandSettings& settings, int n, float aAuto) {
        orvane::updateDynamics({detCoeffs[band], detState[band], detFreq[band], detQ[band], envelope[band],
                                dynGainDb[band], autoLevelDb[band], autoPrimed[band]},
                               settings, scratch.data(), n, designRate, aAuto);
    }

    void updateBandFilter(int band, const orvane::BandSettings& settings, float dynDb) {
        orvane::updateBandFilter({cachedSettings[band], coeffValid[band], stageCount[band], coeffs[band],
                                  filterState[band], appliedDynDb[band]},
                                 settings, dynDb, designRate);
    }

private:
    struct Channels {
        const float* in0 = nullptr;  // null: a missing input, read as silence
        const float* in1 = nullptr;
        float* out0 = nullptr;
        float* out1 = nullptr;  // equal to out0 when only the left result is wanted
    };

    static Channels channelsOf(const zel::ProcessContext& context) {
        Channels io;
        if (context.inputs && context.numInputs >= 1) io.in0 = context.inputs[0];
        io.in1 = context.inputs && context.numInputs >= 2 ? context.inputs[1] : io.in0;  // mono feeds both sides
        if (context.outputs && context.numOutputs >= 1) io.out0 = context.outputs[0];
        io.out1 = context.outputs && context.numOutputs >= 2 && context.outputs[1] ? context.outputs[1] : io.out0;
        return io;
    }

    // Made in prepare() only; a size that cannot be had leaves the scratch empty and the output silent.
    void sizeScratch(int blockSize) {
        const size_t frames = blockSize >= 1 ? std::min(static_cast<size_t>(blockSize), kMaxSubBlockFrames) : 512;
        try {
            scratch.assign(2 * frames, 0.0f);
        } catch (const std::exception&) {
            std::vector<float>().swap(scratch);
        }
    }

    float outputGainTarget() const { return zel::maths::exp10f(plain(orvane::kOutputParam) / 20.0f); }

    static int32_t nearestInt(float v) { return static_cast<int32_t>(std::lround(v)); }

    // One band's parameters as plain values, read once per block.
    orvane::BandSettings bandSettings(int band) const {
        using namespace orvane;
        auto value = [this, band](int field) { return plainCache.plain(*this, paramIndex(band, field)); };
        BandSettings s;
        s.on = value(kFieldOn) >= 0.5f;
        s.shape = nearestInt(value(kFieldShape));
        s.freq = value(kFieldFreq);
        s.gain = value(kFieldGain);
        s.q = value(kFieldQ);
        const int32_t slopeIndex = nearestInt(value(kFieldSlope));
        s.slope = 12 << (slopeIndex < 0 ? 0 : (slopeIndex > kSlope48 ? kSlope48 : slopeIndex));
        s.dynRange = value(kFieldDynRange);
        s.threshold = value(kFieldThreshold);
        s.attack = value(kFieldAttack);
        s.release = value(kFieldRelease);
        s.stereo = nearestInt(value(kFieldStereo));
        s.autoThr = value(kFieldAutoThr) >= 0.5f;
        return s;
    }

    void processSubBlock(const Channels& io, const orvane::BandSettings (&settings)[orvane::kNumBands], float target,
                         int offset, int n) {
        interleave(io, offset, n);
        const float aAuto = orvane::autoLevelCoefficient(n, designRate);
        orvane::lanes::updateAllDynamics(*this, detectorTimes, settings, n, aAuto);
        for (int b = 0; b < orvane::kNumBands; ++b) updateBandFilter(b, settings[b], dynGainDb[b]);
        if (orvane::lanes::runLeftRightBands(*this, settings, n)) {
            toMidSide(n);
            orvane::lanes::runMidSideBands(*this, settings, n);
            fromMidSide(n);
        }
        writeOutput(io, target, offset, n);
    }

    void interleave(const Channels& io, int offset, int n) {
        orvane::lanes::interleave(io.in0 ? io.in0 + offset : nullptr, io.in1 ? io.in1 + offset : nullptr,
                                  scratch.data(), n);
    }

    void toMidSide(int n) {
        float* x = scratch.data();
        for (int k = 0; k < n; ++k) {
            const float L = x[2 * k], R = x[2 * k + 1];
            x[2 * k] = (L + R) * 0.5f;
            x[2 * k + 1] = (L - R) * 0.5f;
        }
    }

    void fromMidSide(int n) {
        float* x = scratch.data();
        for (int k = 0; k < n; ++k) {
            const float M = x[2 * k], S = x[2 * k + 1];
            x[2 * k] = M + S;
            x[2 * k + 1] = M - S;
        }
    }

    // The output gain ramps linearly from the last block's gain over the first sub-block.
    void writeOutput(const Channels& io, float target, int offset, int n) {
        const float step = (target - outGain) / static_cast<float>(n);
        orvane::lanes::writeOutput(scratch.data(), io.out0 + offset, io.out1 != io.out0 ? io.out1 + offset : nullptr,
                                   outGain, step, n);
        outGain = target;
    }

    static void writeSilence(const Channels& io, int frames) {
        for (int k = 0; k < frames; ++k) io.out0[k] = 0.0f;
        if (io.out1 != io.out0)
            for (int k = 0; k < frames; ++k) io.out1[k] = 0.0f;
    }

    // ---- Identity and parameter layout -------------------------------------------------------------

    void setIdentity() {
        name = orvane::kName;
        vendor = orvane::kVendor;
        uniqueId = orvane::kUniqueId;
        version = orvane::kVersion;
        isInstrument = false;
        numInputs = orvane::kNumChannels;
        numOutputs = orvane::kNumChannels;
    }

    void addParameters() {
        addParam(floatParam("out", "Output", "dB", orvane::kOutputMinDb, orvane::kOutputMaxDb, 0.0, false, 1));
        for (int band = 0; band < orvane::kNumBands; ++band) addBand(band);
        // Only a diagnostic: the plug-in carries on with whatever was added.
        if (numParams() != orvane::kNumParams) zel::log("Orvane: parameter count mismatch");
    }

    void addBand(int band) {
        using namespace orvane;
        const size_t b = static_cast<size_t>(band);
        auto id = [band](int field) { return bandId(band, field); };
        auto label = [band](int field) { return bandName(band, field); };

        addParam(boolParam(id(kFieldOn), label(kFieldOn), kDefOn[b]));
        addParam(zel::choiceParam(id(kFieldShape).c_str(), label(kFieldShape).c_str(), labels(kShapes), kDefShape[b]));
        addParam(floatParam(id(kFieldFreq), label(kFieldFreq), "", kFreqMinHz, kFreqMaxHz, kDefHz[b], true, 0));
        addParam(floatParam(id(kFieldGain), label(kFieldGain), "dB", kGainMinDb, kGainMaxDb, kDefGainDb, false, 1));
        addParam(floatParam(id(kFieldQ), label(kFieldQ), "", kQMin, kQMax, defaultQ(band), true, 2));
        addParam(zel::choiceParam(id(kFieldSlope).c_str(), label(kFieldSlope).c_str(), labels(kSlopes), kDefSlope));
        addParam(floatParam(id(kFieldDynRange), label(kFieldDynRange), "dB", kDynRangeMinDb, kDynRangeMaxDb,
                            kDefDynRangeDb, false, 1));
        addParam(floatParam(id(kFieldThreshold), label(kFieldThreshold), "dB", kThresholdMinDb, kThresholdMaxDb,
                            kDefThresholdDb, false, 0));
        addParam(
            floatParam(id(kFieldAttack), label(kFieldAttack), "ms", kAttackMinMs, kAttackMaxMs, kDefAttackMs, true, 1));
        // The release text carries its own "ms" or "s", so its unit stays empty.
        addParam(floatParam(id(kFieldRelease), label(kFieldRelease), "", kReleaseMinMs, kReleaseMaxMs, kDefReleaseMs,
                            true, 0));
        addParam(zel::choiceParam(id(kFieldStereo).c_str(), label(kFieldStereo).c_str(), labels(kPlacements),
                                  kDefPlacement));
        addParam(boolParam(id(kFieldAutoThr), label(kFieldAutoThr), kDefAutoThr));
    }

    // "b3_freq" and "3 Freq": bands are counted from 1 in ids and names.
    static std::string bandId(int band, int field) {
        return "b" + std::to_string(band + 1) + "_" + orvane::kIds[static_cast<size_t>(field)];
    }
    static std::string bandName(int band, int field) {
        return std::to_string(band + 1) + " " + orvane::kFields[static_cast<size_t>(field)];
    }

    template <size_t N>
    static std::vector<std::string> labels(const std::array<const char*, N>& table) {
        return std::vector<std::string>(table.begin(), table.end());
    }

    static zel::Param floatParam(std::string id, std::string label, const char* unit, float min, float max,
                                 double defaultValue, bool log, int decimals) {
        zel::Param p;
        p.kind = zel::Param::Float;
        p.id = std::move(id);
        p.name = std::move(label);
        p.unit = unit;
        p.min = min;
        p.max = max;
        p.defaultValue = static_cast<float>(defaultValue);
        p.skew = 1.0f;
        p.log = log;
        p.decimals = decimals;
        return p;
    }

    static zel::Param boolParam(std::string id, std::string label, bool on) {
        zel::Param p;
        p.kind = zel::Param::Bool;
        p.id = std::move(id);
        p.name = std::move(label);
        p.min = 0.0f;
        p.max = 1.0f;
        p.defaultValue = on ? 1.0f : 0.0f;
        return p;
    }
};
