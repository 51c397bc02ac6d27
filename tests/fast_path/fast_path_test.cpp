// The plug-in's signal path on every vector path against the plain reference model: random programmes of
// settings, automation, block sizes, sample rates and awkward samples, and every shape, slope and placement.
// Outputs must agree in every bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "harness/instance.h"
#include "support/reference_eq.h"

namespace {

using namespace orvane;
using orvane::simd::Path;

// Bit for bit; on NEON, which always returns the default NaN, any NaN matches any other.
bool sameSample(float got, float want) {
    if (std::memcmp(&got, &want, sizeof(float)) == 0) return true;
    return orvane::simd::activePath() == Path::Neon && std::isnan(got) && std::isnan(want);
}

// The plug-in behind its record, the reference model beside it, fed the same plain values and samples.
class Pair {
public:
    Pair()
        : fx_(zel::harness::Instance::create(&zel::detail::createEffect<OrvaneEq>, zel::harness::HostFunction{})),
          plain_(size_t(kNumParams)) {}

    OrvaneEq& eq() { return *static_cast<OrvaneEq*>(fx_->record()->object); }
    void setNormalised(int index, float v) { fx_->setParameter(index, v); }
    void set(int index, float plain) { setNormalised(index, eq().params[size_t(index)].toNormalised(plain)); }
    void setBand(int band, int field, float plain) { set(paramIndex(band, field), plain); }

    // Switches processing off and on at a rate and block size; the model is prepared alike.
    void start(float rate, int blockSize) {
        fx_->dispatch(zel::vst2::effMainsChanged, 0, 0);
        fx_->start(rate, blockSize);
        rate_ = rate;
        readPlain();
        model_.prepare(double(rate), blockSize, plain_[0]);
    }

    // One block through both; returns whether the outputs agree bit for bit.
    ::testing::AssertionResult process(const std::vector<float>& l, const std::vector<float>& r) {
        const size_t n = l.size();
        std::vector<float> inL = l, inR = r, outL(n), outR(n), wantL(n), wantR(n);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        fx_->processReplacing(ins, outs, int(n));
        readPlain();
        {
            zel::ScopedFlushDenormals flush;  // as the processing wrapper runs the plug-in
            model_.process(l.data(), r.data(), wantL.data(), wantR.data(), int(n), double(rate_), plain_.data());
        }
        for (size_t k = 0; k < n; ++k) {
            if (!sameSample(outL[k], wantL[k]) || !sameSample(outR[k], wantR[k]))
                return ::testing::AssertionFailure() << "frame " << k << " of " << n << ": " << outL[k] << ", "
                                                     << outR[k] << " instead of " << wantL[k] << ", " << wantR[k];
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<uint8_t> saveChunk() { return fx_->saveChunk(); }
    // A loaded chunk resets the instance at its next block; the model is reset alike.
    intptr_t loadChunk(const std::vector<uint8_t>& chunk) {
        const intptr_t done = fx_->loadChunk(chunk);
        readPlain();
        model_.reset(plain_[0]);
        return done;
    }

private:
    void readPlain() {
        for (int i = 0; i < kNumParams; ++i) plain_[size_t(i)] = eq().params[size_t(i)].toPlain(fx_->getParameter(i));
    }

    std::unique_ptr<zel::harness::Instance> fx_;
    reference::ReferenceEq model_;
    std::vector<float> plain_;
    float rate_ = 44100.0f;
};

// Programme material: noise at a random level, with now and then silence, signed zeros, subnormals, huge
// values and NaN or infinite bursts.
class Material {
public:
    explicit Material(unsigned seed) : rng_(seed) {}

    void block(int frames, std::vector<float>& l, std::vector<float>& r) {
        const size_t n = size_t(frames);
        l.assign(n, 0.0f);
        r.assign(n, 0.0f);
        const int kind = int(rng_() % 16);
        const float level = std::pow(10.0f, -4.0f * unit());
        for (size_t k = 0; k < n; ++k) {
            l[k] = level * (2.0f * unit() - 1.0f);
            r[k] = unit() < 0.3f ? l[k] : level * (2.0f * unit() - 1.0f);
        }
        switch (kind) {
        case 0: std::fill(l.begin(), l.end(), 0.0f), std::fill(r.begin(), r.end(), 0.0f); break;
        case 1: sprinkle(l, r, -0.0f); break;
        case 2: sprinkle(l, r, std::numeric_limits<float>::denorm_min() * 77.0f); break;
        case 3: sprinkle(l, r, 3e30f); break;
        case 4: sprinkle(l, r, std::numeric_limits<float>::quiet_NaN()); break;
        case 5: sprinkle(l, r, std::numeric_limits<float>::infinity()); break;
        case 6:  // quiet after sound: ring-down into the subnormal range
            for (size_t k = n / 4; k < n; ++k) l[k] = r[k] = 0.0f;
            break;
        default: break;
        }
    }

    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng_); }
    unsigned next() { return unsigned(rng_()); }

private:
    void sprinkle(std::vector<float>& l, std::vector<float>& r, float v) {
        const size_t n = l.size(), start = size_t(next()) % n, length = 1 + size_t(next()) % 8;
        for (size_t k = start; k < n && k < start + length; ++k) (next() % 2 ? l : r)[k] = v;
    }

    std::mt19937 rng_;
};

// Noise loud enough to hold a detector inside its knee, where its gain follows every bit of its level;
// left and right independent, so mid, side, left and right all differ.
void loudNoise(std::mt19937& rng, int frames, std::vector<float>& l, std::vector<float>& r) {
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    l.resize(size_t(frames));
    r.resize(size_t(frames));
    for (size_t k = 0; k < l.size(); ++k) l[k] = u(rng), r[k] = u(rng);
}

class FastPath : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        if (!orvane::simd::runs(GetParam()))
            GTEST_SKIP() << "this processor has no " << orvane::simd::pathLabel(GetParam());
        orvane::simd::forcePath(int(GetParam()));
    }
    void TearDown() override { orvane::simd::forcePath(-1); }
};

// Random settings in every shape, slope and placement, moved now and then (automation), at random block
// sizes from 1 to 4096 and beyond the prepared size, several sample rates and restarts.
TEST_P(FastPath, RandomProgrammesMatchTheReference) {
    Pair pair;
    Material material(1234u);
    const float rates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const int prepared[] = {1, 7, 64, 333, 512, 1024, 4096};
    long frames = 0;
    for (int session = 0; session < 16; ++session) {
        for (int i = 0; i < kNumParams; ++i) pair.setNormalised(i, material.unit());
        for (int b = 0; b < kNumBands; ++b) {
            pair.setBand(b, kFieldOn, material.unit() < 0.8f ? 1.0f : 0.0f);
            if (material.unit() < 0.3f) pair.setBand(b, kFieldGain, 0.0f);  // exact 0 dB bands pass unchanged
            if (material.unit() < 0.5f) pair.setBand(b, kFieldDynRange, 0.0f);
        }
        const int blockSize = prepared[material.next() % 7];
        pair.start(rates[material.next() % 5], blockSize);
        for (int block = 0; block < 40; ++block) {
            for (int i = 0; i < kNumParams; ++i)
                if (material.unit() < 0.02f) pair.setNormalised(i, material.unit());
            if (material.unit() < 0.1f)  // a sweep: every band's frequency moves, so every band is redesigned
                for (int b = 0; b < kNumBands; ++b) pair.setNormalised(paramIndex(b, kFieldFreq), material.unit());
            const int limit = material.unit() < 0.2f ? 4096 : blockSize * 2 + 8;
            const int n = 1 + int(material.next() % unsigned(limit));
            std::vector<float> l, r;
            material.block(n, l, r);
            ASSERT_TRUE(pair.process(l, r)) << "session " << session << " block " << block << " prepared " << blockSize;
            frames += n;
        }
    }
    EXPECT_GT(frames, 50000);
}

// Every band in the same shape and slope, all in one placement or in all placements in turn (so left/right
// and mid/side sections of unequal lengths share a wavefront), through blocks that reach the wavefront
// and some that do not.
TEST_P(FastPath, EveryShapeSlopeAndPlacementMatchesTheReference) {
    Material material(99u);
    for (int shape = 0; shape < kNumShapes; ++shape)
        for (int slope = 0; slope < kNumSlopes; ++slope)
            for (int placement = 0; placement < 2 * kNumPlacements; ++placement) {
                Pair pair;
                for (int b = 0; b < kNumBands; ++b) {
                    const int own = placement < kNumPlacements ? placement : (placement + b) % kNumPlacements;
                    pair.setBand(b, kFieldOn, b == 5 ? 0.0f : 1.0f);
                    pair.setBand(b, kFieldShape, float(shape));
                    pair.setBand(b, kFieldSlope, float(slope));
                    pair.setBand(b, kFieldStereo, float(own));
                    pair.setBand(b, kFieldFreq, 30.0f * std::pow(2.0f, float(b) * 1.3f));
                    pair.setBand(b, kFieldGain, b == 2 ? 0.0f : 12.0f * material.unit() - 6.0f);
                    pair.setBand(b, kFieldQ, 0.3f + 3.0f * material.unit());
                    pair.setBand(b, kFieldDynRange, b % 3 == 0 ? -6.0f : 0.0f);
                    pair.setBand(b, kFieldThreshold, -40.0f);
                }
                pair.start(48000.0f, 256);
                for (int n : {256, 3, 200, 256, 61, 256}) {
                    std::vector<float> l, r;
                    material.block(n, l, r);
                    ASSERT_TRUE(pair.process(l, r))
                        << "shape " << shape << " slope " << slope << " placement " << placement << " block of " << n;
                }
            }
}

// Bands at exactly 0 dB are skipped only while they pass every sample unchanged: samples that a 0 dB
// section does change (-0, subnormals, huge and non-finite values) must come out as the section gives them.
TEST_P(FastPath, ZeroDecibelBandsMatchTheReferenceOnAwkwardSamples) {
    const float awkward[] = {
        -0.0f, 1e-40f, -1e-40f, 2e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (int placement : {int(kStereo), int(kMid), int(kLeft)})
        for (float v : awkward) {
            Pair pair;  // the defaults: three bands at 0 dB
            for (int b = 0; b < kNumBands; ++b) pair.setBand(b, kFieldStereo, float(placement));
            pair.start(44100.0f, 128);
            std::vector<float> l(128, 0.25f), r(128, -0.5f);
            ASSERT_TRUE(pair.process(l, r));
            l[40] = v;
            r[90] = v;
            ASSERT_TRUE(pair.process(l, r)) << v << " placement " << placement;
            std::fill(l.begin(), l.end(), 0.125f);
            std::fill(r.begin(), r.end(), 0.0f);
            ASSERT_TRUE(pair.process(l, r)) << "after " << v << " placement " << placement;
        }
}

// Dynamic bands listening to the channels in every grouping their detector lanes take: all one channel, a
// register for each channel, channels sharing a register, a lone band; then the groupings in turn, so the
// lanes are laid out again between blocks while every detector carries its memory and envelope on.
TEST_P(FastPath, EveryDetectorGroupingMatchesTheReference) {
    constexpr int kStatic = -1;
    const int groupings[][kNumBands] = {
        {kStereo, kStereo, kStereo, kStereo, kStereo, kStereo, kStereo, kStereo},
        {kSide, kSide, kSide, kSide, kSide, kSide, kSide, kSide},
        {kLeft, kRight, kLeft, kRight, kLeft, kRight, kLeft, kRight},
        {kStereo, kSide, kMid, kSide, kStereo, kSide, kMid, kSide},
        {kStereo, kStereo, kStereo, kStereo, kStereo, kLeft, kLeft, kLeft},
        {kLeft, kRight, kMid, kSide, kLeft, kRight, kMid, kSide},
        {kLeft, kStatic, kSide, kStatic, kStatic, kRight, kStatic, kStatic},
        {kStatic, kStatic, kStatic, kRight, kStatic, kStatic, kStatic, kStatic},
    };
    std::mt19937 rng(77u);
    Pair pair;
    for (int b = 0; b < kNumBands; ++b) {
        pair.setBand(b, kFieldOn, 1.0f);
        pair.setBand(b, kFieldFreq, 40.0f * std::pow(2.0f, float(b) * 1.2f));
        pair.setBand(b, kFieldGain, 3.0f);
        pair.setBand(b, kFieldThreshold, -32.0f + float(b));
        pair.setBand(b, kFieldAttack, 0.5f + float(b));
        pair.setBand(b, kFieldAutoThr, b == 6 ? 1.0f : 0.0f);
    }
    pair.start(48000.0f, 96);
    for (int round = 0; round < 2; ++round)
        for (const auto& grouping : groupings) {
            for (int b = 0; b < kNumBands; ++b) {
                pair.setBand(b, kFieldDynRange, grouping[b] == kStatic ? 0.0f : -9.0f);
                if (grouping[b] != kStatic) pair.setBand(b, kFieldStereo, float(grouping[b]));
            }
            for (int n : {96, 17, 96}) {
                std::vector<float> l, r;
                loudNoise(rng, n, l, r);
                ASSERT_TRUE(pair.process(l, r)) << "round " << round << " grouping " << (&grouping - groupings);
            }
        }
}

// Detector designs and times that move with no new settings: the plain path designs the detectors itself
// while it runs, and a restart at a new rate designs them again; the lanes must take those designs and
// times, not the ones they held before.
TEST_P(FastPath, DetectorsFollowDesignsMadeOutsideTheirSettings) {
    if (GetParam() == Path::Scalar) GTEST_SKIP() << "the plain path is the one that changes them";
    std::mt19937 rng(31u);
    Pair pair;
    for (int b = 0; b < kNumBands; ++b) {
        pair.setBand(b, kFieldOn, 1.0f);
        pair.setBand(b, kFieldShape, float(kBell));
        pair.setBand(b, kFieldFreq, 100.0f * float(b + 1));
        pair.setBand(b, kFieldDynRange, -12.0f);
        pair.setBand(b, kFieldThreshold, -30.0f);
    }
    pair.start(44100.0f, 64);
    std::vector<float> l, r;
    for (int step = 0; step < 4; ++step) {
        orvane::simd::forcePath(int(step == 1 ? Path::Scalar : GetParam()));
        if (step == 3) pair.start(96000.0f, 64);
        if (step == 1)
            for (int b = 0; b < kNumBands; b += 2) {
                pair.setBand(b, kFieldFreq, 3000.0f + 500.0f * float(b));
                pair.setBand(b, kFieldAttack, 40.0f);
            }
        for (int block = 0; block < 3; ++block) {
            loudNoise(rng, 64, l, r);
            ASSERT_TRUE(pair.process(l, r)) << "step " << step << " block " << block;
        }
    }
}

#if defined(ORVANE_SSE2) && !(defined(ORVANE_AVX2) && defined(ORVANE_AVX512))
#error "every x86-64 build carries the AVX2 and AVX-512 kernels"
#endif

#if defined(ORVANE_AVX2) && !defined(__APPLE__)
// The plug-in asks cpuid and XCR0 itself; the compiler's runtime (absent from some toolchains, present
// here, and which checks the register states the operating system saves as well) must come to the same
// answers on the processor the tests run on.
TEST(PathDetection, AgreesWithTheCompilersRuntime) {
    __builtin_cpu_init();
    EXPECT_EQ(orvane::simd::hasAvx2(), __builtin_cpu_supports("avx2") != 0);
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    EXPECT_EQ(orvane::simd::hasAvx512(), avx512);
    const char* best = avx512 ? "AVX512" : __builtin_cpu_supports("avx2") ? "AVX2" : "SSE2";
    EXPECT_STREQ(orvane::simd::pathLabel(orvane::simd::detectedPath()), best);
}
#endif

// The path the plug-in picks by itself, where the test run names the one this processor must get
// (ORVANE_EXPECTED_PATH: the ARM runs under emulated processors with and without NEON).
TEST(PathDetection, PicksThePathTheProcessorHas) {
    const char* expected = std::getenv("ORVANE_EXPECTED_PATH");
    if (!expected) GTEST_SKIP() << "ORVANE_EXPECTED_PATH not set";
    EXPECT_STREQ(orvane::simd::pathLabel(orvane::simd::activePath()), expected);
}

// A value stored by any road, here a loaded chunk, is heard from the next block on: the signal path reads
// again only what was stored since the last block.
TEST_P(FastPath, LoadedStateIsHeardFromTheNextBlock) {
    Pair pair;
    for (int b = 0; b < kNumBands; ++b) {
        pair.setBand(b, kFieldOn, 1.0f);
        pair.setBand(b, kFieldFreq, 80.0f * float(b + 1));
        pair.setBand(b, kFieldGain, 6.0f);
    }
    pair.start(48000.0f, 64);
    const std::vector<uint8_t> chunk = pair.saveChunk();
    ASSERT_FALSE(chunk.empty());
    Material material(5u);
    std::vector<float> l, r;
    for (int b = 0; b < kNumBands; b += 2) pair.setBand(b, kFieldGain, -9.0f);
    pair.set(kOutputParam, -3.0f);
    for (int block = 0; block < 6; ++block) {
        if (block == 3) {
            ASSERT_EQ(pair.loadChunk(chunk), 1);
        }
        material.block(64, l, r);
        ASSERT_TRUE(pair.process(l, r)) << "block " << block;
    }
}

// One instance whose path changes between blocks, as the tests force it, through blocks too short for the
// wavefront, blocks that run the left/right and mid/side passes apart and blocks that fuse them: the forced
// path's engine runs from the next block on, and the filter memory pending in the grid that ran last must
// come through every change of grid, lane width and runner.
TEST(FastPathSwitches, PathChangesBetweenBlocksKeepTheFilterMemory) {
    struct Unforce {
        ~Unforce() { orvane::simd::forcePath(-1); }
    } unforce;
    std::vector<Path> paths;
    for (Path path : orvane::simd::kPaths)
        if (orvane::simd::runs(path)) paths.push_back(path);
    const int placements[kNumBands] = {kStereo, kMid, kLeft, kSide, kStereo, kRight, kMid, kStereo};
    Pair pair;
    for (int b = 0; b < kNumBands; ++b) {
        pair.setBand(b, kFieldOn, 1.0f);
        pair.setBand(b, kFieldFreq, 50.0f * float(b + 1) * float(b + 1));
        pair.setBand(b, kFieldGain, b % 2 ? -7.0f : 9.0f);
        pair.setBand(b, kFieldStereo, float(placements[b]));
    }
    pair.start(48000.0f, 256);
    Material material(77u);
    std::vector<float> l, r;
    for (int block = 0; block < 300; ++block) {
        const Path path = paths[material.next() % paths.size()];
        orvane::simd::forcePath(int(path));
        const int n = material.unit() < 0.8f ? 1 + int(material.next() % 16) : 256;
        material.block(n, l, r);
        ASSERT_TRUE(pair.process(l, r)) << "block " << block << " on " << orvane::simd::pathLabel(path);
        ASSERT_EQ(pair.eq().runningPath(), path) << "block " << block;
    }
}

// Everything the signal path keeps lives in the instance, whose size the scratch buffer aside stays small.
TEST(FastPathFootprint, InstanceStaysBelow100KiB) { EXPECT_LT(sizeof(OrvaneEq), 100u * 1024u); }

INSTANTIATE_TEST_SUITE_P(Paths, FastPath, ::testing::ValuesIn(orvane::simd::kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return orvane::simd::pathLabel(info.param);
                         });

}  // namespace
