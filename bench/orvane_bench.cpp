// ns per stereo frame of the equaliser at 48 kHz: the plug-in driven through its effect record as a host drives
// it, and the tests' plain reference of the same signal path, for the same settings and the same noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "support/reference_eq.h"

namespace {

using namespace orvane;

constexpr double kRate = 48000.0;
constexpr int kNoiseFrames = 48000;

// Plain values of all parameters, starting from the defaults.
struct Program {
    std::vector<float> plain;

    Program() {
        const OrvaneEq eq;
        for (const zel::Param& p : eq.params) plain.push_back(p.defaultValue);
    }
    float& at(int band, int field) { return plain[size_t(paramIndex(band, field))]; }

    void band(int b, int shape, float hz, float gainDb, float q, int placement = kStereo, int slope = kSlope12) {
        at(b, kFieldOn) = 1.0f;
        at(b, kFieldShape) = float(shape);
        at(b, kFieldFreq) = hz;
        at(b, kFieldGain) = gainDb;
        at(b, kFieldQ) = q;
        at(b, kFieldStereo) = float(placement);
        at(b, kFieldSlope) = float(slope);
        at(b, kFieldDynRange) = 0.0f;
    }
};

constexpr float kBellHz[kNumBands] = {60, 150, 400, 900, 2000, 4500, 9000, 14000};

Program staticBells() {
    Program p;
    for (int b = 0; b < kNumBands; ++b) p.band(b, kBell, kBellHz[b], b % 2 ? -4.0f : 5.0f, 1.2f);
    return p;
}

// Every band held above its threshold by the noise, so the detectors run and the gains stay engaged.
Program dynamicBells() {
    Program p = staticBells();
    for (int b = 0; b < kNumBands; ++b) {
        p.at(b, kFieldDynRange) = -6.0f;
        p.at(b, kFieldThreshold) = -50.0f;
        p.at(b, kFieldAttack) = 5.0f;
        p.at(b, kFieldRelease) = 120.0f;
    }
    return p;
}

Program mixedBands() {
    Program p;
    p.band(0, kLowCut, 30, 0, 0.71f, kStereo, kSlope48);
    p.band(1, kLowShelf, 120, 3, 0.8f, kMid);
    p.band(2, kBell, 350, -3, 2.0f, kSide);
    p.band(3, kTilt, 1000, 2, 1.0f, kStereo);
    p.band(4, kBell, 2500, 4, 1.5f, kLeft);
    p.band(5, kBell, 3000, -2, 1.5f, kRight);
    p.band(6, kHighShelf, 9000, -3, 0.7f, kSide);
    p.band(7, kHighCut, 18000, 0, 0.71f, kStereo, kSlope48);
    return p;
}

enum Scenario { kDefaults, kStaticBells, kDynamicBells, kMixed, kAutomation };

Program programOf(Scenario s) {
    switch (s) {
    case kStaticBells: return staticBells();
    case kDynamicBells: return dynamicBells();
    case kMixed: return mixedBands();
    case kAutomation: return staticBells();
    default: return Program();
    }
}

// Moves every band's frequency a little in block k, so every band is redesigned in every block.
constexpr int kAutomationSteps = 16;
float automatedHz(int band, int64_t block) { return kBellHz[band] * (1.0f + 0.01f * float(block % kAutomationSteps)); }

// The automated frequencies as a host sends them, normalised: a host moves normalised values, so the
// conversion from Hz is made before the timed loop, not inside it.
struct AutomationCurve {
    float normalised[kAutomationSteps][kNumBands];

    explicit AutomationCurve(const OrvaneEq& eq) {
        for (int k = 0; k < kAutomationSteps; ++k)
            for (int b = 0; b < kNumBands; ++b)
                normalised[k][b] = eq.params[size_t(paramIndex(b, kFieldFreq))].toNormalised(automatedHz(b, k));
    }
    float at(int band, int64_t block) const { return normalised[block % kAutomationSteps][band]; }
};

struct Noise {
    std::vector<float> channels[2];
    Noise() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-0.5f, 0.5f);
        for (int k = 0; k < kNoiseFrames; ++k) {
            const float l = u(rng);
            channels[0].push_back(l);
            channels[1].push_back(0.5f * l + u(rng));
        }
    }
};

const std::vector<float>& noise(int channel) {
    static const Noise n;
    return n.channels[channel];
}

void reportPerFrame(benchmark::State& state, int block) {
    state.counters["frame"] =
        benchmark::Counter(double(block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plug-in behind its effect record: the processing wrapper, the parameter snapshot and the signal path.
void pluginPath(benchmark::State& state, Scenario scenario) {
    const int block = int(state.range(0));
    const int path = int(state.range(1));
    if (!orvane::simd::runs(static_cast<orvane::simd::Path>(path))) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    orvane::simd::forcePath(path);
    Program program = programOf(scenario);
    zel::vst2::AEffect* fx = zel::detail::createEffect<OrvaneEq>(nullptr);
    auto& eq = *static_cast<OrvaneEq*>(fx->object);
    auto set = [&](int index, float plain) {
        fx->setParameter(fx, index, eq.params[size_t(index)].toNormalised(plain));
    };
    for (int i = 0; i < kNumParams; ++i) set(i, program.plain[size_t(i)]);
    fx->dispatcher(fx, zel::vst2::effSetSampleRate, 0, 0, nullptr, float(kRate));
    fx->dispatcher(fx, zel::vst2::effSetBlockSize, 0, block, nullptr, 0.0f);
    fx->dispatcher(fx, zel::vst2::effMainsChanged, 0, 1, nullptr, 0.0f);

    const AutomationCurve curve(eq);
    std::vector<float> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
    int offset = 0;
    int64_t count = 0;
    for (auto _ : state) {
        if (scenario == kAutomation)
            for (int b = 0; b < kNumBands; ++b) {
                const int index = paramIndex(b, kFieldFreq);
                fx->setParameter(fx, index, curve.at(b, count));
            }
        float* ins[2] = {const_cast<float*>(noise(0).data()) + offset, const_cast<float*>(noise(1).data()) + offset};
        float* outs[2] = {outL.data(), outR.data()};
        fx->processReplacing(fx, ins, outs, block);
        benchmark::DoNotOptimize(outL.data());
        offset = offset + 2 * block > kNoiseFrames ? 0 : offset + block;
        ++count;
    }
    fx->dispatcher(fx, zel::vst2::effClose, 0, 0, nullptr, 0.0f);
    orvane::simd::forcePath(-1);
    reportPerFrame(state, block);
}

// The reference model with the same plain values, under the same flushed subnormals as the processing wrapper sets.
void referencePath(benchmark::State& state, Scenario scenario) {
    const int block = int(state.range(0));
    Program program = programOf(scenario);
    reference::ReferenceEq model;
    model.prepare(kRate, block, program.plain[0]);
    std::vector<float> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
    int offset = 0;
    int64_t count = 0;
    zel::ScopedFlushDenormals flush;
    for (auto _ : state) {
        if (scenario == kAutomation)
            for (int b = 0; b < kNumBands; ++b) program.at(b, kFieldFreq) = automatedHz(b, count);
        model.process(noise(0).data() + offset, noise(1).data() + offset, outL.data(), outR.data(), block, kRate,
                      program.plain.data());
        benchmark::DoNotOptimize(outL.data());
        offset = offset + 2 * block > kNoiseFrames ? 0 : offset + block;
        ++count;
    }
    reportPerFrame(state, block);
}

// path: 2 AVX2 and 1 SSE2 on x86-64, 3 NEON on 32-bit ARM, 0 scalar everywhere (forced through the plug-in's
// test hook; the plug-in picks the best itself).
const std::vector<int64_t> kPaths = {
#if defined(ORVANE_SSE2)
    int64_t(orvane::simd::Path::Avx512), int64_t(orvane::simd::Path::Avx2), int64_t(orvane::simd::Path::Sse2),
#endif
#if defined(ORVANE_NEON)
    int64_t(orvane::simd::Path::Neon),
#endif
    int64_t(orvane::simd::Path::Scalar)};

#define ORVANE_BENCH(name, scenario)                                                                                   \
    BENCHMARK_CAPTURE(pluginPath, name, scenario)->ArgsProduct({{512, 64, 32}, kPaths})->ArgNames({"block", "path"});  \
    BENCHMARK_CAPTURE(referencePath, name, scenario)->Arg(512)->Arg(64)->Arg(32)->ArgName("block")

ORVANE_BENCH(defaults, kDefaults);
ORVANE_BENCH(static_bells, kStaticBells);
ORVANE_BENCH(dynamic_bells, kDynamicBells);
ORVANE_BENCH(mixed, kMixed);
ORVANE_BENCH(automation, kAutomation);

}  // namespace

BENCHMARK_MAIN();
