// Orvane: an eight-band dynamic parametric equaliser, its constructor, its signal path and its state.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <zel/plugin.h>
#include <zel/rounding.h>

#include "band_design.h"
#include "dynamics.h"
#include "format.h"
#include "layout.h"
#include "mid_side.h"
#include "fast_path/band_passes.h"
#include "fast_path/dynamics_step.h"
#include "fast_path/engine.h"
#include "fast_path/filter_memory.h"
#include "fast_path/simd.h"
#include "param_cache.h"

class OrvaneEq : public zel::Plugin {
public:
    OrvaneEq() {
        setIdentity();
        addParameters();
    }

    // ---- Signal path --------------------------------------------------------------------------------

    void prepare(double rate, int blockSize) override {
        designRate = rate > 0.0 ? rate : orvane::kDefaultRate;
        sizeScratch(blockSize);
        reset();
    }

    void reset() override {
        filterMemory.clear();
        for (int b = 0; b < orvane::kNumBands; ++b) {
            detState[b][0] = detState[b][1] = 0.0f;
            coeffValid[b] = false;
            stageCount[b] = 0;
            envelope[b] = 0.0f;
            dynGainDb[b] = 0.0f;
            autoPrimed[b] = false;
            detFreq[b] = -1.0;
            detQ[b] = -1.0;
            appliedDynDb[b] = orvane::kNeverAppliedDb;  // no band skips its next design
            autoLevelDb[b] = orvane::kAutoLevelStartDb;
        }
        outGain = outputGainOf(plain(orvane::kOutputParam));
        ++layoutCount;  // every band is out of the passes until its next update
        bandsMayChange = true;
        detectors.mayHaveMoved();  // every detector is designed again
        followPath();
    }

    void process(zel::ProcessContext& context) override {
        const Channels io = channelsOf(context);
        if (context.sampleRate > 0.0 && context.sampleRate != designRate) {
            designRate = context.sampleRate;
            for (int b = 0; b < orvane::kNumBands; ++b) {
                coeffValid[b] = false;
                detFreq[b] = -1.0;  // the detector follows the new rate too
            }
            bandsMayChange = true;
            detectors.mayHaveMoved();
        }
        refreshChangedSettings();

        const int frames = context.numFrames;
        if (frames <= 0) return;
        if (!io.out0 || scratch.size() < 2) {  // no left output, or the last prepare could not get its memory
            writeSilence(io, frames);
            return;
        }
        followPath();
        (this->*runBlock)(io, blockSettings, blockOutputTarget, frames);
    }

    // Every store of a value ends here, on whichever thread made it: the value is in its cell before the
    // mark, so the block that clears the mark reads it.
    void parameterChanged(int index, float /*plainValue*/) override {
        if (index < 0 || index >= orvane::kNumParams) return;
        const auto i = static_cast<unsigned>(index);
        changedParams[i / 64].fetch_or(uint64_t{1} << (i % 64), std::memory_order_release);
    }

    bool formatValue(int index, float plainValue, std::string& text) override {
        return orvane::formatValueText(index, plainValue, text);
    }

    static constexpr size_t kMaxSubBlockFrames = orvane::kMaxSubBlockFrames;

    // The instruction set of the engine the last block ran on (see followPath).
    orvane::simd::Path runningPath() const { return enginePath; }

private:
    // ---- Signal path state, in this order after the base ---------------------------------------------

    double designRate = orvane::kDefaultRate;
    std::vector<float> scratch;  // interleaved sub-block: frame k at 2k (left or mid) and 2k+1 (right or side)
    orvane::BandSettings cachedSettings[orvane::kNumBands]{};
    bool coeffValid[orvane::kNumBands]{};
    int32_t stageCount[orvane::kNumBands]{};
    orvane::BiquadCoeffs coeffs[orvane::kNumBands][orvane::kMaxStages]{};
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
    // The fast path's own: the detectors with their time constants and the plain values of the parameters,
    // cached between blocks.
    orvane::lanes::DetectorBank detectors;
    orvane::DesignTerms designTerms[orvane::kNumBands];  // each band's sine, cosine and gain powers
    // The passes of the running bands, the filter memory of their sections with the grids that run them,
    // and the counts that tell them when to build again: of changes to any band's sections or placement, and
    // of band designs.
    orvane::lanes::PassSet passes;
    orvane::lanes::FilterMemory filterMemory;
    uint32_t layoutCount = 0;
    uint32_t designCount = 0;
    bool bandSettingsPending[orvane::kNumBands]{};  // the block read new settings the band has not seen yet
    orvane::PlainCache<orvane::kNumParams> plainCache;
    // The block's settings, read again only for the parameters (bit i % 64 of word i / 64) whose values
    // were stored since the last block: most blocks find nothing changed and read no parameter at all.
    static constexpr int kChangeWords = (orvane::kNumParams + 63) / 64;
    std::atomic<uint64_t> changedParams[kChangeWords] = {~uint64_t{0}, ~uint64_t{0}};
    orvane::BandSettings blockSettings[orvane::kNumBands]{};
    float blockOutputTarget = 1.0f;
    bool anyDynamicBand = false;
    bool bandsMayChange = true;  // new settings, a reset, a new rate or a dynamic band: the bands need updates

    // The narrow views the fast path works on: the bands' sections with their memory, and their dynamics.
    orvane::lanes::BandSections bandSections() { return {stageCount, coeffs, filterMemory, layoutCount, designCount}; }
    orvane::DynamicsBands dynamicsBands() {
        return {detCoeffs, detState, detFreq, detQ, envelope, dynGainDb, autoLevelDb, autoPrimed};
    }

    // Without new settings pending since the band's last update the band holds the block's settings, so the
    // update rule comes down to its test of the dynamic gain; an off band stays as its last update left it.
    bool bandIsCurrent(int band, const orvane::BandSettings& settings, float dynDb) const {
        return !bandSettingsPending[band] && coeffValid[band] &&
               (!settings.on || std::fabs(appliedDynDb[band] - dynDb) < orvane::kRedesignStepDb);
    }

    void updateBandFilter(int band, const orvane::BandSettings& settings, float dynDb, orvane::SectionBatch& batch) {
        bandSettingsPending[band] = false;
        const int32_t stages = stageCount[band], placement = cachedSettings[band].stereo;
        // A restart clears the band's memory.
        if (orvane::updateBandFilter({cachedSettings[band], coeffValid[band], stageCount[band], coeffs[band],
                                      filterMemory.ofBand(band), appliedDynDb[band], &designTerms[band], &batch},
                                     settings, dynDb, designRate))
            ++designCount;
        if (stageCount[band] != stages || cachedSettings[band].stereo != placement) ++layoutCount;
    }

    struct Channels {
        const float* in0 = nullptr;  // null: a missing input, read as silence
        const float* in1 = nullptr;
        float* out0 = nullptr;
        float* out1 = nullptr;  // equal to out0 when only the left result is wanted
    };

    // The engine of the running instruction set (see followPath): the block loop as instantiated for it.
    using BlockRunner = void (OrvaneEq::*)(const Channels&, const orvane::BandSettings (&)[orvane::kNumBands], float,
                                           int);
    BlockRunner runBlock = nullptr;
    orvane::simd::Path enginePath = orvane::simd::Path::Scalar;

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
        const size_t frames = blockSize >= 1 ? std::min(static_cast<size_t>(blockSize), kMaxSubBlockFrames)
                                             : static_cast<size_t>(orvane::kDefaultBlockFrames);
        try {
            scratch.assign(2 * frames, 0.0f);
        } catch (const std::exception&) {
            std::vector<float>().swap(scratch);
        }
    }

    static float outputGainOf(float db) { return zel::maths::exp10f(db / 20.0f); }

    void refreshChangedSettings() {
        bool anyStored = false, outputMoved = false;
        for (int w = 0; w < kChangeWords; ++w) {
            if (changedParams[w].load(std::memory_order_relaxed) == 0) continue;
            anyStored = true;
            for (uint64_t bits = changedParams[w].exchange(0, std::memory_order_acquire); bits; bits &= bits - 1) {
                const int index = 64 * w + std::countr_zero(bits);
                if (index >= orvane::kNumParams || !plainCache.refresh(*this, index)) continue;
                if (index == orvane::kOutputParam) {
                    outputMoved = true;
                    continue;
                }
                const int band = orvane::bandOf(index);
                setField(blockSettings[band], orvane::fieldOf(index), plainCache.cached(index));
                bandSettingsPending[band] = true;
            }
        }
        if (!anyStored) return;
        if (outputMoved) blockOutputTarget = outputGainOf(plainCache.cached(orvane::kOutputParam));
        anyDynamicBand = std::any_of(std::begin(blockSettings), std::end(blockSettings), orvane::isDynamic);
        bandsMayChange = true;
        detectors.mayHaveMoved();
    }

    // A band's setting from the plain value of one of its parameters: every field is set in the first
    // block, and after that only the ones whose values moved.
    static void setField(orvane::BandSettings& s, int field, float value) {
        using namespace orvane;
        switch (field) {
        case kFieldOn: s.on = value >= 0.5f; break;
        case kFieldShape: s.shape = zel::roundToInt(value); break;
        case kFieldFreq: s.freq = value; break;
        case kFieldGain: s.gain = value; break;
        case kFieldQ: s.q = value; break;
        case kFieldSlope: {
            const int32_t slopeIndex = zel::roundToInt(value);
            s.slope = 12 << (slopeIndex < 0 ? 0 : (slopeIndex > kSlope48 ? kSlope48 : slopeIndex));
            break;
        }
        case kFieldDynRange: s.dynRange = value; break;
        case kFieldThreshold: s.threshold = value; break;
        case kFieldAttack: s.attack = value; break;
        case kFieldRelease: s.release = value; break;
        case kFieldStereo: s.stereo = zel::roundToInt(value); break;
        default: s.autoThr = value >= 0.5f; break;
        }
    }

    // The engine of the running instruction set: chosen at prepare and reset, and again at a block's start
    // where a test has forced another path since (the detected path never changes). Sub-blocks run inside
    // it and look at no path. Lanes another engine ran are laid out afresh.
    void followPath() {
        const orvane::simd::Path path = orvane::simd::activePath();
        if (runBlock && path == enginePath) return;
        enginePath = path;
        runBlock = orvane::lanes::pickEngine(path, []<class Engine>() { return &OrvaneEq::processBlock<Engine>; });
        detectors.invalidateLanes();
    }

    template <class Engine>
    void processBlock(const Channels& io, const orvane::BandSettings (&settings)[orvane::kNumBands], float target,
                      int frames) {
        const int subBlock = static_cast<int>(scratch.size() / 2);
        for (int offset = 0; offset < frames; offset += subBlock) {
            const int n = frames - offset < subBlock ? frames - offset : subBlock;
            processSubBlock<Engine>(io, settings, target, offset, n);
            if (frames - offset <= subBlock) break;  // keeps offset + subBlock from overflowing
        }
    }

    template <class Engine>
    void processSubBlock(const Channels& io, const orvane::BandSettings (&settings)[orvane::kNumBands], float target,
                         int offset, int n) {
        float* x = scratch.data();
        Engine::interleave(io.in0 ? io.in0 + offset : nullptr, io.in1 ? io.in1 + offset : nullptr, x, n);
        if (anyDynamicBand)
            Engine::updateDynamics(dynamicsBands(), detectors, settings, x, n, designRate);
        else
            std::fill(std::begin(dynGainDb), std::end(dynGainDb), 0.0f);
        if (bandsMayChange) {
            updateBands(settings);
            bandsMayChange = anyDynamicBand;  // static bands, once updated, stay as they are
        }
        Engine::runBands(bandSections(), passes, settings, x, n);
        writeOutput<Engine>(io, target, offset, n);
    }

    // Every band with an update pending: the moved angles are worked out together first, and the new
    // sections stored together last.
    void updateBands(const orvane::BandSettings (&settings)[orvane::kNumBands]) {
        bool pending[orvane::kNumBands];
        bool anyPending = false;
        for (int b = 0; b < orvane::kNumBands; ++b) {
            pending[b] = !bandIsCurrent(b, settings[b], dynGainDb[b]);
            anyPending = anyPending || pending[b];
        }
        if (!anyPending) return;  // current dynamic bands, in most sub-blocks
        orvane::cacheDesignAngles(designTerms, settings, pending, designRate);
        orvane::SectionBatch batch;
        for (int b = 0; b < orvane::kNumBands; ++b)
            if (pending[b]) updateBandFilter(b, settings[b], dynGainDb[b], batch);
        batch.store();
    }

    // The output gain ramps linearly from the last block's gain over the first sub-block.
    template <class Engine>
    void writeOutput(const Channels& io, float target, int offset, int n) {
        const float step = (target - outGain) / static_cast<float>(n);
        Engine::writeOutput(scratch.data(), io.out0 + offset, io.out1 != io.out0 ? io.out1 + offset : nullptr, outGain,
                            step, n);
        outGain = target;
    }

    static void writeSilence(const Channels& io, int frames) {
        if (io.out0) std::fill(io.out0, io.out0 + frames, 0.0f);
        if (io.out1 && io.out1 != io.out0) std::fill(io.out1, io.out1 + frames, 0.0f);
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
        writesEveryOutput = true;  // see process(): silence where there is nothing to play
    }

    void addParameters() {
        addParam(zel::floatParam("out", "Output", "dB", orvane::kOutputMinDb, orvane::kOutputMaxDb, 0.0f, false, 1));
        for (int band = 0; band < orvane::kNumBands; ++band) addBand(band);
        // Only a diagnostic: the plug-in carries on with whatever was added.
        if (numParams() != orvane::kNumParams) zel::log("Orvane: parameter count mismatch");
    }

    void addBand(int band) {
        using namespace orvane;
        const size_t b = static_cast<size_t>(band);
        auto id = [band](int field) { return bandId(band, field); };
        auto label = [band](int field) { return bandName(band, field); };

        addParam(zel::boolParam(id(kFieldOn), label(kFieldOn), kDefOn[b]));
        addParam(zel::choiceParam(id(kFieldShape).c_str(), label(kFieldShape).c_str(), labels(kShapes), kDefShape[b]));
        addParam(zel::floatParam(id(kFieldFreq), label(kFieldFreq), "", kFreqMinHz, kFreqMaxHz, kDefHz[b], true, 0));
        addParam(
            zel::floatParam(id(kFieldGain), label(kFieldGain), "dB", kGainMinDb, kGainMaxDb, kDefGainDb, false, 1));
        addParam(zel::floatParam(id(kFieldQ), label(kFieldQ), "", kQMin, kQMax, defaultQ(band), true, 2));
        addParam(zel::choiceParam(id(kFieldSlope).c_str(), label(kFieldSlope).c_str(), labels(kSlopes), kDefSlope));
        addParam(zel::floatParam(id(kFieldDynRange), label(kFieldDynRange), "dB", kDynRangeMinDb, kDynRangeMaxDb,
                                 kDefDynRangeDb, false, 1));
        addParam(zel::floatParam(id(kFieldThreshold), label(kFieldThreshold), "dB", kThresholdMinDb, kThresholdMaxDb,
                                 kDefThresholdDb, false, 0));
        addParam(zel::floatParam(id(kFieldAttack), label(kFieldAttack), "ms", kAttackMinMs, kAttackMaxMs, kDefAttackMs,
                                 true, 1));
        // The release text carries its own "ms" or "s", so its unit stays empty.
        addParam(zel::floatParam(id(kFieldRelease), label(kFieldRelease), "", kReleaseMinMs, kReleaseMaxMs,
                                 kDefReleaseMs, true, 0));
        addParam(zel::choiceParam(id(kFieldStereo).c_str(), label(kFieldStereo).c_str(), labels(kPlacements),
                                  kDefPlacement));
        addParam(zel::boolParam(id(kFieldAutoThr), label(kFieldAutoThr), kDefAutoThr));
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
};
