#include "signals.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace zel::tool {

namespace {

// A small fixed generator, so that the same options always give the same file.
struct Noise {
    uint32_t state;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }
};

double sweepPhase(double t, double seconds, double f0, double f1) {
    const double k = std::log(f1 / f0);
    return 2.0 * std::numbers::pi * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0);
}

}  // namespace

Audio generateSignal(const SignalSpec& spec) {
    static constexpr const char* kKinds[] = {"sine", "noise", "sweep", "impulse", "silence", "demo"};
    bool known = false;
    for (const char* k : kKinds) known = known || spec.kind == k;
    if (!known) throw Error("unknown signal '" + spec.kind + "' (sine, noise, sweep, impulse, silence, demo)");

    Audio a;
    a.sampleRate = spec.sampleRate;
    a.channels = spec.channels;
    const auto frames = static_cast<int64_t>(std::llround(spec.seconds * spec.sampleRate));
    a.samples.assign(static_cast<size_t>(frames * spec.channels), 0.0f);
    const double peak = std::pow(10.0, spec.levelDb / 20.0);
    const double rate = spec.sampleRate;
    const double nyquistSafe = std::min(20000.0, rate * 0.45);
    Noise noise{spec.seed * 2654435761u + 1u};

    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        bool perChannelNoise = false;
        if (spec.kind == "sine") {
            v = std::sin(2.0 * std::numbers::pi * spec.frequency * t);
        } else if (spec.kind == "sweep") {
            v = std::sin(sweepPhase(t, spec.seconds, 20.0, nyquistSafe));
        } else if (spec.kind == "impulse") {
            v = i == 0 ? 1.0 : 0.0;
        } else if (spec.kind == "noise") {
            perChannelNoise = true;
        } else if (spec.kind == "demo") {
            // A third noise, then a logarithmic sweep over the rest, faded in and out to avoid clicks.
            const double split = spec.seconds / 3.0;
            if (t < split) perChannelNoise = true;
            else v = std::sin(sweepPhase(t - split, spec.seconds - split, 20.0, nyquistSafe));
            const double fade = std::min({1.0, t / 0.01, (spec.seconds - t) / 0.01, std::fabs(t - split) / 0.01});
            v *= fade;
            if (perChannelNoise) {
                for (int c = 0; c < spec.channels; ++c)
                    a.samples[static_cast<size_t>(i * spec.channels + c)] = static_cast<float>(peak * 0.5 * fade * noise.next());
                continue;
            }
        }
        for (int c = 0; c < spec.channels; ++c)
            a.samples[static_cast<size_t>(i * spec.channels + c)] =
                static_cast<float>(peak * (perChannelNoise ? noise.next() : v));
    }
    return a;
}

}  // namespace zel::tool
