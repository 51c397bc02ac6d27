// Test signals: one generator per kind, all of them deterministic.
#include "signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zel::tool {

namespace {

// A small fixed generator, so that the same options always give the same file.
struct Noise {
    uint32_t state;
    // One xorshift step, then the 32-bit state scaled to -1..1, so that 2147483648 gives 0.0. A
    // state of 0 would stay 0, so the starting state must be nonzero.
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }
};

// The integral of a frequency that rises exponentially from f0 at t = 0 to f1 at t = seconds,
// times 2 pi. The sine is taken of this accumulated phase because the frequency changes all the
// time. f0 and f1 must be positive and differ, as k is a divisor.
double sweepPhase(double t, double seconds, double f0, double f1) {
    const double k = std::log(f1 / f0);
    return 2.0 * std::numbers::pi * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0);
}

// The block being generated: frames [first, first + count) of the whole signal.
struct Context {
    const SignalSettings& request;
    double peak;
    double topHz;  // sweeps end here, safely below the Nyquist frequency
    Noise& noise;
    float* out;
    int64_t first;
    int64_t count;

    int64_t begin() const { return first; }
    int64_t end() const { return first + count; }
    // i counts from the start of the whole signal, so a frame gets the same time whichever block
    // holds it.
    double time(int64_t i) const { return static_cast<double>(i) / request.sampleRate; }
    void set(int64_t i, int c, double v) {
        // With first = 512 and two channels, channel 1 of frame 513 lands at out[3].
        out[static_cast<size_t>((i - first) * request.channels + c)] = static_cast<float>(v);
    }
    void setAll(int64_t i, double v) {
        for (int c = 0; c < request.channels; ++c) set(i, c, v);
    }
};

void fillSine(Context& x) {
    for (int64_t i = x.begin(); i < x.end(); ++i)
        x.setAll(i, x.peak * std::sin(2.0 * std::numbers::pi * x.request.frequency * x.time(i)));
}

void fillSweep(Context& x) {
    for (int64_t i = x.begin(); i < x.end(); ++i)
        x.setAll(i, x.peak * std::sin(sweepPhase(x.time(i), x.request.seconds, 20.0, x.topHz)));
}

void fillImpulse(Context& x) {
    // Only a block that starts the signal holds frame 0. A call for no frames must not write, and
    // leaves the impulse to the next call.
    if (x.begin() == 0 && x.count > 0) x.setAll(0, x.peak);
}

void fillNoise(Context& x) {
    for (int64_t i = x.begin(); i < x.end(); ++i)
        for (int c = 0; c < x.request.channels; ++c) x.set(i, c, x.peak * x.noise.next());
}

void fillSilence(Context&) {}

// A third noise, then a logarithmic sweep over the rest, faded in and out to avoid clicks.
void fillDemo(Context& x) {
    const double seconds = x.request.seconds, split = seconds / 3.0;
    for (int64_t i = x.begin(); i < x.end(); ++i) {
        const double t = x.time(i);
        // Ramps of 10 ms at the start, at the end and on both sides of the split: for 6 seconds
        // the split is at 2, and t = 1.995 gives a fade of 0.5.
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01, std::fabs(t - split) / 0.01});
        if (t < split) {
            for (int c = 0; c < x.request.channels; ++c)
                x.set(i, c, static_cast<float>(x.peak * 0.5 * fade * x.noise.next()));
            continue;
        }
        x.setAll(i,
                 static_cast<float>(x.peak * (std::sin(sweepPhase(t - split, seconds - split, 20.0, x.topHz)) * fade)));
    }
}

struct Kind {
    const char* name;
    void (*fill)(Context&);
};
constexpr Kind kKinds[] = {{"sine", fillSine},       {"noise", fillNoise},     {"sweep", fillSweep},
                           {"impulse", fillImpulse}, {"silence", fillSilence}, {"demo", fillDemo}};

}  // namespace

// A level of -12 dB gives a peak of about 0.251, and 6 seconds at 48000 Hz give 288000 frames. At
// 44100 Hz sweeps end at 19845 Hz instead of 20000. The + 1 gives seed 0 a nonzero noise state.
SignalGenerator::SignalGenerator(const SignalSettings& request)
    : request_(request), frames_(std::llround(request.seconds * request.sampleRate)),
      peak_(std::pow(10.0, request.levelDb / 20.0)), topHz_(std::min(20000.0, request.sampleRate * 0.45)),
      noise_(request.seed * 2654435761u + 1u) {
    const auto kind =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return request.kind == k.name; });
    if (kind == std::end(kKinds))
        throw Error("unknown signal '" + request.kind + "' (sine, noise, sweep, impulse, silence, demo)");
    kind_ = static_cast<int>(kind - std::begin(kKinds));
}

int64_t SignalGenerator::generate(float* interleaved, int64_t frames) {
    const int64_t n = std::clamp<int64_t>(frames_ - done_, 0, frames);
    // Impulse and silence write one frame or none, so the block has to be zero beforehand.
    std::fill_n(interleaved, n * request_.channels, 0.0f);
    Noise noise{noise_};
    Context x{request_, peak_, topHz_, noise, interleaved, done_, n};
    kKinds[kind_].fill(x);
    // Carrying the noise state and the position over to the next call keeps the samples
    // independent of the block size.
    noise_ = noise.state;
    done_ += n;
    return n;
}

Audio generateSignal(const SignalSettings& request) {
    SignalGenerator generator(request);
    Audio a;
    a.sampleRate = request.sampleRate;
    a.channels = request.channels;
    a.samples.resize(static_cast<size_t>(generator.frames() * request.channels));
    generator.generate(a.samples.data(), generator.frames());
    return a;
}

}  // namespace zel::tool
