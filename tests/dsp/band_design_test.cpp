// Band designs, the section runner and the band update rule, tested in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "band_design.h"
#include "dynamics.h"
#include "expected_response.h"

namespace {

using namespace orvane;

BandSettings band(int shape, double freq, double gain = 0.0, double q = 1.0, int slope = 24) {
    BandSettings s;
    s.on = true;
    s.shape = shape;
    s.freq = freq;
    s.gain = gain;
    s.q = q;
    s.slope = slope;
    s.attack = 2.0;
    s.release = 80.0;
    s.threshold = -24.0;
    return s;
}

bool sameCoeffs(const BiquadCoeffs& a, const BiquadCoeffs& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool sameDesign(const BandDesign& a, const BandDesign& b) {
    if (a.stageCount != b.stageCount) return false;
    for (int i = 0; i < a.stageCount; ++i)
        if (!sameCoeffs(a.sections[i], b.sections[i])) return false;
    return true;
}

const double kProbesHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 19000};

// The response a design reports (from its stored float coefficients) is the one the formulas give; the
// single-precision coefficients move a resonant pole at low frequencies by a few hundredths of a dB.
TEST(BandDesign, ReportedResponseMatchesFormulas) {
    struct Case {
        int shape;
        double freq, gain, q;
        int slope;
    };
    const Case cases[] = {
        {kBell, 1000, 6, 1, 24},         {kBell, 100, -12, 4, 24},      {kBell, 8000, 18, 0.3, 24},
        {kLowShelf, 200, 9, 0.71, 24},   {kLowShelf, 80, -6, 0.1, 24},  {kHighShelf, 6000, -9, 1.5, 24},
        {kHighShelf, 12000, 12, 5, 24},  {kLowCut, 120, 0, 0.71, 12},   {kLowCut, 60, 0, 2, 24},
        {kLowCut, 300, 0, 0.5, 48},      {kHighCut, 5000, 0, 0.71, 12}, {kHighCut, 2500, 0, 1.2, 24},
        {kHighCut, 9000, 0, 0.7071, 48}, {kNotch, 1000, 0, 4, 24},      {kBandPass, 700, 0, 2, 24},
        {kTilt, 1500, 8, 3, 24},         {kTilt, 400, -10, 0.2, 24},
    };
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (const Case& c : cases) {
            const BandDesign d = designBand(band(c.shape, c.freq, c.gain, c.q, c.slope), 0.0, fs);
            const expected::Response want = expected::band(c.shape, c.freq, c.gain, c.q, c.slope, fs);
            ASSERT_EQ(d.stageCount, static_cast<int>(want.sections.size()));
            for (double hz : kProbesHz) {
                const double w = want.db(hz);
                if (w < -60) continue;
                EXPECT_NEAR(d.magnitudeDbAt(hz), w, 0.05)
                    << "shape " << c.shape << " at " << c.freq << " Hz, fs " << fs << ", probe " << hz;
            }
        }
    }
}

TEST(BandDesign, FlatBellIsTheIdentity) {
    const BandDesign d = designBand(band(kBell, 1234, 0.0, 3.0), 0.0, 48000);
    ASSERT_EQ(d.stageCount, 1);
    EXPECT_EQ(d.sections[0].b0, 1.0f);
    EXPECT_EQ(d.sections[0].b1, d.sections[0].a1);
    EXPECT_EQ(d.sections[0].b2, d.sections[0].a2);
}

// Dynamic gain is simply added to the band's gain.
TEST(BandDesign, DynamicGainAddsToGain) {
    for (int shape : {kBell, kLowShelf, kHighShelf, kTilt})
        EXPECT_TRUE(
            sameDesign(designBand(band(shape, 900, 3.0), -5.0, 48000), designBand(band(shape, 900, -2.0), 0.0, 48000)))
            << shape;
}

TEST(BandDesign, StageCountFollowsSlopeOnlyForCuts) {
    struct Case {
        int shape, slope, stages;
    };
    const Case cases[] = {
        {kLowCut, 12, 1},   {kLowCut, 24, 2}, {kLowCut, 48, 4},   {kHighCut, 12, 1},   {kHighCut, 24, 2},
        {kHighCut, 48, 4},  {kBell, 48, 1},   {kLowShelf, 12, 1}, {kHighShelf, 48, 1}, {kNotch, 48, 1},
        {kBandPass, 12, 1}, {kTilt, 12, 2},   {kTilt, 48, 2},     {8, 48, 1},          {-1, 24, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(designBand(band(c.shape, 1000, 6, 1, c.slope), 0, 48000).stageCount, c.stages)
            << "shape " << c.shape << " slope " << c.slope;
}

TEST(BandDesign, UnknownShapeIsPassThrough) {
    for (int shape : {-3, 8, 100}) {
        const BandDesign d = designBand(band(shape, 1000, 12, 2), 0, 48000);
        ASSERT_EQ(d.stageCount, 1);
        EXPECT_TRUE(sameCoeffs(d.sections[0], {1, 0, 0, 0, 0}));
    }
}

// With Q 0.7071 the 24 dB cut is the 4th-order Butterworth; with 0.71 its second section is scaled.
TEST(BandDesign, CutSectionsAreButterworthSections) {
    const double fs = 48000, f = 1000, w0 = 2 * std::acos(-1.0) * f / fs;
    auto sectionQ = [&](const BiquadCoeffs& c) {
        // a2 = (1 - alpha) / (1 + alpha)  =>  alpha = (1 - a2) / (1 + a2), Q = sin w0 / (2 alpha)
        const double alpha = (1.0 - c.a2) / (1.0 + c.a2);
        return std::sin(w0) / (2.0 * alpha);
    };
    const BandDesign bw = designBand(band(kLowCut, f, 0, 0.7071, 24), 0, fs);
    ASSERT_EQ(bw.stageCount, 2);
    EXPECT_NEAR(sectionQ(bw.sections[0]), 0.5411961, 1e-5);
    EXPECT_NEAR(sectionQ(bw.sections[1]), 1.30656296, 1e-5);
    const BandDesign scaled = designBand(band(kLowCut, f, 0, 0.71, 24), 0, fs);
    EXPECT_NEAR(sectionQ(scaled.sections[1]), 0.71 * 1.30656296 / 0.7071, 1e-5);
    for (double hz : {200.0, 1000.0, 5000.0})
        EXPECT_NEAR(bw.magnitudeDbAt(hz), expected::butterworthDb(true, 4, f, hz, fs), 0.001);
}

// The coefficients as stored give the Butterworth magnitude of their order within 0.01 dB down to -60 dB.
TEST(BandDesign, CutsAtButterworthQAreButterworthFilters) {
    for (double fs : {44100.0, 48000.0, 96000.0})
        for (int shape : {kLowCut, kHighCut})
            for (double corner : {200.0, 1000.0, 5000.0, 15000.0})
                for (int slope : {12, 24, 48}) {
                    const BandDesign d = designBand(band(shape, corner, 0, 0.7071, slope), 0, fs);
                    for (double hz : kProbesHz) {
                        const double w = expected::butterworthDb(shape == kLowCut, slope / 6, corner, hz, fs);
                        if (w < -60.0) continue;
                        EXPECT_NEAR(d.magnitudeDbAt(hz), w, 0.01)
                            << shape << " " << corner << " Hz, slope " << slope << ", fs " << fs << ", probe " << hz;
                    }
                }
}

TEST(BandDesign, FrequencyAndQAreClamped) {
    struct Case {
        int shape;
        double freq, q, fs;
        double freqAs, qAs;
    };
    const Case cases[] = {
        {kBell, 20000, 1, 44100, 19845, 1},  // 0.45 fs
        {kBell, 30000, 1, 96000, 20000, 1},  // parameter range
        {kBell, 10, 1, 48000, 20, 1},        {kBell, 1000, 0.05, 48000, 1000, 0.1},
        {kBell, 1000, 40, 48000, 1000, 30},  {kLowShelf, 500, 0.1, 48000, 500, 0.3},  // shelves only between 0.3 and 2
        {kHighShelf, 500, 5, 48000, 500, 2}, {kLowCut, 20000, 50, 32000, 14400, 30},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameDesign(designBand(band(c.shape, c.freq, 6, c.q), 0, c.fs),
                               designBand(band(c.shape, c.freqAs, 6, c.qAs), 0, c.fs)))
            << "shape " << c.shape << " freq " << c.freq << " q " << c.q << " fs " << c.fs;
    // 20 kHz is not held at 96 kHz, and 19845 Hz is not the same design there.
    EXPECT_FALSE(sameDesign(designBand(band(kBell, 20000, 6), 0, 96000), designBand(band(kBell, 19845, 6), 0, 96000)));
}

// A tilt of G is a -G/2 low shelf and a +G/2 high shelf; its Q plays no part.
TEST(BandDesign, TiltIsTwoHalfShelves) {
    const double fs = 48000;
    const BandDesign d = designBand(band(kTilt, 1000, 6, 1), 0, fs);
    EXPECT_TRUE(sameDesign(d, designBand(band(kTilt, 1000, 6, 17), 0, fs)));
    EXPECT_NEAR(d.magnitudeDbAt(1.0), -3.0, 0.01);
    EXPECT_NEAR(d.magnitudeDbAt(23999.0), 3.0, 0.01);
    EXPECT_NEAR(d.magnitudeDbAt(1000.0), 0.0, 0.01);
}

// ---- Stability in single precision ----------------------------------------------------------------

// Every sample rate a host may run, from 8 to 384 kHz.
const double kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
const double kGridQs[] = {0.1, 0.2, 0.3, 0.5, 0.71, 1, 2, 4, 10, 30};

// 20 Hz to 20 kHz in sixths of an octave, with the few hertz above 20 where shelves sit closest to z = 1.
std::vector<double> gridFrequencies() {
    std::vector<double> hz = {21, 22};
    for (int i = 0; i <= 60; ++i) hz.push_back(20.0 * std::pow(1000.0, i / 60.0));
    return hz;
}

// Every shape and slope, every frequency, Q and gain that Gain and Dyn Range together reach (-60 to
// +60 dB): every stored section has its poles inside the unit circle. A section whose plain rounding is
// stable is stored exactly as rounded, so only settings that were unstable sound different.
TEST(BandDesign, EveryStoredSectionIsStable) {
    struct Variant {
        int shape, slope;
        bool usesGain;
    };
    const Variant variants[] = {
        {kBell, 24, true},     {kLowShelf, 24, true}, {kHighShelf, 24, true}, {kTilt, 24, true},
        {kLowCut, 12, false},  {kLowCut, 24, false},  {kLowCut, 48, false},   {kHighCut, 12, false},
        {kHighCut, 24, false}, {kHighCut, 48, false}, {kNotch, 24, false},    {kBandPass, 24, false},
    };
    int moved = 0;
    for (double fs : kRates)
        for (const Variant& v : variants)
            for (double hz : gridFrequencies())
                for (double q : kGridQs)
                    for (double g = v.usesGain ? -60.0 : 0.0; g <= (v.usesGain ? 60.0 : 0.0); g += 2.5) {
                        const double gain = design::clamp(g, -30.0, 30.0);
                        const BandSettings s = band(v.shape, hz, gain, q, v.slope);
                        design::Section exact[kMaxStages];
                        const int count = design::bandSections(s, g - gain, fs, exact);
                        const BandDesign d = designBand(s, g - gain, fs);
                        ASSERT_EQ(d.stageCount, count);
                        for (int i = 0; i < count; ++i) {
                            ASSERT_TRUE(isStable(d.sections[i]))
                                << "shape " << v.shape << " slope " << v.slope << " " << hz << " Hz, " << g << " dB, Q "
                                << q << ", fs " << fs << ", section " << i;
                            if (isStable(exact[i].rounded()))
                                ASSERT_TRUE(sameCoeffs(d.sections[i], exact[i].rounded()))
                                    << "a stable rounding was moved: shape " << v.shape << " " << hz << " Hz, " << g
                                    << " dB, Q " << q << ", fs " << fs;
                            else
                                ++moved;
                        }
                    }
    // The grid does reach the settings this guards: shelves and tilts near 20 Hz at the high rates.
    EXPECT_GT(moved, 0);
}

// Sections stored together are stored exactly as each alone: in batches of every size up to all eight
// bands' worth, over shelves near 20 Hz at 384 kHz (whose roundings need moving) and ordinary bands.
TEST(BandDesign, SectionsStoredTogetherAreStoredAsEachAlone) {
    std::vector<design::Section> raw;
    for (double fs : {48000.0, 384000.0})
        for (int shape : {kBell, kLowShelf, kHighShelf, kTilt, kLowCut, kHighCut})
            for (double hz : {20.0, 21.0, 22.0, 1000.0, 15000.0})
                for (double g : {-30.0, -28.0, 6.0, 29.0, 30.0}) {
                    design::Section sections[kMaxStages];
                    const int count = design::bandSections(band(shape, hz, g, 0.71, 48), 0.0, fs, sections);
                    raw.insert(raw.end(), sections, sections + count);
                }
    std::vector<BiquadCoeffs> stored(raw.size());
    SectionBatch batch;
    int unstableRoundings = 0;
    for (size_t first = 0, size = 1; first < raw.size(); first += size, size = size % (kNumBands * kMaxStages) + 1) {
        const size_t end = std::min(raw.size(), first + size);
        for (size_t i = first; i < end; ++i) batch.add(raw[i], stored[i]);
        batch.store();
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        ASSERT_TRUE(sameCoeffs(stored[i], raw[i].normalised())) << "section " << i;
        unstableRoundings += isStable(raw[i].rounded()) ? 0 : 1;
    }
    EXPECT_GT(unstableRoundings, 0);
}

TEST(BandDesign, DetectorSectionsAreStable) {
    for (double fs : kRates)
        for (double hz : gridFrequencies())
            for (double q : kGridQs)
                ASSERT_TRUE(isStable(designDetector(hz, q, fs))) << hz << " Hz, Q " << q << ", fs " << fs;
}

// The stability triangle on the float coefficients, and the least move that restores it.
TEST(BandDesign, UnstableRoundingsMoveTheLeast) {
    const BiquadCoeffs stable{0.5f, 0.1f, 0.2f, -1.9f, 0.95f};
    EXPECT_TRUE(sameCoeffs(keptStable(stable), stable));

    // Real pole just outside z = 1 (1 + a1 + a2 = -2^-24): a2 rises two float steps to one step inside.
    const float a1 = -1.99980569f;
    const float edge = -1.0f - a1;
    const BiquadCoeffs outside{0.03f, -0.06f, 0.03f, a1, std::nextafter(edge, 0.0f)};
    ASSERT_FALSE(isStable(outside));
    const BiquadCoeffs moved = keptStable(outside);
    EXPECT_TRUE(isStable(moved));
    EXPECT_EQ(moved.a1, a1);
    EXPECT_EQ(moved.a2, std::nextafter(edge, 1.0f));
    EXPECT_TRUE(moved.b0 == outside.b0 && moved.b1 == outside.b1 && moved.b2 == outside.b2);
    // A pole on the unit circle is outside the open triangle too.
    EXPECT_FALSE(isStable({1, 0, 0, a1, edge}));

    // Poles at or outside the circle where a2 alone cannot help: a2 held below 1, |a1| pulled in.
    const BiquadCoeffs cases[] = {{1, 0, 0, 0.0f, 1.0f},
                                  {1, 0, 0, -2.0f, 1.0f},
                                  {1, 0, 0, 2.5f, 0.5f},
                                  {1, 0, 0, 0.3f, -1.0f},
                                  {1, 0, 0, -1.0f, -1.5f}};
    for (const BiquadCoeffs& c : cases) {
        const BiquadCoeffs k = keptStable(c);
        EXPECT_TRUE(isStable(k)) << c.a1 << ", " << c.a2;
        EXPECT_EQ(std::signbit(k.a1), std::signbit(c.a1));
    }
}

// ---- Section runner -------------------------------------------------------------------------------

TEST(RunBiquad, RunsOneChannelOfTheInterleavedBufferAndKeepsMemory) {
    const BiquadCoeffs c = designBand(band(kBell, 1000, 9, 2), 0, 48000).sections[0];
    std::vector<float> whole(2 * 64), split(2 * 64);
    for (size_t k = 0; k < whole.size(); ++k) whole[k] = split[k] = std::sin(0.37f * float(k)) + (k % 2 ? 5.0f : 0.0f);
    float s1 = 0, s2 = 0, t1 = 0, t2 = 0;
    runBiquad(c, s1, s2, whole.data(), 64);
    runBiquad(c, t1, t2, split.data(), 20);
    runBiquad(c, t1, t2, split.data() + 40, 44);
    EXPECT_EQ(whole, split);
    for (size_t k = 1; k < whole.size(); k += 2) EXPECT_EQ(whole[k], std::sin(0.37f * float(k)) + 5.0f);
    // The first output is b0 times the first input.
    EXPECT_EQ(whole[0], c.b0 * std::sin(0.0f));
}

TEST(RunBiquad, NonFiniteMemoryIsClearedAfterThePass) {
    const BiquadCoeffs c = designBand(band(kBell, 1000, 9, 2), 0, 48000).sections[0];
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> x(2 * 32, 0.25f);
        x[10] = bad;
        float s1 = 0, s2 = 0;
        runBiquad(c, s1, s2, x.data(), 32);
        EXPECT_EQ(s1, 0.0f);
        EXPECT_EQ(s2, 0.0f);
        EXPECT_FALSE(std::isfinite(x[10]));  // written samples keep their values
        std::vector<float> next(2 * 32, 0.25f);
        runBiquad(c, s1, s2, next.data(), 32);
        for (size_t k = 0; k < next.size(); k += 2) EXPECT_TRUE(std::isfinite(next[k]));
    }
}

// ---- Band update rule -----------------------------------------------------------------------------

struct BandUnderTest {
    BandSettings cached{};
    bool valid = false;
    int32_t stages = 0;
    BiquadCoeffs coeffs[kMaxStages]{};
    float state[kMaxStages][4]{};
    float applied = 1e9f;
    double fs = 48000;

    BandFilterRef ref() { return {cached, valid, stages, coeffs, state, applied}; }
    bool update(const BandSettings& s, float dynDb = 0.0f) { return updateBandFilter(ref(), s, dynDb, fs); }
    void dirtyMemory() {
        for (auto& section : state)
            for (float& v : section) v = 0.5f;
    }
    bool memoryClear() const {
        for (const auto& section : state)
            for (float v : section)
                if (v != 0.0f) return false;
        return true;
    }
};

TEST(BandUpdate, FirstUpdateDesignsFromSilence) {
    BandUnderTest t;
    t.dirtyMemory();
    EXPECT_TRUE(t.update(band(kLowCut, 100, 0, 0.71, 48)));
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.stages, 4);
    EXPECT_TRUE(t.memoryClear());
    EXPECT_EQ(t.applied, 0.0f);
    const BandDesign d = designBand(band(kLowCut, 100, 0, 0.71, 48), 0, t.fs);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameCoeffs(t.coeffs[i], d.sections[i]));
}

TEST(BandUpdate, ChangesKeepOrClearMemory) {
    struct Case {
        const char* what;
        void (*change)(BandSettings&);
        bool designs, clears;
    };
    const Case cases[] = {
        {"nothing", [](BandSettings&) {}, false, false},
        {"freq", [](BandSettings& s) { s.freq = 1100; }, true, false},
        {"gain", [](BandSettings& s) { s.gain = 4.5; }, true, false},
        {"q", [](BandSettings& s) { s.q = 2.5; }, true, false},
        {"shape", [](BandSettings& s) { s.shape = kLowShelf; }, true, true},
        {"slope (unused by a bell)", [](BandSettings& s) { s.slope = 48; }, true, true},
        {"stereo", [](BandSettings& s) { s.stereo = kSide; }, true, true},
        {"dyn range", [](BandSettings& s) { s.dynRange = -6; }, false, false},
        {"threshold", [](BandSettings& s) { s.threshold = -10; }, false, false},
        {"attack", [](BandSettings& s) { s.attack = 30; }, false, false},
        {"release", [](BandSettings& s) { s.release = 900; }, false, false},
        {"auto thr", [](BandSettings& s) { s.autoThr = true; }, false, false},
        {"freq by the smallest step", [](BandSettings& s) { s.freq = std::nextafter(s.freq, 2e4); }, true, false},
    };
    for (const Case& c : cases) {
        BandUnderTest t;
        BandSettings s = band(kBell, 1000, 3, 1);
        t.update(s);
        t.dirtyMemory();
        c.change(s);
        EXPECT_EQ(t.update(s), c.designs) << c.what;
        EXPECT_EQ(t.memoryClear(), c.clears) << c.what;
        const BandDesign held{t.stages, {t.coeffs[0], t.coeffs[1], t.coeffs[2], t.coeffs[3]}, t.fs};
        EXPECT_TRUE(sameDesign(held, designBand(s, 0, t.fs))) << c.what;
    }
}

TEST(BandUpdate, DynamicGainRedesignsFromFiveHundredthsOfADecibel) {
    BandUnderTest t;
    const BandSettings s = band(kBell, 1000, 3, 1);
    t.update(s, -2.0f);
    t.dirtyMemory();
    EXPECT_FALSE(t.update(s, -2.04f));
    EXPECT_EQ(t.applied, -2.0f);
    EXPECT_FALSE(t.update(s, -1.96f));
    EXPECT_TRUE(t.update(s, -2.06f));
    EXPECT_EQ(t.applied, -2.06f);
    EXPECT_FALSE(t.memoryClear());
    EXPECT_TRUE(sameCoeffs(t.coeffs[0], designBand(s, -2.06, t.fs).sections[0]));
    // Small steps that add up are taken once their sum since the last design reaches the threshold.
    EXPECT_FALSE(t.update(s, -2.09f));
    EXPECT_TRUE(t.update(s, -2.12f));
}

TEST(BandUpdate, SwitchingOffAndOnRestartsFromSilence) {
    BandUnderTest t;
    BandSettings s = band(kHighCut, 3000, 0, 0.71, 24);
    t.update(s);
    t.dirtyMemory();
    s.on = false;
    EXPECT_FALSE(t.update(s));
    EXPECT_EQ(t.stages, 0);
    EXPECT_TRUE(t.valid);
    EXPECT_TRUE(t.memoryClear());
    EXPECT_FALSE(t.update(s));  // staying off designs nothing
    t.dirtyMemory();            // stands for memory of an earlier life: switching on must not use it
    s.on = true;
    EXPECT_TRUE(t.update(s));
    EXPECT_EQ(t.stages, 2);
    EXPECT_TRUE(t.memoryClear());
}

TEST(BandUpdate, InvalidatedBandRestarts) {
    BandUnderTest t;
    const BandSettings s = band(kBell, 1000, 3, 1);
    t.update(s);
    t.dirtyMemory();
    t.valid = false;  // a new sample rate
    t.fs = 96000;
    EXPECT_TRUE(t.update(s));
    EXPECT_TRUE(t.memoryClear());
    EXPECT_TRUE(sameCoeffs(t.coeffs[0], designBand(s, 0, 96000).sections[0]));
}

}  // namespace
