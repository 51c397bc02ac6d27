// Display texts typed back through effString2Parameter land on the value they show, also where the text
// carries a thousands prefix of the parameter's unit or a unit in another case or spelling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OrvaneEq.h"
#include "support/plugin_instance.h"

namespace {

using orvane::paramIndex;

class TypedText : public ::testing::Test {
protected:
    zeltest::PluginInstance<OrvaneEq> fx;

    float plainAfterTyping(int index, const char* text) {
        EXPECT_EQ(fx.setText(index, text), 1) << text;
        return fx.plugin().plain(index);
    }
};

TEST_F(TypedText, UnitsWithPrefixLandOnTheirValue) {
    const int freq = paramIndex(0, orvane::kFieldFreq);
    const int release = paramIndex(0, orvane::kFieldRelease);
    const int gain = paramIndex(0, orvane::kFieldGain);
    const struct {
        int index;
        const char* text;
        float plain;
    } kCases[] = {
        {freq, "1.23 kHz", 1230.0f},
        {freq, "1.5 kHz", 1500.0f},
        {freq, "15.0 kHz", 15000.0f},
        {freq, "1.5khz", 1500.0f},
        {freq, "999 Hz", 999.0f},
        {freq, "1000 Hz", 1000.0f},
        {freq, "440", 440.0f},
        {release, "1.25 s", 1250.0f},
        {release, "80 ms", 80.0f},
        // Beyond the range, at the typed scale, then clamped.
        {release, "2.50 s", 2000.0f},
        {freq, "25 kHz", 20000.0f},
        {freq, "15 Hz", 20.0f},
        // No display of the parameter shows this unit: the number counts as typed.
        {gain, "12 dB", 12.0f},
        {gain, "-3.5 dB", -3.5f},
        {freq, "5 kHzz", 20.0f},
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(plainAfterTyping(c.index, c.text), c.plain, std::fabs(c.plain) * 1e-5f) << c.text;
}

// A number, optional spaces and a unit or prefix of the displays in any case, optional spaces after it:
// the value lands where its display shows the typed quantity. Any other text keeps the rule above.
TEST_F(TypedText, UnitsInAnyCaseLandOnTheValueTheirDisplayShows) {
    const int output = orvane::kOutputParam;
    const int freq = paramIndex(2, orvane::kFieldFreq);
    const int gain = paramIndex(2, orvane::kFieldGain);
    const int attack = paramIndex(2, orvane::kFieldAttack);
    const int release = paramIndex(2, orvane::kFieldRelease);
    const struct {
        int index;
        const char* text;
        const char* shown;
    } kCases[] = {
        {freq, "1.5k", "1.50 kHz"},
        {freq, "1.5 kHz ", "1.50 kHz"},
        {freq, "  2.5 KHZ  ", "2.50 kHz"},
        {freq, "12K", "12.0 kHz"},
        {freq, "250hz", "250 Hz"},
        {freq, "0.8 k", "800 Hz"},
        {freq, "30k", "20.0 kHz"},  // clamped
        {release, "1.48 sec", "1.48 s"},
        {release, "1.48s", "1.48 s"},
        {release, "500ms", "500 ms"},
        {release, "0.5 S", "500 ms"},
        {release, "80 MS ", "80 ms"},
        {attack, "2.5 ms", "2.5"},  // the attack's display has no unit: its label "ms" counts
        {attack, "0.05 sec", "50"},
        {attack, "500ms", "100"},  // clamped
        {gain, "+6 dB", "+6.0"},
        {gain, "-3.5dB ", "-3.5"},
        {output, "6 DB", "+6.0"},
        // Not a unit of these displays, or not this parameter's quantity: the number as typed.
        {freq, "1.5", "20 Hz"},
        {freq, "1.5 k Hz", "20 Hz"},
        {freq, "3 dB", "20 Hz"},
        {release, "1.48 m", "5 ms"},
        {gain, "2 s", "+2.0"},
    };
    for (const auto& c : kCases) {
        fx.setParameter(c.index, 0.5f);
        EXPECT_EQ(fx.setText(c.index, c.text), 1) << c.text;
        EXPECT_EQ(fx.display(c.index), c.shown) << c.text;
    }
}

// Every parameter, at values across its range: the display text, typed back, shows again.
TEST_F(TypedText, EveryDisplayTextReadsBackToItself) {
    for (int i = 0; i < fx.plugin().numParams(); ++i) {
        for (float n : {0.0f, 0.013f, 0.25f, 0.5f, 0.61f, 0.77f, 0.999f, 1.0f}) {
            fx.setParameter(i, n);
            const std::string shown = fx.display(i);
            fx.setParameter(i, n > 0.5f ? 0.0f : 1.0f);
            ASSERT_EQ(fx.setText(i, shown.c_str()), 1) << "parameter " << i << " text " << shown;
            const std::string again = fx.display(i);
            // A zero of either sign reads back as the same zero.
            double a = 1.0, b = 1.0;
            if (zel::parseNumber(again.c_str(), a) && zel::parseNumber(shown.c_str(), b) && a == 0.0 && b == 0.0)
                continue;
            EXPECT_EQ(again, shown) << "parameter " << i;
        }
    }
}

}  // namespace
