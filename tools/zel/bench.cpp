// zel bench: processing cost of plug-ins, side by side.
#include <algorithm>
#include <ctime>
#include <iostream>

#include "audio.h"
#include "commands.h"
#include "host.h"
#include "plugin_path.h"
#include "presets.h"
#include "settings.h"
#include "signals.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

// The parser in addBenchCommand fills this and enforces the ranges; runBench uses the values
// without checking them again. The values set here for seconds, runs, rate and block also appear
// in the help as defaults.
struct BenchOptions {
    std::vector<std::string> plugins, settings;
    std::string preset;
    double seconds = 2.0;
    int runs = 5;
    int rate = 48000;
    int block = 512;
};

// CPU time summed over all threads of the process, so waiting for other processes does not count,
// while work a plug-in spreads over threads counts in full. Only the difference between two calls
// is meaningful.
double cpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string fixed(double v, int decimals) {
    std::string s;
    appendFixed(s, v, decimals);
    return s;
}

// Pads on the left so that numbers line up at their right edge. Text wider than the cell is kept
// whole and pushes the rest of its row along.
std::string cell(std::string s, size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Hands the plug-in pointers straight into planar copies of the signal, so that the time measured is the
// plug-in's and not the host's copying.
double timeProcessing(Host& host, const Audio& signal, int block) {
    const int64_t frames = signal.frames();
    // At least one buffer exists on either side, even for a plug-in that reports no inputs or no
    // outputs.
    std::vector<std::vector<float>> in(static_cast<size_t>(std::max(1, host.numInputs())),
                                       std::vector<float>(static_cast<size_t>(frames)));
    // Inputs beyond the signal's channels start again at the first: with stereo noise, four inputs
    // get channels 0, 1, 0, 1. Input 2 at frame 3 thus reads sample 3 * 2 + 0 = 6.
    for (size_t c = 0; c < in.size(); ++c)
        for (int64_t i = 0; i < frames; ++i)
            in[c][static_cast<size_t>(i)] =
                signal.samples[static_cast<size_t>(i * signal.channels + static_cast<int64_t>(c) % signal.channels)];
    // Room for one block only: each block overwrites the last, as the output is never read.
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(1, host.numOutputs())),
                                        std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> inPtr(in.size()), outPtr;
    for (auto& b : out) outPtr.push_back(b.data());
    // The clock starts after the buffers are allocated and filled, which keeps that work out of
    // the result.
    const double start = cpuSeconds();
    for (int64_t pos = 0; pos < frames; pos += block) {
        // The last block may be shorter: 96000 frames in blocks of 512 make 187 full blocks and
        // one of 256.
        const int n = static_cast<int>(std::min<int64_t>(block, frames - pos));
        for (size_t c = 0; c < in.size(); ++c) inPtr[c] = in[c].data() + pos;
        host.process(inPtr.data(), outPtr.data(), n);
    }
    return cpuSeconds() - start;
}

// The instruction-set path: the plug-in's own word when its description names it, else what the
// processor offers, which is the best a plug-in could choose.
std::string instructionSet(Host& host) {
    const auto* d = host.descriptor();
    if (d && d->contains("instructionSet") && (*d)["instructionSet"].is_string())
        return (*d)["instructionSet"].get<std::string>();
#if defined(__x86_64__) || defined(__i386__)
    // The widest set is asked for first, since a processor with AVX-512F has AVX2 as well and
    // would otherwise be named by the lesser one.
    if (__builtin_cpu_supports("avx512f")) return "processor: AVX-512";
    if (__builtin_cpu_supports("avx2")) return "processor: AVX2";
    return "processor: SSE2";
#elif defined(__aarch64__) || defined(__ARM_NEON)
    return "processor: NEON";
#else
    return "processor: scalar";
#endif
}

struct Spread {
    double median = 0.0, low = 0.0, high = 0.0;
};

// Sorts its own copy, so the caller's order stays. The list must not be empty, because front() and
// back() are read.
Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count takes the mean of the middle two: 10, 12, 14 and 40 give 13, so one slow run
    // hardly moves the result.
    const double median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return {median, v.front(), v.back()};
}

void runBench(const BenchOptions& o) {
    SignalSettings request;
    request.kind = "noise";
    request.seconds = o.seconds;
    request.sampleRate = o.rate;
    request.channels = 2;
    request.levelDb = -6.0;
    // Generated once and shared, so every plug-in processes the same samples.
    const Audio noise = generateSignal(request);
    const auto frames = static_cast<double>(noise.frames());

    std::cout << "median of " << o.runs << " runs; spread is the fastest and the slowest run\n";
    std::cout << cell("ns/frame", 10) << cell("spread", 18) << cell("CPU s per s", 13) << cell("real-time x", 13)
              << "  plug-in\n";
    for (const auto& path : o.plugins) {
        Host host(findPlugin(path));
        // The preset goes first, so that a --set value overrides what the preset holds for that
        // parameter.
        if (!o.preset.empty()) applyPresetFile(host, o.preset);
        applySettings(host, o.settings);
        host.start(o.rate, o.block);
        timeProcessing(host, noise, o.block);  // warm-up: caches, first designs, lazy detection
        std::vector<double> ns;
        for (int run = 0; run < o.runs; ++run) ns.push_back(timeProcessing(host, noise, o.block) * 1e9 / frames);
        host.stop();
        const Spread s = spreadOf(ns);
        // For example, a median of 100 ns over 96000 frames lasting 2 seconds is 0.0048 CPU
        // seconds per second of audio, or about 208 times real time.
        const double perSecond = s.median * frames * 1e-9 / o.seconds;
        // A median of zero prints 0.0 as the real-time factor instead of dividing by zero.
        std::cout << cell(fixed(s.median, 1), 10) << cell(fixed(s.low, 1) + " .. " + fixed(s.high, 1), 18)
                  << cell(fixed(perSecond, 5), 13) << cell(fixed(perSecond > 0.0 ? 1.0 / perSecond : 0.0, 1), 13)
                  << "  " << host.displayName() << " (" << host.path() << "; " << instructionSet(host) << ")\n";
    }
}

}  // namespace

void addBenchCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("bench", "Process noise through plug-ins and report their CPU cost");
    // The options are bound to these fields by reference and the callback runs after this function
    // has returned, so the callback's shared pointer keeps them alive.
    auto o = std::make_shared<BenchOptions>();
    cmd->add_option("PLUGIN", o->plugins, "Plug-in libraries; several are measured one after the other")->required();
    cmd->add_option("--set,-s", o->settings, "Set a parameter in every plug-in: KEY=VALUE; repeatable")
        ->type_name("KEY=VALUE");
    cmd->add_option("--preset,-p", o->preset, "Load a preset into every plug-in first: " + presetFormsText());
    cmd->add_option("--seconds", o->seconds, "Seconds of audio per run")
        ->check(CLI::Range(0.01, 3600.0))
        ->capture_default_str();
    // The lower limit of 1 guarantees spreadOf a value to work on.
    cmd->add_option("--runs", o->runs, "Timed runs per plug-in, after one warm-up run")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    cmd->add_option("--rate,-r", o->rate, "Sample rate in Hz")->check(CLI::Range(8000, 768000))->capture_default_str();
    // A block of at least 1 is what makes the loop in timeProcessing advance and end.
    cmd->add_option("--block,-b", o->block, "Frames per block")->check(CLI::Range(1, 65536))->capture_default_str();
    cmd->callback([o] {
        reportCrashesInWords();
        runBench(*o);
    });
}

}  // namespace zel::tool
