// The chain probe: one filter section's exact recurrence, scalar, over 2^26 samples, in ns per sample. Each
// sample waits on the one before through y and s1 (a multiplication and three additions), so this is the
// least any path can take per frame and pass while it keeps the plain order of operations; the plug-in's
// figures are read against it. Compiled with -O2 (see CMakeLists.txt) and -ffp-contract=off like the rest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kProbeSamples = 1 << 26;
constexpr int kInputSamples = 4096;  // read over and over; stays in the first-level cache

struct Section {
    float b0, b1, b2, a1, a2;
};

// A +5 dB bell at 1 kHz, Q 1.2, 48 kHz: stable, so the recurrence runs on ordinary numbers throughout.
Section probeSection() {
    const double w = 2.0 * M_PI * 1000.0 / 48000.0, A = std::pow(10.0, 5.0 / 40.0);
    const double alpha = std::sin(w) / (2.0 * 1.2), a0 = 1.0 + alpha / A;
    return {float((1.0 + alpha * A) / a0), float(-2.0 * std::cos(w) / a0), float((1.0 - alpha * A) / a0),
            float(-2.0 * std::cos(w) / a0), float((1.0 - alpha / A) / a0)};
}

// Every output is stored, and the memory comes back to the caller, so nothing of the loop can be left out;
// each sample's y needs the s1 of the one before, so no two samples can share a vector register.
[[gnu::noinline]] float runChain(const Section& c, const float* x, float* out, int samples) {
    const float b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;  // in registers, whatever out aliases
    float s1 = 0.0f, s2 = 0.0f;
    for (int k = 0; k < samples; ++k) {
        const int i = k & (kInputSamples - 1);
        const float in = x[i];
        float y = b0 * in + s1;
        s1 = (b1 * in - a1 * y) + s2;
        s2 = b2 * in - a2 * y;
        out[i] = y;
    }
    return s1 + s2;
}

void chainProbe(benchmark::State& state) {
    const Section section = probeSection();
    std::vector<float> x(kInputSamples), out(kInputSamples);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    for (float& v : x) v = u(rng);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runChain(section, x.data(), out.data(), kProbeSamples));
        benchmark::ClobberMemory();
    }
    state.counters["sample"] = benchmark::Counter(double(kProbeSamples), benchmark::Counter::kIsIterationInvariantRate |
                                                                             benchmark::Counter::kInvert);
}

BENCHMARK(chainProbe)->Unit(benchmark::kMillisecond);

}  // namespace
