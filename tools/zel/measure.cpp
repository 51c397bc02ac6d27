// The magnitude response of a plug-in, measured from impulses and tabulated.
#include "measure.h"

#include <fftw3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "audio.h"
#include "stream.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

constexpr int kImpulseFrames = 65536;
// The faint sines that find a held band's gain where its own tone does not show it, relative to the
// tone: far enough below it to leave the detectors where the tone holds them.
constexpr double kProbeRelative = 0.01;
// A held measurement lasts this many periods of its lowest frequency at least, settling first for a
// third of that: a band's detector and gain hold still by then, and a window of that many periods keeps
// the sines apart.
constexpr double kHeldPeriods = 64.0;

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

// One frame of a view of a signal: a channel (views below outputs, wrapping around the channels it
// has), the mid (view outputs) or the side (view outputs + 1) of its first two channels.
double viewSample(const Audio& a, size_t view, size_t outputs, int64_t frame) {
    const auto at = [&](size_t c) { return double(a.samples[static_cast<size_t>(frame) * size_t(a.channels) + c]); };
    if (view < outputs) return at(view % static_cast<size_t>(a.channels));
    if (a.channels < 2) return view == outputs ? at(0) : 0.0;
    return view == outputs ? (at(0) + at(1)) * 0.5 : (at(0) - at(1)) * 0.5;
}

// dB at every bin of the spectrum of one view of an impulse response, starting at frame start.
std::vector<double> spectrumDb(Fft& fft, const Audio& out, size_t view, int64_t start, double scale) {
    for (int i = 0; i < kImpulseFrames; ++i)
        fft.in[i] = viewSample(out, view, static_cast<size_t>(out.channels), start + i) / scale;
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

// An impulse after settle frames of silence: on every input, or on onlyInput alone; the second input
// takes it times secondSign.
Audio impulseInput(const Host& host, int64_t settle, double level, int onlyInput, double secondSign) {
    Audio input = silenceFor(host, settle + kImpulseFrames);
    for (int c = 0; c < input.channels; ++c)
        if (onlyInput < 0 || c == onlyInput)
            input.samples[static_cast<size_t>(settle * input.channels + c)] =
                static_cast<float>(c == 1 ? level * secondSign : level);
    return input;
}

void addSines(Audio& a, const std::vector<Sine>& sines, double amplitude) {
    for (int64_t i = 0; i < a.frames(); ++i) {
        double common = 0.0, side = 0.0;
        for (const Sine& s : sines)
            (s.side ? side : common) += std::sin(2.0 * std::numbers::pi * s.hz * static_cast<double>(i) / a.sampleRate);
        for (int c = 0; c < a.channels; ++c)
            a.samples[static_cast<size_t>(i * a.channels + c)] +=
                static_cast<float>(amplitude * (c == 1 ? common - side : common + side));
    }
}

// The amplitude of the sine at hz in one view, over a Hann window of frames from start.
double sineAmplitude(const Audio& a, size_t view, size_t outputs, double hz, int64_t start, int64_t frames) {
    double re = 0.0, im = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / double(frames));
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(start + i) / a.sampleRate;
        const double v = w * viewSample(a, view, outputs, start + i);
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
    }
    return 4.0 * std::hypot(re, im) / static_cast<double>(frames);
}

// The plug-in from a fresh start, as a host that switches it off and on again would have it.
Audio freshRun(Host& host, const Audio& input) {
    const double rate = host.sampleRate();
    const int block = host.blockSize();
    host.stop();
    host.start(rate, block);
    return processAudio(host, input);
}

bool sameView(const Response& r, size_t a, size_t b) {
    if (!sameLevels(r.levels[a], r.levels[b])) return false;
    return std::all_of(r.dynamic.begin(), r.dynamic.end(),
                       [&](const Curves& d) { return sameLevels(d.levels[a], d.levels[b]); });
}

void dropView(Response& r, size_t view) {
    const auto at = [view](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(view)); };
    at(r.views);
    at(r.levels);
    at(r.bins);
    for (auto& d : r.dynamic) at(d.levels);
}

}  // namespace

Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput, int points) {
    const double rate = host.sampleRate();
    const auto settle = static_cast<int64_t>(std::max(0.0, settleSeconds) * rate);
    const Audio out = processAudio(host, impulseInput(host, settle, impulseLevel, onlyInput, 1.0));

    Response r;
    r.sampleRate = rate;
    const double top = std::min(kResponseHighHz, rate * 0.4999);
    for (int i = 0; i < points; ++i)
        r.frequencies.push_back(kResponseLowHz * std::pow(top / kResponseLowHz, static_cast<double>(i) / (points - 1)));
    r.binHz = rate / kImpulseFrames;
    Fft fft(kImpulseFrames);
    const auto addView = [&](std::string name, const Audio& from, size_t view) {
        r.views.push_back(std::move(name));
        r.bins.push_back(spectrumDb(fft, from, view, settle, impulseLevel));
        r.levels.push_back(levelsAt(r.bins.back(), r.binHz, r.frequencies));
    };
    const auto outputs = static_cast<size_t>(out.channels);
    for (size_t c = 0; c < outputs; ++c) addView("out " + std::to_string(c + 1), out, c);
    if (onlyInput < 0 && host.numInputs() >= 2 && outputs >= 2) {
        addView("mid", out, outputs);
        addView("side", processAudio(host, impulseInput(host, settle, impulseLevel, onlyInput, -1.0)), outputs + 1);
    }
    return r;
}

bool sameLevels(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 0.01 && !(std::isinf(a[i]) && a[i] == b[i])) return false;
    return a.size() == b.size();
}

void keepViewsThatShow(Response& r) {
    const auto mid = static_cast<size_t>(std::find(r.views.begin(), r.views.end(), "mid") - r.views.begin());
    if (mid + 1 >= r.views.size() || mid < 2) return;
    if (sameView(r, mid, mid + 1)) {
        dropView(r, mid + 1);
        dropView(r, mid);
    } else if (sameView(r, 0, mid) && sameView(r, 1, mid)) {
        dropView(r, 1);
        dropView(r, 0);
    }
}

std::vector<std::vector<size_t>> groupAlikeViews(const Response& r) {
    std::vector<std::vector<size_t>> groups;
    for (size_t v = 0; v < r.views.size(); ++v) {
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const std::vector<size_t>& g) { return sameView(r, g.front(), v); });
        if (same != groups.end())
            same->push_back(v);
        else
            groups.push_back({v});
    }
    return groups;
}

std::string viewsLabel(const Response& r, const std::vector<size_t>& group) {
    std::string label;
    bool afterOutput = false;
    for (const size_t view : group) {
        const std::string& name = r.views[view];
        const bool output = name.compare(0, 4, "out ") == 0;
        if (!label.empty()) label += ", ";
        if (output && afterOutput) {
            label += name.substr(4);
        } else {
            label += static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            label += name.substr(1);
        }
        afterOutput = output;
    }
    return label;
}

void measureToneGains(Host& host, const std::vector<Sine>& tones, double amplitude, const std::vector<Sine>& probes,
                      double settleSeconds, std::vector<ToneGain>& gains) {
    double lowest = kResponseHighHz;
    for (const auto* list : {&tones, &probes})
        for (const Sine& s : *list) lowest = std::min(lowest, s.hz);
    const double rate = host.sampleRate();
    const auto window = std::max<int64_t>(kImpulseFrames, static_cast<int64_t>(kHeldPeriods / lowest * rate));
    const auto settle = std::max(static_cast<int64_t>(std::max(0.0, settleSeconds) * rate), window / 3);
    Audio input = silenceFor(host, settle + window);
    addSines(input, tones, amplitude);
    addSines(input, probes, amplitude * kProbeRelative);
    const Audio out = freshRun(host, input);
    const auto outputs = static_cast<size_t>(out.channels);
    for (auto& g : gains) {
        const double in = sineAmplitude(input, g.view, outputs, g.hz, settle, window);
        const double through = sineAmplitude(out, g.view, outputs, g.hz, settle, window);
        g.db = in > amplitude * kProbeRelative * 0.1 ? 20.0 * std::log10(std::max(through, 1e-15) / in) : std::nan("");
    }
}

double levelAt(const Response& r, size_t view, double hz) {
    if (view >= r.bins.size()) return std::nan("");
    return interpolate(r.bins[view], r.binHz, hz);
}

std::string responseCsv(const Response& r) {
    std::string out = "frequency_hz";
    std::vector<std::string> stems;  // "out1", "mid"
    for (const auto& v : r.views) {
        stems.push_back(v);
        stems.back().erase(std::remove(stems.back().begin(), stems.back().end(), ' '), stems.back().end());
    }
    for (const auto& stem : stems) out += "," + stem + "_db";
    for (const auto& d : r.dynamic)
        for (const auto& stem : stems) out += "," + stem + "_" + d.column + "_db";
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
