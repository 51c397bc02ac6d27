// The processing pipeline of one in-process instance, driven through its effect record as a host does:
// sub-blocks, output ramp, pass order, channel handling, recovery, and what the audio path allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <random>
#include <vector>

#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "harness/instance.h"
#include "support/reference_eq.h"

// Counts operator new while armed, and refuses sizes above a limit.
#include "support/allocation_watch.h"

namespace allocations = zeltest::allocations;

namespace {

using namespace orvane;

// One instance behind its record, with the host's side of parameters and audio.
class Eq {
public:
    Eq() : fx_(zel::harness::Instance::create(&zel::detail::createEffect<OrvaneEq>, zel::harness::HostFunction{})) {}

    OrvaneEq& plugin() { return *static_cast<OrvaneEq*>(fx_->record()->object); }

    void start(float rate, int blockSize) {
        dispatch(zel::vst2::effMainsChanged, 0);
        fx_->start(rate, blockSize);
    }
    void dispatch(int32_t opcode, intptr_t value) { fx_->dispatch(opcode, 0, value); }

    void set(int index, float plain) { fx_->setParameter(index, plugin().params[size_t(index)].toNormalised(plain)); }
    void setBand(int band, int field, float plain) { set(paramIndex(band, field), plain); }
    void allBandsOff() {
        for (int b = 0; b < kNumBands; ++b) setBand(b, kFieldOn, 0);
    }

    void process(float** in, float** out, int frames) { fx_->processReplacing(in, out, frames); }

    // Stereo in, stereo out through separate buffers.
    void process(const std::vector<float>& l, const std::vector<float>& r, std::vector<float>& outL,
                 std::vector<float>& outR) {
        std::vector<float> inL = l, inR = r;
        outL.assign(l.size(), -1.0f);
        outR.assign(l.size(), -1.0f);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        process(in, out, int(l.size()));
    }

private:
    std::unique_ptr<zel::harness::Instance> fx_;
};

std::vector<float> noise(int frames, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> x(static_cast<size_t>(frames));
    for (float& v : x) v = u(rng);
    return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

// The plain values the instance holds, as the reference model reads them.
std::vector<float> plainValues(const OrvaneEq& eq) {
    std::vector<float> plain(kNumParams);
    for (int i = 0; i < kNumParams; ++i) plain[size_t(i)] = eq.plain(i);
    return plain;
}

// An instance beside the reference model of its signal path, fed the same blocks. While the two agree in
// every bit, the model's state (dynamic gains, envelopes, the design rate) is what the instance's sound shows.
class Modelled {
public:
    Eq eq;
    reference::ReferenceEq model;
    std::vector<float> outL, outR;  // the instance's last block

    void start(float rate, int blockSize) {
        eq.start(rate, blockSize);
        rate_ = rate;
        model.prepare(double(rate), blockSize, eq.plugin().plain(kOutputParam));
    }

    // One stereo block through both; true when the outputs agree in every bit.
    bool process(const std::vector<float>& l, const std::vector<float>& r) {
        std::vector<float> wantL(l.size()), wantR(l.size());
        eq.process(l, r, outL, outR);
        const std::vector<float> plain = plainValues(eq.plugin());
        {
            zel::ScopedFlushDenormals flush;  // as the processing wrapper runs the plug-in
            model.process(l.data(), r.data(), wantL.data(), wantR.data(), int(l.size()), double(rate_), plain.data());
        }
        return sameBits(outL, wantL) && sameBits(outR, wantR);
    }

private:
    float rate_ = 0.0f;
};

// ---- Output gain and sub-blocks ------------------------------------------------------------------------

TEST(Pipeline, OutputGainRampsOverTheFirstSubBlock) {
    Eq eq;
    eq.allBandsOff();
    eq.start(48000, 256);
    const std::vector<float> ones(256, 1.0f);
    std::vector<float> l, r;
    eq.process(ones, ones, l, r);
    EXPECT_EQ(l[0], 1.0f);
    eq.set(kOutputParam, -6.0f);
    eq.process(ones, ones, l, r);
    EXPECT_EQ(l[0], 1.0f);
    // Single-precision steps accumulate, so the last sample is near the exact figure but equal to the sum.
    EXPECT_NEAR(l[255], 0.5031357f, 1e-5);
    float g = 1.0f;
    const float step = (std::pow(10.0f, -6.0f / 20.0f) - 1.0f) / 256.0f;
    for (int k = 0; k < 255; ++k) g = g + step;
    EXPECT_EQ(l[255], g);
    EXPECT_EQ(l[255], r[255]);
    for (size_t k = 1; k < 256; ++k) EXPECT_LT(l[k], l[k - 1]);
    eq.process(ones, ones, l, r);
    for (float v : l) EXPECT_NEAR(v, 0.5011872f, 1e-7);
}

// A block longer than the prepared size runs as 512 + 488 frames: the ramp covers the first only.
TEST(Pipeline, LongBlocksRunInSubBlocksOfThePreparedSize) {
    struct Case {
        int blockSize, frames, subBlock;
    };
    for (const Case c : {Case{512, 1000, 512}, Case{0, 1500, 512}, Case{-7, 600, 512}, Case{100, 250, 100},
                         Case{64, 200, 64}, Case{1, 10, 1}}) {
        Eq eq;
        eq.allBandsOff();
        eq.start(44100, c.blockSize);
        eq.set(kOutputParam, 6.0f);
        const std::vector<float> ones(size_t(c.frames), 1.0f);
        std::vector<float> l, r;
        eq.process(ones, ones, l, r);
        const float target = std::pow(10.0f, 6.0f / 20.0f);
        const float step = (target - 1.0f) / float(c.subBlock);
        EXPECT_EQ(l[0], 1.0f) << c.blockSize;
        EXPECT_NEAR(l[size_t(c.subBlock) - 1], 1.0f + float(c.subBlock - 1) * step, 1e-4) << c.blockSize;
        EXPECT_NE(l[size_t(c.subBlock) - 1], target);
        for (size_t k = size_t(c.subBlock); k < l.size(); ++k) ASSERT_EQ(l[k], target) << c.blockSize << " at " << k;
    }
}

// Dynamics are measured and bands redesigned per sub-block: a loud 1000-frame block after preparing for
// 512 takes the dynamic gain two steps towards its range (-4.2, then -5.46 dB).
TEST(Pipeline, DynamicsUpdateBetweenSubBlocks) {
    for (int blockSize : {512, 1000}) {
        Modelled m;
        m.eq.allBandsOff();
        m.eq.setBand(3, kFieldOn, 1);  // the 1 kHz bell
        m.eq.setBand(3, kFieldDynRange, -6);
        m.eq.setBand(3, kFieldThreshold, -60);
        m.start(44100, blockSize);
        std::vector<float> tone(1000);
        for (size_t k = 0; k < tone.size(); ++k) tone[k] = 0.5f * std::sin(6.2831853f * 1000.0f * float(k) / 44100.0f);
        ASSERT_TRUE(m.process(tone, tone)) << blockSize;
        const float expected = blockSize == 512 ? -5.46f : -4.2f;
        EXPECT_NEAR(m.model.bands[3].gainDb, expected, 1e-4) << blockSize;
        EXPECT_EQ(m.model.bands[3].applied, m.model.bands[3].gainDb);
    }
}

// A sample rate that is no rate designs for 44.1 kHz.
TEST(Pipeline, PrepareFallsBackToTheDefaultRate) {
    const auto render = [](float rate) {
        Eq eq;
        eq.setBand(3, kFieldGain, 9);  // the default bell, lifted
        eq.start(rate, 256);
        std::vector<float> outL, outR;
        eq.process(noise(256, 13), noise(256, 14), outL, outR);
        return outL;
    };
    const std::vector<float> atDefault = render(44100.0f);
    EXPECT_EQ(render(0.0f), atDefault);
    EXPECT_EQ(render(-5.0f), atDefault);
    EXPECT_NE(render(48000.0f), atDefault);
}

// ---- Pass order and channels ---------------------------------------------------------------------------

struct Chain {
    BandDesign design;
    float memory[kMaxStages][2]{};
    void run(std::vector<float>& interleaved, int channel) {
        for (int i = 0; i < design.stageCount; ++i)
            runBiquad(design.sections[i], memory[i][0], memory[i][1], interleaved.data() + channel,
                      int(interleaved.size() / 2));
    }
};

BandSettings bandSettings(int shape, double freq, double gain, double q, int stereo) {
    BandSettings s;
    s.on = true;
    s.shape = shape;
    s.freq = freq;
    s.gain = gain;
    s.q = q;
    s.slope = 24;
    s.stereo = stereo;
    return s;
}

std::vector<float> interleaved(const std::vector<float>& l, const std::vector<float>& r) {
    std::vector<float> x(2 * l.size());
    for (size_t k = 0; k < l.size(); ++k) {
        x[2 * k] = l[k];
        x[2 * k + 1] = r[k];
    }
    return x;
}

void midSide(std::vector<float>& x) {
    for (size_t k = 0; k < x.size(); k += 2) {
        const float L = x[k], R = x[k + 1];
        x[k] = (L + R) * 0.5f;
        x[k + 1] = (L - R) * 0.5f;
    }
}

void leftRight(std::vector<float>& x) {
    for (size_t k = 0; k < x.size(); k += 2) {
        const float M = x[k], S = x[k + 1];
        x[k] = M + S;
        x[k + 1] = M - S;
    }
}

// The plug-in's parameters hold floats: settings as the plug-in will read them.
BandSettings asStored(OrvaneEq& p, int band, BandSettings s) {
    auto stored = [&](int field, double v) {
        const zel::Param& param = p.params[size_t(paramIndex(band, field))];
        return double(param.toPlain(param.toNormalised(float(v))));
    };
    s.freq = stored(kFieldFreq, s.freq);
    s.gain = stored(kFieldGain, s.gain);
    s.q = stored(kFieldQ, s.q);
    return s;
}

void setBand(Eq& eq, int band, const BandSettings& s) {
    eq.setBand(band, kFieldOn, s.on ? 1.0f : 0.0f);
    eq.setBand(band, kFieldShape, float(s.shape));
    eq.setBand(band, kFieldFreq, float(s.freq));
    eq.setBand(band, kFieldGain, float(s.gain));
    eq.setBand(band, kFieldQ, float(s.q));
    eq.setBand(band, kFieldStereo, float(s.stereo));
}

// Left/right bands act before mid/side bands whatever their numbers; left/right-only settings never
// convert to mid/side (the conversion is not exact, so it would show in the last bits).
TEST(Pipeline, LeftRightBandsRunBeforeMidSideBands) {
    Eq eq;
    eq.allBandsOff();
    eq.start(48000, 512);
    const BandSettings mid = bandSettings(kBell, 1000, 12, 2, kMid);
    const BandSettings left = bandSettings(kHighCut, 500, 0, 0.71, kLeft);
    setBand(eq, 0, mid);
    setBand(eq, 5, left);
    const std::vector<float> l = noise(512, 1), r = noise(512, 2);
    std::vector<float> outL, outR;
    eq.process(l, r, outL, outR);

    Chain leftChain{designBand(asStored(eq.plugin(), 5, left), 0, 48000)};
    Chain midChain{designBand(asStored(eq.plugin(), 0, mid), 0, 48000)};
    std::vector<float> x = interleaved(l, r);
    leftChain.run(x, 0);
    midSide(x);
    midChain.run(x, 0);
    leftRight(x);
    for (size_t k = 0; k < l.size(); ++k) {
        ASSERT_EQ(outL[k], x[2 * k]) << k;
        ASSERT_EQ(outR[k], x[2 * k + 1]) << k;
    }
}

TEST(Pipeline, LeftRightOnlySettingsSkipTheMidSideConversion) {
    Eq eq;
    eq.allBandsOff();
    eq.start(48000, 512);
    const BandSettings bands[] = {bandSettings(kBell, 300, 5, 1, kRight), bandSettings(kLowShelf, 200, -4, 1, kStereo),
                                  bandSettings(kBell, 2000, 7, 3, kLeft)};
    for (int b = 0; b < 3; ++b) setBand(eq, b, bands[b]);
    setBand(eq, 3, bandSettings(kBell, 900, 9, 1, kSide));
    eq.setBand(3, kFieldOn, 0);  // a mid/side band that is off needs no conversion
    std::vector<float> l = noise(512, 3), r = noise(512, 4, 1e-3f);
    std::vector<float> outL, outR;
    eq.process(l, r, outL, outR);

    std::vector<float> x = interleaved(l, r);
    for (int b = 0; b < 3; ++b) {
        Chain c{designBand(asStored(eq.plugin(), b, bands[b]), 0, 48000)};
        if (bands[b].stereo != kRight) c.run(x, 0);
        Chain d{c.design};
        if (bands[b].stereo != kLeft) d.run(x, 1);
    }
    for (size_t k = 0; k < l.size(); ++k) {
        ASSERT_EQ(outL[k], x[2 * k]) << k;
        ASSERT_EQ(outR[k], x[2 * k + 1]) << k;
    }
}

TEST(Pipeline, AllBandsOffGiveTheInputBack) {
    Eq eq;
    eq.allBandsOff();
    for (int b = 0; b < kNumBands; ++b) eq.setBand(b, kFieldGain, 12);  // gains of bands that are off
    eq.start(44100, 300);
    const std::vector<float> l = noise(700, 5), r = noise(700, 6, 1e-6f);
    std::vector<float> outL, outR;
    eq.process(l, r, outL, outR);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
}

// The processing wrapper always offers two channels, so channel counts are exercised on process() itself.
struct DirectBlock {
    std::vector<float> inL, inR, outL, outR;
    zel::ProcessContext context;
    float* ins[2]{};
    float* outs[2]{};
    DirectBlock(const std::vector<float>& l, const std::vector<float>& r, int numInputs, int numOutputs)
        : inL(l), inR(r), outL(l.size(), 7.0f), outR(l.size(), 7.0f) {
        ins[0] = inL.data();
        ins[1] = inR.data();
        outs[0] = outL.data();
        outs[1] = outR.data();
        context.inputs = numInputs > 0 ? ins : nullptr;
        context.numInputs = numInputs;
        context.outputs = outs;
        context.numOutputs = numOutputs;
        context.numFrames = int(l.size());
        context.sampleRate = 48000;
    }
};

TEST(Pipeline, MonoInputFeedsBothSides) {
    OrvaneEq eq;
    eq.set(paramIndex(0, kFieldOn), 1);
    eq.set(paramIndex(0, kFieldShape), kBell);
    eq.set(paramIndex(0, kFieldGain), 12);
    eq.set(paramIndex(0, kFieldStereo), kSide);  // sees silence
    for (int b = 1; b < kNumBands; ++b) eq.set(paramIndex(b, kFieldOn), 0);
    eq.prepare(48000, 256);
    DirectBlock block(noise(256, 7), noise(256, 8), 1, 2);
    eq.process(block.context);
    EXPECT_EQ(block.outL, block.inL);
    EXPECT_EQ(block.outR, block.inL);
}

TEST(Pipeline, OneOutputGetsOnlyTheLeftResult) {
    OrvaneEq eq;
    for (int b = 0; b < kNumBands; ++b) eq.set(paramIndex(b, kFieldOn), 0);
    eq.prepare(48000, 256);
    DirectBlock block(noise(256, 9), noise(256, 10), 2, 1);
    eq.process(block.context);
    EXPECT_EQ(block.outL, block.inL);
    EXPECT_EQ(block.outR, std::vector<float>(256, 7.0f));
}

TEST(Pipeline, MissingInputsGiveOnlyTheRingDown) {
    Eq withNull, withZeros;
    for (Eq* eq : {&withNull, &withZeros}) {
        eq->setBand(3, kFieldGain, 9);  // the default bell, lifted so that it rings
        eq->start(48000, 256);
    }
    const std::vector<float> l = noise(256, 11), r = noise(256, 12), silence(256, 0.0f);
    std::vector<float> a, b, c, d;
    withNull.process(l, r, a, b);
    withZeros.process(l, r, c, d);
    std::vector<float> outL(256, 3.0f), outR(256, 3.0f);
    float* outs[2] = {outL.data(), outR.data()};
    withNull.process(nullptr, outs, 256);
    withZeros.process(silence, silence, c, d);
    EXPECT_EQ(outL, c);
    EXPECT_EQ(outR, d);
    EXPECT_NE(outL, silence);  // the filters ring
}

TEST(Pipeline, InPlaceBuffersGiveTheSameResult) {
    Eq inPlace, separate;
    for (Eq* eq : {&inPlace, &separate}) {
        eq->setBand(0, kFieldOn, 1);
        eq->setBand(0, kFieldShape, kBell);
        eq->setBand(0, kFieldGain, 6);
        eq->setBand(0, kFieldStereo, kMid);
        eq->setBand(0, kFieldDynRange, -6);
        eq->start(48000, 128);  // blocks of 300 run in three sub-blocks
    }
    for (unsigned block = 0; block < 3; ++block) {
        std::vector<float> l = noise(300, 20 + block), r = noise(300, 40 + block);
        std::vector<float> outL, outR;
        separate.process(l, r, outL, outR);
        float* io[2] = {l.data(), r.data()};
        inPlace.process(io, io, 300);
        EXPECT_EQ(l, outL);
        EXPECT_EQ(r, outR);
    }
}

// ---- Recovery ------------------------------------------------------------------------------------------

bool allNormalOrZero(const std::vector<float>& x) {
    for (float v : x) {
        const int c = std::fpclassify(v);
        if (c != FP_NORMAL && c != FP_ZERO) return false;
    }
    return true;
}

TEST(Pipeline, NonFiniteInputRecovers) {
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        Modelled m;
        Eq& eq = m.eq;
        eq.setBand(0, kFieldOn, 1);
        eq.setBand(0, kFieldShape, kLowCut);
        eq.setBand(0, kFieldSlope, kSlope48);
        eq.setBand(2, kFieldOn, 1);
        eq.setBand(2, kFieldDynRange, -9);
        eq.setBand(2, kFieldAutoThr, 1);
        eq.setBand(2, kFieldStereo, kSide);
        eq.setBand(4, kFieldOn, 1);
        eq.setBand(4, kFieldShape, kTilt);
        eq.setBand(4, kFieldGain, 6);
        eq.setBand(4, kFieldDynRange, 6);
        m.start(48000, 256);
        std::vector<float> l = noise(256, 50), r = noise(256, 51);
        l[100] = bad;
        m.process(l, r);  // not compared: a NaN's payload may differ between instruction sets
        for (unsigned block = 0; block < 4; ++block) {
            ASSERT_TRUE(m.process(noise(256, 60 + block), noise(256, 70 + block))) << bad << " block " << block;
            EXPECT_TRUE(allNormalOrZero(m.outL)) << bad << " block " << block;
            EXPECT_TRUE(allNormalOrZero(m.outR)) << bad << " block " << block;
        }
        // The dynamic bands measure again.
        EXPECT_GT(m.model.bands[4].envelope, 0.01f);
    }
}

// A 20 Hz high shelf at -30 dB and Q 0.71 at 384 kHz rounds to a pole just outside the unit circle; held
// inside, it stays finite and small on three seconds of loud noise (as rounded, it overflowed after 1.5 s).
TEST(Pipeline, HighShelfAtTwentyHertzAndTheHighestRateStaysBounded) {
    Eq eq;
    eq.allBandsOff();
    eq.setBand(0, kFieldOn, 1);
    eq.setBand(0, kFieldShape, kHighShelf);
    eq.setBand(0, kFieldFreq, 20);
    eq.setBand(0, kFieldGain, -30);
    eq.setBand(0, kFieldQ, 0.71f);
    constexpr int kBlock = 4096;
    eq.start(384000, kBlock);
    float peak = 0.0f;
    for (unsigned block = 0; block < 3 * 384000 / kBlock; ++block) {
        std::vector<float> outL, outR;
        eq.process(noise(kBlock, 2 * block), noise(kBlock, 2 * block + 1), outL, outR);
        for (size_t k = 0; k < outL.size(); ++k) {
            ASSERT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k])) << "block " << block;
            peak = std::max({peak, std::fabs(outL[k]), std::fabs(outR[k])});
        }
    }
    EXPECT_LT(peak, 0.5f);
}

// ---- Sample rate seen in the block ---------------------------------------------------------------------

// The rate a block's context carries redesigns the bands and detectors; 0 is no rate and changes nothing.
// The reference model redesigns from its own rate: the two agree in every bit only if the instance does too.
TEST(Pipeline, NewContextRateRedesignsBandsAndDetectors) {
    OrvaneEq eq;
    eq.set(paramIndex(3, kFieldDynRange), -6);  // band 4 is an active bell by default
    eq.prepare(48000, 256);
    reference::ReferenceEq model;
    model.prepare(48000, 256, eq.plain(kOutputParam));
    const std::vector<float> plain = plainValues(eq);
    unsigned seed = 80;
    for (const double rate : {48000.0, 0.0, 96000.0, 96000.0}) {
        DirectBlock block(noise(256, seed), noise(256, seed + 1), 2, 2);
        seed += 2;
        block.context.sampleRate = rate;
        std::vector<float> wantL(256), wantR(256);
        {
            zel::ScopedFlushDenormals flush;
            eq.process(block.context);
            model.process(block.inL.data(), block.inR.data(), wantL.data(), wantR.data(), 256, rate, plain.data());
        }
        EXPECT_TRUE(sameBits(block.outL, wantL)) << rate;
        EXPECT_TRUE(sameBits(block.outR, wantR)) << rate;
        EXPECT_EQ(model.rate, rate == 0.0 ? 48000.0 : rate);
    }
}

// ---- Memory --------------------------------------------------------------------------------------------

TEST(Pipeline, ProcessingAllocatesNothing) {
    Eq eq;
    for (int b = 0; b < kNumBands; ++b) {
        eq.setBand(b, kFieldOn, 1);
        eq.setBand(b, kFieldShape, float(b));
        eq.setBand(b, kFieldStereo, float(b % 5));
        eq.setBand(b, kFieldDynRange, -6);
        eq.setBand(b, kFieldAutoThr, float(b % 2));
    }
    eq.start(44100, 128);
    std::vector<float> l = noise(1000, 90), r = noise(1000, 91), outL(1000), outR(1000);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    // The watch itself sees allocations.
    static std::vector<float>* volatile sink;
    allocations::count = 0;
    allocations::counting = true;
    sink = new std::vector<float>(16);
    allocations::counting = false;
    ASSERT_GE(allocations::count.load(), 1);
    delete sink;

    allocations::count = 0;
    allocations::counting = true;
    for (int block = 0; block < 20; ++block) {
        eq.setBand(block % kNumBands, kFieldFreq, 100.0f + 50.0f * float(block));
        eq.set(kOutputParam, float(block % 7) - 3.0f);
        eq.process(in, out, block % 2 ? 1000 : 77);
    }
    allocations::counting = false;
    EXPECT_EQ(allocations::count.load(), 0);
}

// A block size the memory cannot hold leaves the instance silent, not the host crashed, until a later
// prepare succeeds.
TEST(Pipeline, UnallocatableBlockSizeGivesSilence) {
    Eq eq;
    eq.allBandsOff();
    allocations::refuseAbove = size_t(1) << 16;  // this "machine" has 64 KB to give
    eq.start(48000, 16384);                      // asks for 128 KB
    allocations::refuseAbove = SIZE_MAX;
    std::vector<float> l = noise(256, 100), r = noise(256, 101), outL, outR;
    eq.process(l, r, outL, outR);
    EXPECT_EQ(outL, std::vector<float>(256, 0.0f));
    EXPECT_EQ(outR, std::vector<float>(256, 0.0f));
    float* io[2] = {l.data(), r.data()};
    eq.process(io, io, 256);  // in place too
    EXPECT_EQ(l, std::vector<float>(256, 0.0f));
    EXPECT_EQ(r, std::vector<float>(256, 0.0f));

    eq.start(48000, 256);
    const std::vector<float> again = noise(256, 102);
    eq.process(again, again, outL, outR);
    EXPECT_EQ(outL, again);
}

}  // namespace
