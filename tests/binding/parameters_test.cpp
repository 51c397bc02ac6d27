// The 97 parameters as a host sees them: names, units, normalised defaults, ranges and mappings, label
// lists and properties, all read through the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "orvane_host.h"

namespace {

using namespace zel::vst2;
using zeltest::askText;
using zeltest::openOrvane;

// Writes out by hand what the host should see for the 97 parameters and compares a freshly opened
// plug-in with it. expectedParameters() returns the rows in parameter order, so a row's position
// is also the index passed to the plug-in: Output is 0, and band b (from 0) starts at 1 + 12 * b.
// The tests read names and units with askText(), write through text or setParameter, and read
// normalised values back. Kind decides which checks a row gets. Each test opens its own instance,
// so values written by one do not reach the next.
enum class Kind { Float, Bool, Choice };

struct Expected {
    std::string name;
    std::string unit;
    Kind kind;
    double min;
    // For a choice this is the index of the last label, so neighbouring labels lie 1 / max apart
    // in the normalised value.
    double max;
    // Says where the normalised middle lies: at sqrt(min * max) when set, at (min + max) / 2
    // otherwise.
    bool log;
    double defaultNormalised;
    // Filled for Kind::Choice alone. The position of a label is its plain value, so the order
    // matters as much as the spelling.
    std::vector<std::string> choices;
};

// With eight labels, label k sits at k / 7: "Low Cut" is number 3 and reads as 0.428571.
const std::vector<std::string> kShapeLabels = {"Bell",     "Low Shelf", "High Shelf", "Low Cut",
                                               "High Cut", "Notch",     "Band Pass",  "Tilt"};
const std::vector<std::string> kSlopeLabels = {"12 dB/oct", "24 dB/oct", "48 dB/oct"};
const std::vector<std::string> kStereoLabels = {"Stereo", "Mid", "Side", "Left", "Right"};

// The published layout, written out independently of the plug-in's own tables.
std::vector<Expected> expectedParameters() {
    const bool on[8] = {false, true, false, true, false, false, true, false};
    const int shape[8] = {3, 1, 0, 0, 0, 0, 2, 4};
    // On the logarithmic range 20 to 20000 a normalised n stands for 20 * 1000^n, so 0.100343 is
    // 40, 0.566323 is 1000 and 0.958354 is 15000.
    const double freqNormalised[8] = {0.100343, 0.232990, 0.365637, 0.566323, 0.625020, 0.747679, 0.867353, 0.958354};
    std::vector<Expected> rows;
    rows.push_back({"Output", "dB", Kind::Float, -24, 24, false, 0.5, {}});
    for (int b = 0; b < 8; ++b) {
        const std::string n = std::to_string(b + 1) + " ";
        // The two lowest and two highest bands start with a wider Q: 0.1 * 300^0.343648 is about
        // 0.71, while 0.403694 gives 1.0 for the four between.
        const bool outer = b <= 1 || b >= 6;
        rows.push_back({n + "On", "", Kind::Bool, 0, 1, false, on[b] ? 1.0 : 0.0, {}});
        rows.push_back({n + "Shape", "", Kind::Choice, 0, 7, false, shape[b] / 7.0, kShapeLabels});
        rows.push_back({n + "Freq", "", Kind::Float, 20, 20000, true, freqNormalised[b], {}});
        rows.push_back({n + "Gain", "dB", Kind::Float, -30, 30, false, 0.5, {}});
        rows.push_back({n + "Q", "", Kind::Float, 0.1, 30, true, outer ? 0.343648 : 0.403694, {}});
        rows.push_back({n + "Slope", "", Kind::Choice, 0, 2, false, 0.5, kSlopeLabels});
        rows.push_back({n + "Dyn Range", "dB", Kind::Float, -30, 30, false, 0.5, {}});
        // -24 dB on the range -60 to 24: 36 / 84 = 0.428571.
        rows.push_back({n + "Threshold", "dB", Kind::Float, -60, 24, false, 0.428571, {}});
        // 0.1 * 1000^0.433677 is 2 ms; the release below works the same way, 5 * 400^0.462756
        // being 80.
        rows.push_back({n + "Attack", "ms", Kind::Float, 0.1, 100, true, 0.433677, {}});
        rows.push_back({n + "Release", "", Kind::Float, 5, 2000, true, 0.462756, {}});
        rows.push_back({n + "Stereo", "", Kind::Choice, 0, 4, false, 0.0, kStereoLabels});
        rows.push_back({n + "Auto Thr", "", Kind::Bool, 0, 1, false, 0.0, {}});
    }
    return rows;
}

// Nine significant digits are enough to bring any float back unchanged, so the text adds no error
// that a float parameter could show.
std::string numberText(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Sets a parameter from text and reads back the normalised value the plug-in stored.
float normalisedAfterText(zeltest::Instance& fx, int index, const std::string& text) {
    // The opcode takes a mutable char pointer, so the text is copied rather than cast from const.
    std::string copy = text;
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a refusal
    // the value read below is the one stored before.
    EXPECT_EQ(fx.dispatch(effString2Parameter, index, 0, copy.data()), 1) << index << " '" << text << "'";
    return fx.getParameter(index);
}

TEST(Parameters, NamesUnitsAndNormalisedDefaultsMatchTheLayout) {
    const auto rows = expectedParameters();
    // 1 + 8 * 12 rows. It must hold before the loop indexes the rows by parameter number.
    ASSERT_EQ(rows.size(), 97u);
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->record()->numParams, 97);
    for (int i = 0; i < 97; ++i) {
        const Expected& p = rows[static_cast<size_t>(i)];
        SCOPED_TRACE("parameter " + std::to_string(i) + " " + p.name);
        EXPECT_EQ(askText(*fx, effGetParamName, i), p.name);
        EXPECT_EQ(askText(*fx, effGetParamLabel, i), p.unit);
        // The expected values carry six decimals, so an exact comparison would fail on their
        // rounding alone.
        EXPECT_NEAR(fx->getParameter(i), p.defaultNormalised, 5e-6);
        EXPECT_EQ(fx->dispatch(effCanBeAutomated, i), 1);
    }
}

TEST(Parameters, FloatRangesAndMappingsShowThroughTypedValues) {
    const auto rows = expectedParameters();
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    for (int i = 0; i < 97; ++i) {
        const Expected& p = rows[static_cast<size_t>(i)];
        // Switches and choices are set by words and labels, which the next test covers.
        if (p.kind != Kind::Float) continue;
        SCOPED_TRACE("parameter " + std::to_string(i) + " " + p.name);
        // The geometric middle for logarithmic parameters (3.16228 ms for the attack), else the arithmetic.
        const double middle = p.log ? std::sqrt(p.min * p.max) : (p.min + p.max) / 2;
        // The middle gets a tolerance because its text and the mapping both round. The ends below
        // are compared exactly: a host that types the limit must get 0 or 1 itself.
        EXPECT_NEAR(normalisedAfterText(*fx, i, numberText(middle)), 0.5, 1e-5);
        EXPECT_EQ(normalisedAfterText(*fx, i, numberText(p.min)), 0.0f);
        EXPECT_EQ(normalisedAfterText(*fx, i, numberText(p.max)), 1.0f);
        // Beyond the range is clamped, not refused.
        EXPECT_EQ(normalisedAfterText(*fx, i, numberText(p.min - 1000)), 0.0f);
        // For the logarithmic parameters the value below the range is negative, such as 20 - 1000
        // = -980 for a frequency, and has no logarithm, so the lower limit has to apply before the
        // mapping can.
        EXPECT_EQ(normalisedAfterText(*fx, i, numberText(p.max + 1000)), 1.0f);
    }
}

TEST(Parameters, ChoiceLabelsAndSwitchWordsSelectTheirValues) {
    const auto rows = expectedParameters();
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    for (int i = 0; i < 97; ++i) {
        const Expected& p = rows[static_cast<size_t>(i)];
        SCOPED_TRACE("parameter " + std::to_string(i) + " " + p.name);
        if (p.kind == Kind::Choice) {
            // Used as the divisor below, so a choice needs at least two labels here; with five,
            // "Side" is number 2 and must give 2 / 4 = 0.5.
            const size_t last = p.choices.size() - 1;
            for (size_t k = 0; k <= last; ++k)
                EXPECT_NEAR(normalisedAfterText(*fx, i, p.choices[k]), static_cast<double>(k) / last, 1e-6);
        } else if (p.kind == Kind::Bool) {
            // On comes first so that Off has to move the value from 1, even for a switch that is
            // off by default.
            EXPECT_EQ(normalisedAfterText(*fx, i, "On"), 1.0f);
            EXPECT_EQ(normalisedAfterText(*fx, i, "Off"), 0.0f);
        }
    }
}

// A host that steps a choice by the properties' float step, from 0, lands on every label in turn. The
// whole-number range is filled in but not flagged valid: a host that takes it for the range of
// setParameter itself would send 0, 1, 2 ... and reach only the first and last labels.
TEST(Parameters, PropertiesReportSwitchesAndStepsThatReachEveryChoice) {
    const auto rows = expectedParameters();
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    for (int i = 0; i < 97; ++i) {
        const Expected& p = rows[static_cast<size_t>(i)];
        SCOPED_TRACE("parameter " + std::to_string(i) + " " + p.name);
        VstParameterProperties props;
        // A non-zero fill makes a field that the plug-in forgets to write show up in the zero
        // checks further down.
        std::memset(&props, 0x55, sizeof props);
        ASSERT_EQ(fx->dispatch(effGetParameterProperties, i, 0, &props), 1);
        EXPECT_STREQ(props.label, p.name.c_str());
        // The short label is the first seven characters: "1 Dyn Range" becomes "1 Dyn R".
        EXPECT_EQ(std::string(props.shortLabel), p.name.substr(0, 7));
        switch (p.kind) {
        case Kind::Float: EXPECT_EQ(props.flags, 0); break;
        case Kind::Bool: EXPECT_EQ(props.flags, kVstParameterIsSwitch); break;
        case Kind::Choice:
            EXPECT_EQ(props.flags, kVstParameterUsesFloatStep | kVstParameterUsesIntStep);
            EXPECT_EQ(props.minInteger, 0);
            EXPECT_EQ(props.maxInteger, static_cast<int32_t>(p.max));
            EXPECT_EQ(props.stepInteger, 1);
            EXPECT_EQ(props.largeStepInteger, 1);
            EXPECT_EQ(props.stepFloat, static_cast<float>(1.0 / p.max));
            EXPECT_EQ(props.smallStepFloat, props.stepFloat);
            EXPECT_EQ(props.largeStepFloat, props.stepFloat);
            for (size_t k = 0; k < p.choices.size(); ++k) {
                // Each step is computed from 0 and not added to the last one. The product of k and
                // a rounded 1 / 7 may miss k / 7 slightly, and the display must still pick label
                // k.
                fx->setParameter(i, static_cast<float>(k) * props.stepFloat);
                EXPECT_EQ(askText(*fx, effGetParamDisplay, i), p.choices[k]) << "step " << k;
            }
            break;
        }
        // Floats and switches offer no steps, so their integer range and float step must read as
        // zero despite the fill above.
        if (p.kind != Kind::Choice) {
            EXPECT_EQ(props.minInteger, 0);
            EXPECT_EQ(props.maxInteger, 0);
            EXPECT_EQ(props.stepInteger, 0);
            EXPECT_EQ(props.stepFloat, 0.0f);
        }
        // Everything the plug-in does not fill is cleared, not left as the host's bytes.
        EXPECT_EQ(props.displayIndex, 0);
        EXPECT_EQ(props.category, 0);
        for (char c : props.categoryLabel) EXPECT_EQ(c, 0);
        for (char c : props.future) EXPECT_EQ(c, 0);
    }
}

}  // namespace
