// Text helpers: number texts as the C locale's printf writes them, parsing as its strtod reads, both
// untouched by the process locale; the bounded copy and rounding.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <zel/rounding.h>

#include "support/test_plugin.h"

namespace {

// NaN equals nothing, itself included, so a NaN result has to be checked by its text or with
// std::isnan; infinity compares like an ordinary number.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TextFixed, WritesWhatPrintfWritesInTheCLocale) {
    struct Case {
        double value;
        int decimals;
        bool forceSign;
        const char* expected;
    };
    // 2.5, 3.5, 0.125 and 0.375 are exact in binary, so they are true ties and go to the even
    // digit: 2, 4, 0.12 and 0.38. 1.005 is stored slightly below its decimal form, so it gives
    // 1.00. A negative count of decimals acts as printf's missing precision, which is six. The
    // sign follows the sign bit, also for zero and NaN, and forceSign adds a plus where that bit
    // is clear.
    const std::vector<Case> cases{
        {0.0, 2, false, "0.00"},
        {-0.0, 2, false, "-0.00"},
        {-0.0, 1, true, "-0.0"},
        {0.0, 1, true, "+0.0"},
        {2.5, 0, false, "2"},
        {3.5, 0, false, "4"},
        {-2.5, 0, false, "-2"},
        {1.005, 2, false, "1.00"},
        {0.125, 2, false, "0.12"},
        {0.375, 2, false, "0.38"},
        {6.0, 1, true, "+6.0"},
        {-6.0, 1, true, "-6.0"},
        {123456.789, 3, false, "123456.789"},
        {1e21, 0, false, "1000000000000000000000"},
        {1.5, -1, false, "1.500000"},
        {1.5, -7, true, "+1.500000"},
        {kInf, 2, false, "inf"},
        {-kInf, 2, true, "-inf"},
        {kInf, 1, true, "+inf"},
        {kNaN, 2, false, "nan"},
        {kNaN, 2, true, "+nan"},
        {-kNaN, 2, false, "-nan"},
        {-kNaN, 3, true, "-nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zel::fixedText(c.value, c.decimals, c.forceSign), c.expected)
            << c.value << " " << c.decimals << " " << c.forceSign;
}

TEST(TextFixed, HonoursAnyPrecision) {
    // The smallest subnormal has 751 significant digits, the last at decimal 1074.
    const std::string tiny = zel::fixedText(std::numeric_limits<double>::denorm_min(), 1200);
    // Two characters for "0." and then 1200 decimals.
    ASSERT_EQ(tiny.size(), 1202u);
    EXPECT_EQ(tiny.substr(0, 8), "0.000000");
    // Decimal d stands at index d + 1, so index 325 is decimal 324, the first one that is not
    // zero.
    EXPECT_EQ(tiny.substr(325, 5), "49406");  // 4.9406564584124654e-324
    // The 5 is decimal 1074, and 1200 - 1074 = 126 zeros pad the rest.
    EXPECT_EQ(tiny.substr(1202 - 127), "5" + std::string(126, '0'));

    const std::string big = zel::fixedText(-1e300, 2);
    // A minus sign, 301 integer digits and ".00". A fixed buffer sized for everyday values would
    // not hold this.
    EXPECT_EQ(big.size(), 1u + 301u + 3u);
    EXPECT_EQ(big.substr(0, 3), "-10");
}

TEST(TextGeneral, WritesNineSignificantDigits) {
    // Trailing zeros are dropped, and the exponent form starts once the integer part needs more
    // than nine digits: 1234567890 has ten, so it becomes 1.23456789e+09. Small values switch as
    // well, as 2e-05 shows, with an exponent of at least two digits.
    const std::vector<std::pair<double, const char*>> cases{
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333"},
        {1e20, "1e+20"},
        {123456789012.0, "1.23456789e+11"},
        {-0.0, "-0"},
        {2e-5, "2e-05"},
        {1234567890.0, "1.23456789e+09"},
        {100.0, "100"},
    };
    for (const auto& [value, expected] : cases) {
        std::string s;
        zel::appendGeneral9(s, value);
        EXPECT_EQ(s, expected) << value;
    }
    // Both helpers append, so text already in the string has to survive.
    std::string s = "n=";
    zel::appendInt(s, -42);
    EXPECT_EQ(s, "n=-42");
}

TEST(TextParse, ReadsWhatStrtodReadsInTheCLocale) {
    struct Case {
        std::string text;
        size_t consumed;
        double value;
    };
    // These put the magnitude out of range by digits alone: a 1 with 400 zeros overflows to
    // infinity, and a 1 behind 400 decimal zeros underflows to zero. Both texts must still be
    // consumed in full.
    const std::string manyZeros(400, '0');
    // The consumed count includes leading white space and the sign: "  -2.25e1xyz" gives 2 + 7 =
    // 9. An unfinished tail is handed back, so "1e+" reads just the 1, "0x" reads the 0 and
    // "infinit" reads "inf". A sign without a number after it consumes nothing.
    const std::vector<Case> cases{
        {"1.5", 3, 1.5},
        {"  -2.25e1xyz", 9, -22.5},
        {"\t\n 7", 4, 7.0},
        {"+.5", 3, 0.5},
        {"5.", 2, 5.0},
        {"1e", 1, 1.0},
        {"1e+", 1, 1.0},
        {"1,5", 1, 1.0},
        {"0x1p4", 5, 16.0},
        {"0X.8", 4, 0.5},
        {"-0x1A", 5, -26.0},
        {"0x", 1, 0.0},
        {"0xg", 1, 0.0},
        {"-0x", 2, -0.0},
        {"0x-1", 1, 0.0},
        {"0x.", 1, 0.0},
        {"+-5", 0, 0.0},
        {"--5", 0, 0.0},
        {"- 5", 0, 0.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {".", 0, 0.0},
        {"inf", 3, kInf},
        {"-Infinity", 9, -kInf},
        {"infinit", 3, kInf},
        {"1e400", 5, kInf},
        {"-1e400", 6, -kInf},
        {"1" + manyZeros, 401, kInf},
        {"1e-400", 6, 0.0},
        {"0." + manyZeros + "1", 403, 0.0},
        {"1e-310", 6, 1e-310},
        {"0x1p99999", 9, kInf},
        {"0x1e5p-99999", 12, 0.0},  // 'e' is a hexadecimal digit here, not an exponent
        {"0x1p-1074", 9, std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a parser that reports characters but stores no value is
        // caught.
        double value = 12345.0;
        const size_t consumed = zel::parseNumber(c.text.c_str(), value);
        EXPECT_EQ(consumed, c.consumed) << '"' << c.text.substr(0, 20) << '"';
        if (consumed == 0) continue;
        EXPECT_EQ(value, c.value) << '"' << c.text.substr(0, 20) << '"';
        // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign, as in "-0x".
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << '"' << c.text.substr(0, 20) << '"';
    }

    double value = 0.0;
    EXPECT_EQ(zel::parseNumber("nan", value), 3u);
    EXPECT_TRUE(std::isnan(value));
    // The bracketed part belongs to the NaN: 4 + 5 = 9 characters, and the x stays unread.
    EXPECT_EQ(zel::parseNumber("-nan(abc)x", value), 9u);
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(zel::parseNumber(nullptr, value), 0u);
}

// A host may switch LC_NUMERIC to a decimal comma at any time; texts and parsing keep the point.
TEST(TextLocale, NumberTextsIgnoreADecimalComma) {
    // Copied into a string, because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool switched = false;
    // Platforms spell the locale differently; the first name accepted stays in force.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de-DE", "German_Germany.1252"})
        if (!switched && std::setlocale(LC_NUMERIC, name)) switched = true;
    if (!switched) GTEST_SKIP() << "no German locale is available";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // A locale can be accepted and still print a point, which would make the test pass without
    // testing anything.
    if (std::string(probe) != "1,5") {
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "the German locale prints " << probe << " here";
    }

    // Results are gathered under the comma locale and compared after the restore. The locale
    // belongs to the whole process, so the checks and later tests must not inherit it.
    const std::string fixed = zel::fixedText(1.5, 2);
    std::string general;
    zel::appendGeneral9(general, 0.25);
    double parsed = 0.0;
    const size_t consumed = zel::parseNumber("2.75", parsed);
    double commaParsed = 0.0;
    // The comma ends the number here, which leaves one character read and the value 2.
    const size_t commaConsumed = zel::parseNumber("2,75", commaParsed);
    zel::Param gain;
    gain.min = -24.0f;
    gain.max = 24.0f;
    const std::string display = gain.display(-3.25f);
    auto plugin = std::make_unique<zel::test::TestPlugin>();
    const std::string freq = plugin->displayText(zel::test::kFreq);
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ(fixed, "1.50");
    EXPECT_EQ(general, "0.25");
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(parsed, 2.75);
    EXPECT_EQ(commaConsumed, 1u);
    EXPECT_EQ(commaParsed, 2.0);
    EXPECT_EQ(display, "-3.25");
    EXPECT_EQ(freq, "1000.00");
}

TEST(TextBoundedCopy, CopiesAtMostTheLimitAndAlwaysTerminates) {
    char dst[16];
    std::fill(std::begin(dst), std::end(dst), 'x');
    // The limit leaves out the terminator: a limit of 3 writes four bytes, so the destination
    // needs room for limit + 1.
    zel::boundedCopy(dst, "abcdef", 3);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(dst[4], 'x');  // nothing after the terminator is touched

    zel::boundedCopy(dst, "hi", 8);
    EXPECT_STREQ(dst, "hi");
    // A null source counts as an empty string and replaces the old text.
    zel::boundedCopy(dst, nullptr, 8);
    EXPECT_STREQ(dst, "");
    zel::boundedCopy(dst, "abc", 0);
    EXPECT_STREQ(dst, "");
    zel::boundedCopy(nullptr, "abc", 3);  // no destination: nothing to do
}

TEST(TextRound, HalvesAwayFromZeroAndSaturates) {
    // Values beyond int stop at its ends and NaN becomes 0. The lowest int is written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
    const std::vector<std::pair<double, int>> cases{
        {2.5, 3},  {-2.5, -3},         {2.4999, 2}, {-0.5, -1}, {1e20, 2147483647}, {-1e20, -2147483647 - 1},
        {kNaN, 0}, {kInf, 2147483647},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(zel::roundToInt(value), expected) << value;
}

}  // namespace
