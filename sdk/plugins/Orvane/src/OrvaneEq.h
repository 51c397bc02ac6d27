// Orvane: an eight-band dynamic parametric equaliser.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <zel/plugin.h>

#include "format.h"
#include "layout.h"

class OrvaneEq : public zel::Plugin {
public:
    OrvaneEq() {
        setIdentity();
        addParameters();
    }

    void process(zel::ProcessContext& context) override {
        // Audio passes through unchanged; outputs that are also inputs are already in place.
        const int channels = context.numInputs < context.numOutputs ? context.numInputs : context.numOutputs;
        if (!context.inputs || !context.outputs) return;
        for (int c = 0; c < channels; ++c) {
            const float* in = context.inputs[c];
            float* out = context.outputs[c];
            if (!in || !out || in == out) continue;
            for (int k = 0; k < context.numFrames; ++k) out[k] = in[k];
        }
    }

    bool formatValue(int index, float plainValue, std::string& text) override {
        return orvane::formatValueText(index, plainValue, text);
    }

private:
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
        addParam(floatParam(id(kFieldAttack), label(kFieldAttack), "ms", kAttackMinMs, kAttackMaxMs, kDefAttackMs,
                            true, 1));
        // The release text carries its own "ms" or "s", so its unit stays empty.
        addParam(floatParam(id(kFieldRelease), label(kFieldRelease), "", kReleaseMinMs, kReleaseMaxMs,
                            kDefReleaseMs, true, 0));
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
