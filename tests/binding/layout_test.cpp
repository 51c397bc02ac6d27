// The equaliser's descriptors as its constructor builds them: what a host cannot see through the record
// (ids, kinds, decimals, mappings) but the state chunk, the tools and the texts rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneEq.h"

namespace {

using zel::Param;

// Constructs the equaliser class directly, without the built library or a host, and compares its
// descriptors with literal tables. Output sits at index 0 and eight bands of twelve fields follow,
// so field f of band n is at 1 + 12 * (n - 1) + f. One set of rows serves every band because only
// the defaults differ between bands; those have their own test, which walks the same order.
// Inserting or moving a field shifts all later indices, so the rows and the literal indices have
// to change together.
struct Row {
    const char* idSuffix;
    const char* nameSuffix;
    Param::Kind kind;
    const char* unit;
    float min;
    float max;
    // The four logarithmic rows all have a minimum above 0, which a logarithm needs.
    bool log;
    int decimals;
    // Number of labels, 0 for kinds without any. In the choice rows it is one more than max,
    // because positions count from 0: 8 shapes run from 0 to 7.
    size_t choices;
};

// One band, in field order.
const Row kBand[12] = {
    {"on", "On", Param::Bool, "", 0, 1, false, 2, 0},
    {"shape", "Shape", Param::Choice, "", 0, 7, false, 2, 8},
    {"freq", "Freq", Param::Float, "", 20, 20000, true, 0, 0},
    {"gain", "Gain", Param::Float, "dB", -30, 30, false, 1, 0},
    {"q", "Q", Param::Float, "", 0.1f, 30, true, 2, 0},
    {"slope", "Slope", Param::Choice, "", 0, 2, false, 2, 3},
    {"drange", "Dyn Range", Param::Float, "dB", -30, 30, false, 1, 0},
    {"dthr", "Threshold", Param::Float, "dB", -60, 24, false, 0, 0},
    {"att", "Attack", Param::Float, "ms", 0.1f, 100, true, 1, 0},
    {"rel", "Release", Param::Float, "", 5, 2000, true, 0, 0},
    {"stereo", "Stereo", Param::Choice, "", 0, 4, false, 2, 5},
    {"auto", "Auto Thr", Param::Bool, "", 0, 1, false, 2, 0},
};

TEST(Layout, NinetySevenParametersAndNoCountMessage) {
    // Capturing has to begin before the object exists, since the constructor is what would print a
    // message.
    testing::internal::CaptureStderr();
    OrvaneEq eq;
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // 1 output parameter + 8 bands * 12 fields = 97.
    EXPECT_EQ(eq.numParams(), 97);
    EXPECT_EQ(eq.normalised(96), eq.params[96].toNormalised(eq.params[96].defaultValue));  // the last one's cell
    EXPECT_EQ(diagnostics, "");
}

TEST(Layout, Identity) {
    OrvaneEq eq;
    EXPECT_STREQ(eq.name, "Orvane");
    EXPECT_STREQ(eq.vendor, "Tessaly");
    EXPECT_EQ(eq.uniqueId, 0x4F764571);
    EXPECT_EQ(eq.version, 1000);
    EXPECT_FALSE(eq.isInstrument);
    EXPECT_EQ(eq.numInputs, 2);
    EXPECT_EQ(eq.numOutputs, 2);
    // The class declares no programs; the single "Default" that a host sees comes from the
    // binding.
    EXPECT_TRUE(eq.programs.empty());
    // -1 stands for no such parameter, matching the refused MPE request in the dispatcher test.
    EXPECT_EQ(eq.mpeEnabledParam, -1);
}

TEST(Layout, OutputParameter) {
    OrvaneEq eq;
    // The one parameter outside the bands, so the band rows do not cover it.
    const Param& p = eq.params[0];
    EXPECT_EQ(p.id, "out");
    EXPECT_EQ(p.name, "Output");
    EXPECT_EQ(p.unit, "dB");
    EXPECT_EQ(p.kind, Param::Float);
    EXPECT_EQ(p.min, -24.0f);
    EXPECT_EQ(p.max, 24.0f);
    EXPECT_EQ(p.defaultValue, 0.0f);
    EXPECT_EQ(p.skew, 1.0f);
    EXPECT_FALSE(p.log);
    EXPECT_EQ(p.decimals, 1);
}

TEST(Layout, EveryBandFieldHasItsIdNameRangeAndMapping) {
    OrvaneEq eq;
    // Fatal on purpose: with fewer parameters the indexing below would read past the end of the
    // vector.
    ASSERT_EQ(eq.numParams(), 97);
    for (int band = 1; band <= 8; ++band) {
        for (int f = 0; f < 12; ++f) {
            // Band 2's gain is 1 + 12 * 1 + 3 = 16, and the last field of band 8 is 1 + 12 * 7 +
            // 11 = 96.
            const int index = 1 + 12 * (band - 1) + f;
            const Row& row = kBand[f];
            const Param& p = eq.params[static_cast<size_t>(index)];
            SCOPED_TRACE("index " + std::to_string(index));
            // The id and the name are built differently: band 2's gain is "b2_gain" but "2 Gain".
            EXPECT_EQ(p.id, "b" + std::to_string(band) + "_" + row.idSuffix);
            EXPECT_EQ(p.name, std::to_string(band) + " " + row.nameSuffix);
            EXPECT_EQ(p.kind, row.kind);
            EXPECT_EQ(p.unit, row.unit);
            EXPECT_EQ(p.min, row.min);
            EXPECT_EQ(p.max, row.max);
            EXPECT_EQ(p.log, row.log);
            EXPECT_EQ(p.decimals, row.decimals);
            EXPECT_EQ(p.skew, 1.0f);
            EXPECT_TRUE(p.automatable);
            // Only the number of labels is compared for each band; their texts are checked below
            // on band 1.
            EXPECT_EQ(p.choices.size(), row.choices);
        }
    }
    EXPECT_EQ(eq.params[96].name, "8 Auto Thr");
    EXPECT_EQ(eq.params[2].choices, (std::vector<std::string>{"Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut",
                                                              "Notch", "Band Pass", "Tilt"}));
    EXPECT_EQ(eq.params[6].choices, (std::vector<std::string>{"12 dB/oct", "24 dB/oct", "48 dB/oct"}));
    EXPECT_EQ(eq.params[11].choices, (std::vector<std::string>{"Stereo", "Mid", "Side", "Left", "Right"}));
}

// Defaults are compared in plain units, exactly as declared. The closing check uses the attack
// time, index 1 + 8 = 9: halfway on a logarithmic range is sqrt(0.1 * 100) = 3.16228 ms, where a
// linear range would give about 50.
TEST(Layout, PlainDefaultsPerBand) {
    const bool on[8] = {false, true, false, true, false, false, true, false};
    // Positions in the shape labels: 3 is Low Cut, 1 Low Shelf, 0 Bell, 2 High Shelf and 4 High
    // Cut.
    const int shape[8] = {3, 1, 0, 0, 0, 0, 2, 4};
    const float hz[8] = {40, 100, 250, 1000, 1500, 3500, 8000, 15000};
    const float q[8] = {0.71f, 0.71f, 1.0f, 1.0f, 1.0f, 1.0f, 0.71f, 0.71f};
    OrvaneEq eq;
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE("band " + std::to_string(b + 1));
        const int base = 1 + 12 * b;
        // The offset f follows the row order of kBand, so 2 is the frequency and 4 is Q.
        auto plainDefault = [&](int f) { return eq.params[static_cast<size_t>(base + f)].defaultValue; };
        EXPECT_EQ(plainDefault(0), on[b] ? 1.0f : 0.0f);
        EXPECT_EQ(plainDefault(1), static_cast<float>(shape[b]));
        EXPECT_EQ(plainDefault(2), hz[b]);
        EXPECT_EQ(plainDefault(3), 0.0f);
        EXPECT_EQ(plainDefault(4), q[b]);
        // Slope position 1 is "24 dB/oct".
        EXPECT_EQ(plainDefault(5), 1.0f);
        EXPECT_EQ(plainDefault(6), 0.0f);
        EXPECT_EQ(plainDefault(7), -24.0f);
        EXPECT_EQ(plainDefault(8), 2.0f);
        EXPECT_EQ(plainDefault(9), 80.0f);
        EXPECT_EQ(plainDefault(10), 0.0f);
        EXPECT_EQ(plainDefault(11), 0.0f);
        // The stored cell gives the default back through the mapping.
        EXPECT_NEAR(eq.plain(base + 2), hz[b], hz[b] * 1e-5);
        // A choice must come back as the exact whole number, while the frequency above may lose a
        // little in its logarithmic round trip.
        EXPECT_EQ(eq.plain(base + 1), static_cast<float>(shape[b]));
    }
    // The geometric middle of the attack range.
    EXPECT_NEAR(eq.params[9].toPlain(0.5f), 3.16228f, 1e-5);
}

}  // namespace
