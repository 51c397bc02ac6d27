// The built library as a host loads it: band responses measured from impulse responses against the
// design formulas, and the whole signal path against the reference model, bit for bit.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "OrvaneEq.h"
#include "expected_response.h"
#include "support/reference_eq.h"
#include "support/vst_host.h"

namespace {

using namespace orvane;

const zeltest::Library& library() {
    static const zeltest::Library lib(ORVANE_PATH);
    return lib;
}

// The parameter descriptors, to convert between the plain values of a test and the host's values.
const OrvaneEq& descriptors() {
    static const OrvaneEq eq;
    return eq;
}

struct Host {
    std::unique_ptr<zeltest::Instance> fx = zeltest::Instance::create(library());

    void set(int index, float plain) {
        fx->setParameter(index, descriptors().params[size_t(index)].toNormalised(plain));
    }
    // The plain value the plug-in reads for a parameter.
    float plain(int index) { return descriptors().params[size_t(index)].toPlain(fx->getParameter(index)); }
    void restart(float rate, int blockSize) {
        fx->dispatch(zel::vst2::effMainsChanged, 0, 0);
        fx->start(rate, blockSize);
    }
};

// ---- Frequency responses ------------------------------------------------------------------------------

struct Shape {
    int shape;
    double freq, gain, q;
    int slope;
};

constexpr int kImpulseFrames = 16384;  // every case here decays by over 130 dB within it

// Left-channel impulse response of band 1 alone, everything else off.
std::vector<double> impulseResponse(Host& host, const Shape& s, float fs) {
    for (int b = 0; b < kNumBands; ++b) host.set(paramIndex(b, kFieldOn), 0);
    host.set(kOutputParam, 0);
    host.set(paramIndex(0, kFieldOn), 1);
    host.set(paramIndex(0, kFieldShape), float(s.shape));
    host.set(paramIndex(0, kFieldFreq), float(s.freq));
    host.set(paramIndex(0, kFieldGain), float(s.gain));
    host.set(paramIndex(0, kFieldQ), float(s.q));
    host.set(paramIndex(0, kFieldSlope), s.slope >= 48 ? 2.0f : (s.slope >= 24 ? 1.0f : 0.0f));
    host.set(paramIndex(0, kFieldStereo), kStereo);
    host.set(paramIndex(0, kFieldDynRange), 0);
    host.restart(fs, 4096);
    std::vector<float> in(kImpulseFrames, 0.0f), outL(kImpulseFrames), outR(kImpulseFrames);
    in[0] = 1.0f;
    for (int offset = 0; offset < kImpulseFrames; offset += 4096) {
        float* ins[2] = {in.data() + offset, in.data() + offset};
        float* outs[2] = {outL.data() + offset, outR.data() + offset};
        host.fx->processReplacing(ins, outs, 4096);
    }
    return std::vector<double>(outL.begin(), outL.end());
}

// |DFT| of h at hz, in dB.
double measuredDb(const std::vector<double>& h, double hz, double fs) {
    const std::complex<double> rotate = std::polar(1.0, -expected::kTwoPi * hz / fs);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (double v : h) {
        sum += v * phasor;
        phasor *= rotate;
    }
    return 20.0 * std::log10(std::abs(sum));
}

// The response the plug-in should have, from the plain values it actually holds.
expected::Response expectedFor(Host& host, const Shape& s, double fs) {
    return expected::band(s.shape, host.plain(paramIndex(0, kFieldFreq)), host.plain(paramIndex(0, kFieldGain)),
                          host.plain(paramIndex(0, kFieldQ)), s.slope, fs);
}

const double kProbesHz[] = {20,   31.5, 50,   80,   125,  200,   315,   500,  800,
                            1250, 2000, 3150, 5000, 8000, 12500, 16000, 19000};
const float kRates[] = {44100.0f, 48000.0f, 96000.0f};

// Where a response is low, the single-precision recursion shows: rounding in the section memory is lifted
// by the poles, most of all in low cuts with a low corner at a high rate (near -50 dB re input for a
// 100 Hz corner at 96 kHz). The shapes are therefore held to the formulas down to -40 dB.
TEST(LibraryResponse, EveryShapeMatchesItsTransferFunction) {
    const Shape shapes[] = {
        {kBell, 1000, 6, 1, 24},       {kBell, 120, -12, 4, 24},         {kBell, 9000, 15, 0.5, 24},
        {kBell, 3000, -20, 8, 24},     {kBell, 20000, 9, 2, 24},         {kLowShelf, 150, 9, 0.71, 24},
        {kLowShelf, 600, -6, 1.5, 24}, {kHighShelf, 5000, -9, 0.71, 24}, {kHighShelf, 10000, 12, 0.4, 24},
        {kLowCut, 500, 0, 2, 24},      {kLowCut, 250, 0, 0.5, 12},       {kHighCut, 1500, 0, 1.3, 48},
        {kHighCut, 3000, 0, 3, 12},    {kNotch, 2000, 0, 4, 24},         {kNotch, 400, 0, 0.7, 24},
        {kBandPass, 1000, 0, 2, 24},   {kBandPass, 300, 0, 0.5, 24},     {kTilt, 1200, 8, 1, 24},
        {kTilt, 700, -10, 5, 24},
    };
    Host host;
    ASSERT_TRUE(host.fx) << library().error();
    for (float fs : kRates) {
        for (const Shape& s : shapes) {
            const std::vector<double> h = impulseResponse(host, s, fs);
            const expected::Response want = expectedFor(host, s, fs);
            for (double hz : kProbesHz) {
                const double w = want.db(hz);
                if (w < -40.0) continue;
                EXPECT_NEAR(measuredDb(h, hz, fs), w, 0.05)
                    << "shape " << s.shape << " at " << s.freq << " Hz, Q " << s.q << ", fs " << fs << ", probe " << hz;
            }
        }
    }
}

// Q 0.7071 makes every cut the Butterworth filter of its order. High cuts hold to it within 0.01 dB down
// to -60 dB; low cuts within 0.01 dB down to -20 dB and 0.1 dB below that, the recursion's floor above.
TEST(LibraryResponse, CutsAreButterworthFilters) {
    Host host;
    ASSERT_TRUE(host.fx) << library().error();
    for (float fs : kRates) {
        for (int shape : {kLowCut, kHighCut}) {
            for (double corner : {500.0, 1000.0, 8000.0}) {
                for (int slope : {12, 24, 48}) {
                    const int order = slope / 6;
                    const std::vector<double> h = impulseResponse(host, {shape, corner, 0, 0.7071, slope}, fs);
                    for (double hz : kProbesHz) {
                        const double w = expected::butterworthDb(shape == kLowCut, order, corner, hz, fs);
                        if (w < -60.0) continue;
                        const double tolerance = shape == kLowCut && w < -20.0 ? 0.1 : 0.01;
                        EXPECT_NEAR(measuredDb(h, hz, fs), w, tolerance)
                            << (shape == kLowCut ? "low" : "high") << " cut " << corner << " Hz, order " << order
                            << ", fs " << fs << ", probe " << hz;
                    }
                }
            }
        }
    }
}

// ---- The reference model -------------------------------------------------------------------------------

// Random settings, block sizes, sample rates, restarts and programme material, through the library and
// through the model; the outputs must agree in every bit.
TEST(LibraryReference, RandomProgrammeMatchesBitForBit) {
    Host host;
    ASSERT_TRUE(host.fx) << library().error();
    std::mt19937 rng(20261231);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto chance = [&](float p) { return unit(rng) < p; };
    const float rates[] = {32000.0f, 44100.0f, 48000.0f, 96000.0f};
    const int blockSizes[] = {1, 64, 256, 512, 1000};

    reference::ReferenceEq model;
    std::vector<float> plain(kNumParams);
    auto readPlain = [&] {
        for (int i = 0; i < kNumParams; ++i) plain[size_t(i)] = host.plain(i);
    };
    size_t compared = 0;
    for (int session = 0; session < 8; ++session) {
        // Interesting settings: most bands on, dynamic, in every placement.
        for (int i = 1; i < kNumParams; ++i) host.fx->setParameter(i, unit(rng));
        for (int b = 0; b < kNumBands; ++b) host.set(paramIndex(b, kFieldOn), chance(0.75f) ? 1.0f : 0.0f);
        const float rate = rates[rng() % 4];
        const int blockSize = blockSizes[rng() % 5];
        host.restart(rate, blockSize);
        readPlain();
        model.prepare(double(rate), blockSize, plain[0]);

        for (int block = 0; block < 30; ++block) {
            for (int i = 0; i < kNumParams; ++i)
                if (chance(0.03f)) host.fx->setParameter(i, unit(rng));
            if (chance(0.05f)) {  // switched off and on: a reset
                host.fx->dispatch(zel::vst2::effMainsChanged, 0, 0);
                host.fx->dispatch(zel::vst2::effMainsChanged, 0, 1);
                readPlain();
                model.reset(plain[0]);
            }
            const int frames = 1 + int(rng() % unsigned(blockSize * 5 / 2 + 1));
            const size_t n = static_cast<size_t>(frames);
            const float level = chance(0.2f) ? 0.0f : std::pow(10.0f, -3.0f * unit(rng));
            std::vector<float> l(n), r(n);
            for (int k = 0; k < frames; ++k) {
                l[size_t(k)] = level * (2.0f * unit(rng) - 1.0f);
                r[size_t(k)] = chance(0.5f) ? l[size_t(k)] : level * (2.0f * unit(rng) - 1.0f);
            }
            std::vector<float> outL(n), outR(n), wantL(n), wantR(n);
            const std::vector<float> inL = l, inR = r;
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {outL.data(), outR.data()};
            if (chance(0.25f)) {  // in place, as many hosts do
                host.fx->processReplacing(ins, ins, frames);
                outL = l;
                outR = r;
            } else {
                host.fx->processReplacing(ins, outs, frames);
            }

            readPlain();
            {
                zel::ScopedFlushDenormals flush;  // as the processing wrapper runs the plug-in
                model.process(inL.data(), inR.data(), wantL.data(), wantR.data(), frames, double(rate), plain.data());
            }
            ASSERT_EQ(std::memcmp(outL.data(), wantL.data(), sizeof(float) * n), 0)
                << "session " << session << " block " << block;
            ASSERT_EQ(std::memcmp(outR.data(), wantR.data(), sizeof(float) * n), 0)
                << "session " << session << " block " << block;
            compared += n;
        }
    }
    EXPECT_GT(compared, 10000u);
}

}  // namespace
