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

Audio generateSignal(const SignalSettings& request) {
    static constexpr const char* kKinds[] = {"sine", "noise", "sweep", "impulse", "silence", "demo"};
    bool known = false;
    for (const char* k : kKinds) known = known || request.kind == k;
    if (!known) throw Error("unknown signal '" + request.kind + "' (sine, noise, sweep, impulse, silence, demo)");

    Audio a;
    a.sampleRate = request.sampleRate;
    a.channels = request.channels;
    const auto frames = static_cast<int64_t>(std::llround(request.seconds * request.sampleRate));
    a.samples.assign(static_cast<size_t>(frames * request.channels), 0.0f);
    const double peak = std::pow(10.0, request.levelDb / 20.0);
    const double rate = request.sampleRate;
    const double nyquistSafe = std::min(20000.0, rate * 0.45);
    Noise noise{request.seed * 2654435761u + 1u};

    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        bool perChannelNoise = false;
        if (request.kind == "sine") {
            v = std::sin(2.0 * std::numbers::pi * request.frequency * t);
        } else if (request.kind == "sweep") {
            v = std::sin(sweepPhase(t, request.seconds, 20.0, nyquistSafe));
        } else if (request.kind == "impulse") {
            v = i == 0 ? 1.0 : 0.0;
        } else if (request.kind == "noise") {
            perChannelNoise = true;
        } else if (request.kind == "demo") {
            // A third noise, then a logarithmic sweep over the rest, faded in and out to avoid clicks.
            const double split = request.seconds / 3.0;
            if (t < split)
                perChannelNoise = true;
            else
                v = std::sin(sweepPhase(t - split, request.seconds - split, 20.0, nyquistSafe));
            const double fade = std::min({1.0, t / 0.01, (request.seconds - t) / 0.01, std::fabs(t - split) / 0.01});
            v *= fade;
            if (perChannelNoise) {
                for (int c = 0; c < request.channels; ++c)
                    a.samples[static_cast<size_t>(i * request.channels + c)] =
                        static_cast<float>(peak * 0.5 * fade * noise.next());
                continue;
            }
        }
        for (int c = 0; c < request.channels; ++c)
            a.samples[static_cast<size_t>(i * request.channels + c)] =
                static_cast<float>(peak * (perChannelNoise ? noise.next() : v));
    }
    return a;
}

}  // namespace zel::tool
