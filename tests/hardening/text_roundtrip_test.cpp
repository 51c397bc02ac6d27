// Display texts typed back through effString2Parameter land on the value they show, also where the text
// carries a thousands prefix of the parameter's unit.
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
