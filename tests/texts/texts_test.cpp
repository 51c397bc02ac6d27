// The equaliser's value texts as a host shows them: values typed through effString2Parameter (or moved
// with setParameter), texts read with effGetParamDisplay, also with a decimal-comma numeric locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "OrvaneEq.h"
#include "decimal_comma_locale.h"
#include "plugin_instance.h"

namespace {

using zeltest::PluginInstance;

struct TextCase {
    int index;
    const char* typed;  // what the user types
    const char* shown;  // what the host then shows
};

// Output 0, band 1 from index 1 (on, shape, freq, gain, q, slope, drange, dthr, att, rel, stereo, auto).
const TextCase kCases[] = {
    {0, "0", "+0.0"},
    {0, "-24", "-24.0"},
    {0, "3.3", "+3.3"},
    {3, "40", "40 Hz"},
    {3, "999.4", "999 Hz"},
    {3, "999.6", "1000 Hz"},
    {3, "1000", "1.00 kHz"},
    {3, "9999", "10.00 kHz"},
    {3, "10000", "10.0 kHz"},
    {3, "15000", "15.0 kHz"},
    {3, "20000", "20.0 kHz"},
    {15, "100", "100 Hz"},
    {4, "6", "+6.0"},
    {4, "-0.04", "-0.0"},
    {4, "12.5 dB", "+12.5"},
    {5, "0.71", "0.71"},
    {5, "30", "30.00"},
    {7, "-3.5 dB", "-3.5"},
    {8, "-24", "-24"},
    {8, "0", "+0"},
    {9, "2", "2.0"},
    {9, "9.96", "10.0"},
    {9, "10", "10"},
    {9, "100", "100"},
    {10, "80", "80 ms"},
    {10, "999.7", "1000 ms"},
    {10, "1000", "1.00 s"},
    {10, "2000", "2.00 s"},
    {1, "1", "On"},
    {2, "Low Cut", "Low Cut"},
    {6, "24 dB/oct", "24 dB/oct"},
    {23, "Side", "Side"},
    {96, "0", "Off"},
};

// Types the text. A normalised float cannot hit every plain value exactly (10000 Hz typed lands a
// thousandth below); the formats switch at lower bounds, so the value is then moved up to the nearest
// plain value the host can reach at or above the typed one.
void typeValue(PluginInstance<OrvaneEq>& host, const TextCase& c) {
    ASSERT_EQ(host.setText(c.index, c.typed), 1) << c.typed;
    const zel::Param& p = host.plugin().params[static_cast<size_t>(c.index)];
    if (p.kind != zel::Param::Float) return;
    double typed = 0.0;
    ASSERT_GT(zel::parseNumber(c.typed, typed), 0u);
    const float target = static_cast<float>(typed);
    float n = host.getParameter(c.index);
    for (int step = 0; step < 64 && p.toPlain(n) < target; ++step) n = std::nextafter(n, 2.0f);
    host.setParameter(c.index, n);
    ASSERT_GE(host.plugin().plain(c.index), target) << c.typed;
    ASSERT_LE(host.plugin().plain(c.index), target + (std::fabs(target) + 1.0f) * 1e-4f) << c.typed;
}

void expectTable() {
    PluginInstance<OrvaneEq> host;
    for (const TextCase& c : kCases) {
        typeValue(host, c);
        EXPECT_EQ(host.display(c.index), c.shown)
            << "index " << c.index << " typed " << c.typed << " plain " << host.plugin().plain(c.index);
    }
}

TEST(EqualiserTexts, TypedValuesShowInTheirOwnFormats) { expectTable(); }

TEST(EqualiserTexts, SameTextsUnderADecimalCommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!zeltest::useDecimalCommaLocale()) GTEST_SKIP() << "no German locale";
    expectTable();
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(EqualiserTexts, DefaultsThroughTheHost) {
    PluginInstance<OrvaneEq> host;
    EXPECT_EQ(host.display(0), "+0.0");
    EXPECT_EQ(host.display(2), "Low Cut");
    EXPECT_EQ(host.display(3), "40 Hz");
    EXPECT_EQ(host.display(87), "15.0 kHz");
    EXPECT_EQ(host.display(9), "2.0");
    EXPECT_EQ(host.display(10), "80 ms");
    EXPECT_EQ(host.display(11), "Stereo");
    EXPECT_EQ(host.display(12), "Off");
}

TEST(EqualiserTexts, EveryBandFormatsItsFieldsAlike) {
    OrvaneEq eq;
    for (int field = 0; field < 12; ++field) {
        for (float plain : {0.0f, 2.0f, 9.5f, 999.0f, 12345.0f}) {
            std::string first = "declined", other = "declined";
            const bool handled = eq.formatValue(1 + field, plain, first);
            for (int band = 1; band < 8; ++band) {
                EXPECT_EQ(eq.formatValue(1 + 12 * band + field, plain, other), handled) << field;
                EXPECT_EQ(other, first) << "band " << band + 1 << " field " << field;
            }
        }
    }
}

TEST(EqualiserTexts, DeclinedLeavesTheTextAndLongTextsAreCut) {
    OrvaneEq eq;
    std::string text = "untouched";
    for (int index : {1, 2, 6, 11, 12}) EXPECT_FALSE(eq.formatValue(index, 1.0f, text)) << index;
    EXPECT_EQ(text, "untouched");
    ASSERT_TRUE(eq.formatValue(0, 3e38f, text));
    char printed[64];
    std::snprintf(printed, sizeof printed, "%+.1f", static_cast<double>(3e38f));
    EXPECT_EQ(text, std::string(printed).substr(0, 23));
    EXPECT_EQ(text.size(), 23u);
}

}  // namespace
