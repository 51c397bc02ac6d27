// Dynamic band gain: detector, envelope, threshold and range mapping, automatic threshold.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dynamics.h"

namespace {

using namespace orvane;

// Fields not set here, such as stereo and autoThr, keep the defaults of BandSettings, and the
// tests that need them set them afterwards.
BandSettings dynamicBand(double range, double threshold, int shape = kBell, double freq = 1000.0) {
    BandSettings s;
    s.on = true;
    s.shape = shape;
    s.freq = freq;
    s.q = 1.0;
    s.slope = 24;
    s.dynRange = range;
    s.threshold = threshold;
    s.attack = 2.0;
    s.release = 80.0;
    return s;
}

// One band's dynamics members, as after reset().
struct Detector {
    BiquadCoeffs coeffs{};
    float state[2]{};
    // No band in these tests has a frequency or Q of -1, so the first dynamic run finds a mismatch
    // and designs the detector. A value still at -1 shows that no design took place.
    double freq = -1, q = -1;
    float envelope = 0, gainDb = 0, autoLevelDb = -60;
    bool primed = false;
    double fs = 48000;

    // The braces bind by position, so their order must follow the members of DynamicsRef. Results
    // come back through the references into this object.
    DynamicsRef ref() { return {coeffs, state, freq, q, envelope, gainDb, autoLevelDb, primed}; }
    void run(const BandSettings& s, const std::vector<float>& interleaved) {
        // Two samples make a frame. An empty vector gives n = 0, which lets a test apply new
        // settings without feeding audio.
        const int n = static_cast<int>(interleaved.size() / 2);
        updateDynamics(ref(), s, interleaved.data(), n, fs, autoLevelCoefficient(n, fs));
    }
    // A sub-block without frames evaluates the gain from the envelope as it stands.
    void evaluate(const BandSettings& s, float env, float aAuto = 0.25f) {
        // The envelope is forced directly, so a test can place the level exactly, and aAuto is
        // passed in rather than derived from the frame count.
        envelope = env;
        updateDynamics(ref(), s, nullptr, 0, fs, aAuto);
    }
};

// The 1e-9 keeps silence finite at -180 dB. The automatic threshold test compares this result
// exactly, so the offset has to match the one used by the library.
double levelDbOf(float envelope) { return 20.0 * std::log10(double(envelope) + 1e-9); }

// A peak envelope of a -6 dB tone: the attack approaches each peak from below, so it reads a little low.
void expectToneLevel(float envelope) {
    EXPECT_GT(levelDbOf(envelope), -8.5);
    EXPECT_LT(levelDbOf(envelope), -6.0);
}

// Both channels share one phase, so amplitudes of opposite sign give a pure difference signal and
// equal ones a pure sum.
std::vector<float> sine(int frames, double hz, double fs, float amplitudeL, float amplitudeR) {
    std::vector<float> x(2 * static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        const float v = float(std::sin(6.283185307179586 * hz * k / fs));
        x[2 * size_t(k)] = amplitudeL * v;
        x[2 * size_t(k) + 1] = amplitudeR * v;
    }
    return x;
}

TEST(Dynamics, SettlesGeometricallyTowardsTheRange) {
    Detector d;
    const BandSettings s = dynamicBand(-6.0, -26.0);
    const std::vector<float> tone = sine(512, 1000, d.fs, 0.5f, 0.5f);  // held well over 12 dB above
    d.run(s, tone);
    expectToneLevel(d.envelope);
    // Each call covers 70% of the remaining distance: 0.7 * -6 = -4.2, then -4.2 + 0.7 * -1.8 =
    // -5.46.
    EXPECT_NEAR(d.gainDb, -4.2f, 1e-5);
    d.run(s, tone);
    EXPECT_NEAR(d.gainDb, -5.46f, 1e-5);
    for (int i = 0; i < 20; ++i) d.run(s, tone);
    EXPECT_NEAR(d.gainDb, -6.0f, 1e-4);
}

TEST(Dynamics, LevelAboveThresholdMapsLinearlyOntoTheRange) {
    const float env = 0.1f;
    const double level = levelDbOf(env);
    struct Case {
        double above, range, target;
    };
    // The target is range * above / 12, with above held between 0 and 12 dB. For 9 dB and a range
    // of -30 this gives -22.5; 30 dB above gives no more than 12 does.
    const Case cases[] = {
        {0.0, -6.0, 0.0},  {6.0, -6.0, -3.0}, {12.0, -6.0, -6.0},  {30.0, -6.0, -6.0},
        {-5.0, -6.0, 0.0}, {3.0, 12.0, 3.0},  {9.0, -30.0, -22.5}, {6.0, 30.0, 15.0},
    };
    for (const Case& c : cases) {
        Detector d;
        d.evaluate(dynamicBand(c.range, level - c.above), env);
        // The gain starts at 0, so one evaluation reaches 0.7 of the target.
        EXPECT_NEAR(d.gainDb, 0.7 * c.target, 1e-4) << c.above << " dB above, range " << c.range;
    }
}

TEST(Dynamics, StaticBandsHaveNoDynamicGainAtOnce) {
    struct Case {
        int shape;
        double range;
        bool on;
    };
    // Each row has a single reason to be static: no range, a shape without dynamics, a band
    // switched off, or the unknown shape index 9.
    const Case cases[] = {{kBell, 0.0, true},    {kLowCut, -6, true}, {kHighCut, -6, true}, {kNotch, -6, true},
                          {kBandPass, -6, true}, {kBell, -6, false},  {9, -6, true}};
    for (const Case& c : cases) {
        Detector d;
        // Starting from a gain that is not zero shows that it drops to 0 in one call instead of
        // gliding there by 70% steps.
        d.gainDb = -5.0f;
        d.envelope = 0.3f;
        d.state[0] = 0.125f;
        BandSettings s = dynamicBand(c.range, -60, c.shape);
        s.on = c.on;
        d.run(s, sine(64, 1000, d.fs, 1, 1));
        EXPECT_EQ(d.gainDb, 0.0f) << "shape " << c.shape;
        EXPECT_EQ(d.envelope, 0.3f);  // waits unchanged for the band to become dynamic again
        EXPECT_EQ(d.state[0], 0.125f);
        EXPECT_EQ(d.freq, -1.0);
    }
    for (int shape : {kBell, kLowShelf, kHighShelf, kTilt}) EXPECT_TRUE(isDynamic(dynamicBand(-1, 0, shape)));
}

TEST(Dynamics, PlacementChoosesTheDetectorInput) {
    struct Case {
        int stereo;
        float left, right;
        bool hears;
    };
    // Opposite channels cancel in the sum that kMid and kStereo listen to, and equal ones cancel
    // in the difference for kSide. The unknown placement 7 is silent for opposite channels too, as
    // kStereo is.
    const Case cases[] = {
        {kSide, 0.5f, 0.5f, false},    {kSide, 0.5f, -0.5f, true},  {kMid, 0.5f, -0.5f, false},
        {kStereo, 0.5f, -0.5f, false}, {kMid, 0.5f, 0.5f, true},    {kLeft, 0.0f, 0.5f, false},
        {kLeft, 0.5f, 0.0f, true},     {kRight, 0.5f, 0.0f, false}, {kRight, 0.0f, 0.5f, true},
        {7, 0.5f, -0.5f, false},
    };
    for (const Case& c : cases) {
        Detector d;
        BandSettings s = dynamicBand(-6.0, -40.0);
        s.stereo = c.stereo;
        d.run(s, sine(1024, 1000, d.fs, c.left, c.right));
        if (c.hears) {
            // The level also pins the scaling: two channels at 0.5 must give a mid or side signal
            // of 0.5, not 1.0.
            expectToneLevel(d.envelope);
            EXPECT_LT(d.gainDb, -4.0f);
        } else {
            EXPECT_EQ(d.envelope, 0.0f) << "placement " << c.stereo;
            EXPECT_EQ(d.gainDb, 0.0f);
        }
    }
}

TEST(Dynamics, AutoThresholdPrimesOnFirstLevelAndHoldsInSilence) {
    Detector d;
    // With autoThr on, the threshold is an offset to the running average, here 6 dB below it.
    BandSettings s = dynamicBand(-12.0, -6.0);
    s.autoThr = true;
    d.evaluate(s, 0.0f);  // silence does not prime
    EXPECT_EQ(d.autoLevelDb, -60.0f);
    EXPECT_FALSE(d.primed);
    EXPECT_EQ(d.gainDb, 0.0f);

    const float quiet = float(std::pow(10.0, -48.0 / 20.0));
    d.evaluate(s, quiet);  // the first level is taken as it is: threshold -54, level 6 dB above
    EXPECT_TRUE(d.primed);
    EXPECT_EQ(d.autoLevelDb, float(levelDbOf(quiet)));
    // 6 dB above is half of the 12 dB knee, so the target is half of -12.
    EXPECT_NEAR(d.gainDb, 0.7f * -6.0f, 1e-3);

    const float first = d.autoLevelDb;
    d.evaluate(s, 0.5f, 0.25f);  // then the average moves by aAuto of the distance
    // From about -48 towards -6 dB, a quarter of the way is about -37.5. The float arithmetic
    // follows the same order as the library, since the comparison is exact.
    const float second = first + (float(levelDbOf(0.5f)) - first) * 0.25f;
    EXPECT_EQ(d.autoLevelDb, second);
    d.evaluate(s, float(std::pow(10.0, -95.0 / 20.0)), 0.25f);  // at -95 dB the average waits
    EXPECT_EQ(d.autoLevelDb, second);
    EXPECT_TRUE(d.primed);
}

TEST(Dynamics, AutoThresholdBeforePrimingIsRelativeToMinusSixty) {
    Detector d;
    BandSettings s = dynamicBand(-6.0, -50.0);
    s.autoThr = true;
    d.evaluate(s, float(std::pow(10.0, -100.0 / 20.0)));  // too quiet to prime; 10 dB above -110
    EXPECT_FALSE(d.primed);
    // 10 / 12 * -6 = -5. The tolerance leaves room for the 1e-9 offset, which is no longer
    // negligible at -100 dB.
    EXPECT_NEAR(d.gainDb, 0.7 * -5.0, 1e-3);
}

// Times outside their ranges act as the range's ends.
TEST(Dynamics, AttackAndReleaseAreClamped) {
    struct Case {
        double attack, release, attackAs, releaseAs;
    };
    const Case cases[] = {{0.01, 80, 0.1, 80}, {1000, 80, 100, 80}, {2, 1, 2, 5}, {2, 5000, 2, 2000}};
    const std::vector<float> burst = [] {
        std::vector<float> x = sine(256, 1000, 48000, 0.8f, 0.8f);
        x.resize(2 * 1024, 0.0f);  // tone then silence: both times matter
        return x;
    }();
    for (const Case& c : cases) {
        Detector a, b;
        BandSettings s = dynamicBand(-6, -30);
        s.attack = c.attack;
        s.release = c.release;
        BandSettings t = s;
        t.attack = c.attackAs;
        t.release = c.releaseAs;
        a.run(s, burst);
        b.run(t, burst);
        // A clamped time yields the same coefficient as the limit itself, so the envelopes must
        // agree exactly.
        EXPECT_EQ(a.envelope, b.envelope) << c.attack << " / " << c.release;
    }
    // 2 ms at 48 kHz are 96 samples.
    EXPECT_EQ(timeCoefficient(2.0, 0.1, 100.0, 48000), std::exp(-1.0f / 96.0f));
}

TEST(Dynamics, DetectorIsRangeLimited) {
    struct Case {
        double freq, q, fs, freqAs, qAs;
    };
    // The upper frequency limit is the lower of 19000 Hz and 0.45 * fs: 14400 Hz at 32 kHz, while
    // 44.1 kHz would allow 19845 Hz and so stays at 19000.
    const Case cases[] = {
        {10, 1, 48000, 20, 1},         {20000, 1, 48000, 19000, 1},
        {1000, 0.2, 48000, 1000, 0.5}, {1000, 20, 48000, 1000, 8},
        {20000, 1, 44100, 19000, 1},   {20000, 1, 32000, 14400, 1},  // kept below the Nyquist frequency at low rates
    };
    for (const Case& c : cases) {
        const BiquadCoeffs a = designDetector(c.freq, c.q, c.fs), b = designDetector(c.freqAs, c.qAs, c.fs);
        EXPECT_TRUE(a.b0 == b.b0 && a.a1 == b.a1 && a.a2 == b.a2) << c.freq << " Hz, Q " << c.q << ", fs " << c.fs;
    }
    // At 32 kHz a 20 kHz band still detects a stable band-pass with a 0 dB peak near the top.
    const BiquadCoeffs top = designDetector(20000, 1, 32000);
    EXPECT_LT(std::fabs(top.a2), 1.0f);
    EXPECT_NEAR(sectionMagnitude(top, 6.283185307179586 * 14400 / 32000), 1.0, 1e-5);
}

TEST(Dynamics, FrequencyChangeRedesignsDetectorKeepingMemory) {
    Detector d;
    BandSettings s = dynamicBand(-6, -30);
    d.run(s, sine(100, 1000, d.fs, 0.5f, 0.5f));
    const BiquadCoeffs before = d.coeffs;
    const float s1 = d.state[0], s2 = d.state[1];
    s.threshold = -10;
    s.attack = 50;
    // Threshold and attack play no part in the detector's design, so the coefficients stay.
    // Without frames, a change in the memory could come only from a redesign.
    d.run(s, {});
    EXPECT_EQ(d.coeffs.a1, before.a1);
    s.freq = 2000;
    d.run(s, {});
    EXPECT_NE(d.coeffs.a1, before.a1);
    EXPECT_EQ(d.freq, 2000.0);
    EXPECT_EQ(d.state[0], s1);
    EXPECT_EQ(d.state[1], s2);
}

// The fast path takes the knee position of a fixed threshold from bounds on the envelope wherever they
// tell; it must be the logarithm's position bit for bit, for envelopes right at the bounds' edges too.
TEST(Dynamics, KneeBoundsGiveTheLogarithmsPosition) {
    std::vector<double> thresholds;
    for (double t = kThresholdMinDb; t <= kThresholdMaxDb; t += 0.25) thresholds.push_back(t);
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> anyThreshold{float(kThresholdMinDb), float(kThresholdMaxDb)};
    for (int i = 0; i < 200; ++i) thresholds.push_back(double(anyThreshold(rng)));

    // Neighbouring positive floats have consecutive bit patterns, so adding d to the bits walks
    // float by float. A negative d wraps round as unsigned and so subtracts. Taking off 1e-9
    // undoes the offset in the level formula.
    auto nearby = [](double level, int steps) {  // the floats within steps of the envelope at a level
        std::vector<float> e;
        const auto centre = std::bit_cast<uint32_t>(float(level - 1e-9));
        for (int d = -steps; d <= steps; ++d) e.push_back(std::bit_cast<float>(centre + uint32_t(d)));
        return e;
    };
    // Zero is added by hand because a geometric series never reaches it. The steps are about 0.15
    // dB, from -240 to +120 dB.
    std::vector<float> spread{0.0f};
    for (float e = 1e-12f; e < 1e6f; e *= 1.0173f) spread.push_back(e);

    size_t checked = 0, wrong = 0;
    for (double thr : thresholds) {
        // One object serves all envelopes of a threshold and is then replaced, so this test never
        // changes the threshold on an object in use.
        KneeBounds bounds;
        std::vector<float> envelopes = spread;
        for (double edgeDb : {thr, thr + kDynamicKneeDb})
            for (float e : nearby(std::pow(10.0, edgeDb / 20.0), 300)) envelopes.push_back(e);
        for (float e : envelopes) {
            const double expected = kneePosition(envelopeLevelDb(e), thr);
            const double got = bounds.position(e, thr);
            ++checked;
            // Comparing bits is stricter than ==, as it also tells -0 from +0. The short circuit
            // counts mismatches only, and just the first is printed.
            if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(expected) && wrong++ == 0)
                ADD_FAILURE() << "threshold " << thr << " dB, envelope " << std::hexfloat << e;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
}

TEST(Dynamics, NonFiniteInputRecovers) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Detector d;
        const BandSettings s = dynamicBand(-6, -30);
        std::vector<float> x = sine(256, 1000, d.fs, 0.5f, 0.5f);
        // Index 100 is the left sample of frame 50, so over 200 good frames follow in the same
        // block. In a recursive filter a NaN would otherwise feed back into the memory for good.
        x[100] = bad;
        d.run(s, x);
        EXPECT_TRUE(std::isfinite(d.envelope) && std::isfinite(d.state[0]) && std::isfinite(d.state[1]));
        EXPECT_TRUE(std::isfinite(d.gainDb));
        d.run(s, sine(512, 1000, d.fs, 0.5f, 0.5f));
        expectToneLevel(d.envelope);  // the detector hears the signal again
    }
}

}  // namespace
