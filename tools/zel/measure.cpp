// The magnitude response of a plug-in, measured from impulses and tabulated.
#include "measure.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio.h"
#include "stream.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

constexpr int kImpulseFrames = 65536;
// The probe on top of a holding tone, relative to the tone: small enough to leave the plug-in's
// dynamics where the tone holds them, large enough to stand well above the rounding of the tone.
constexpr double kProbeRelative = 0.05;

// FFTW plans and buffers, released on every way out.
struct Fft {
    explicit Fft(int n) : size(n) {
        in = fftw_alloc_real(static_cast<size_t>(n));
        out = fftw_alloc_complex(static_cast<size_t>(n) / 2 + 1);
        if (!in || !out) throw Error("out of memory for the FFT");
        plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        if (!plan) throw Error("cannot plan the FFT");
    }
    ~Fft() {
        if (plan) fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
    int size;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
};

// dB at every bin of the spectrum of one channel of an impulse response, starting at frame start.
std::vector<double> spectrumDb(Fft& fft, const Audio& out, int channel, int64_t start, double scale,
                               const Audio* minus = nullptr) {
    for (int i = 0; i < kImpulseFrames; ++i) {
        const auto at = static_cast<size_t>((start + i) * out.channels + channel);
        const double v = out.samples[at] - (minus ? minus->samples[at] : 0.0f);
        fft.in[i] = v / scale;
    }
    fftw_execute(fft.plan);
    std::vector<double> bins(static_cast<size_t>(kImpulseFrames / 2 + 1));
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = 20.0 * std::log10(std::max(1e-15, std::hypot(fft.out[k][0], fft.out[k][1])));
    return bins;
}

double interpolate(const std::vector<double>& bins, double binHz, double hz) {
    if (bins.size() < 2 || !(hz >= 0.0)) return std::nan("");
    const double pos = hz / binHz;
    const size_t k = std::min(static_cast<size_t>(pos), bins.size() - 2);
    const double t = std::min(1.0, pos - static_cast<double>(k));
    return bins[k] * (1.0 - t) + bins[k + 1] * t;
}

std::vector<double> levelsAt(const std::vector<double>& bins, double binHz, const std::vector<double>& frequencies) {
    std::vector<double> levels;
    levels.reserve(frequencies.size());
    for (double hz : frequencies) levels.push_back(interpolate(bins, binHz, hz));
    return levels;
}

Audio silenceFor(const Host& host, int64_t frames) {
    Audio a;
    a.sampleRate = static_cast<int>(host.sampleRate());
    a.channels = std::max(1, host.numInputs());
    a.samples.assign(static_cast<size_t>(frames) * static_cast<size_t>(a.channels), 0.0f);
    return a;
}

void addTones(Audio& a, const std::vector<double>& toneHz, double amplitude) {
    for (int64_t i = 0; i < a.frames(); ++i) {
        double v = 0.0;
        for (double hz : toneHz) v += std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / a.sampleRate);
        for (int c = 0; c < a.channels; ++c)
            a.samples[static_cast<size_t>(i * a.channels + c)] += static_cast<float>(amplitude * v);
    }
}

// The plug-in from a fresh start, as a host that switches it off and on again would have it.
Audio freshRun(Host& host, const Audio& input) {
    const double rate = host.sampleRate();
    const int block = host.blockSize();
    host.stop();
    host.start(rate, block);
    return processAudio(host, input);
}

}  // namespace

Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput, int points) {
    const double rate = host.sampleRate();
    const auto settle = static_cast<int64_t>(std::max(0.0, settleSeconds) * rate);
    Audio input = silenceFor(host, settle + kImpulseFrames);
    for (int c = 0; c < input.channels; ++c)
        if (onlyInput < 0 || c == onlyInput)
            input.samples[static_cast<size_t>(settle * input.channels + c)] = static_cast<float>(impulseLevel);
    const Audio out = processAudio(host, input);

    Response r;
    r.sampleRate = rate;
    const double top = std::min(kResponseHighHz, rate * 0.4999);
    for (int i = 0; i < points; ++i)
        r.frequencies.push_back(kResponseLowHz * std::pow(top / kResponseLowHz, static_cast<double>(i) / (points - 1)));
    r.binHz = rate / kImpulseFrames;
    Fft fft(kImpulseFrames);
    for (int c = 0; c < out.channels; ++c) {
        r.bins.push_back(spectrumDb(fft, out, c, settle, impulseLevel));
        r.levels.push_back(levelsAt(r.bins.back(), r.binHz, r.frequencies));
    }
    return r;
}

Curves measureHeld(Host& host, const Response& rest, const std::vector<double>& toneHz, double amplitude,
                   double settleSeconds) {
    const auto settle = static_cast<int64_t>(std::max(0.0, settleSeconds) * host.sampleRate());
    Audio held = silenceFor(host, settle + kImpulseFrames);
    addTones(held, toneHz, amplitude);
    Audio probed = held;
    const double probe = amplitude * kProbeRelative;
    for (int c = 0; c < probed.channels; ++c)
        probed.samples[static_cast<size_t>(settle * probed.channels + c)] += float(probe);
    const Audio without = freshRun(host, held);
    const Audio with = freshRun(host, probed);
    Curves curves;
    Fft fft(kImpulseFrames);
    for (int c = 0; c < with.channels; ++c)
        curves.levels.push_back(
            levelsAt(spectrumDb(fft, with, c, settle, probe, &without), rest.binHz, rest.frequencies));
    return curves;
}

double levelAt(const Response& r, size_t channel, double hz) {
    if (channel >= r.bins.size()) return std::nan("");
    return interpolate(r.bins[channel], r.binHz, hz);
}

std::string responseCsv(const Response& r) {
    std::string out = "frequency_hz";
    for (size_t c = 0; c < r.levels.size(); ++c) out += ",out" + std::to_string(c + 1) + "_db";
    for (const auto& d : r.dynamic)
        for (size_t c = 0; c < d.levels.size(); ++c) out += ",out" + std::to_string(c + 1) + "_" + d.column + "_db";
    out += "\n";
    for (size_t i = 0; i < r.frequencies.size(); ++i) {
        appendFixed(out, r.frequencies[i], 2);
        for (const auto& ch : r.levels) {
            out += ",";
            appendFixed(out, ch[i], 3);
        }
        for (const auto& d : r.dynamic)
            for (const auto& ch : d.levels) {
                out += ",";
                appendFixed(out, ch[i], 3);
            }
        out += "\n";
    }
    return out;
}

}  // namespace zel::tool
