// zel render: an audio file through a plug-in.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>

#include "audio.h"
#include "commands.h"
#include "host.h"
#include "presets.h"
#include "settings.h"

namespace zel::tool {

namespace {

struct RenderOptions {
    std::string plugin, input, output, preset, encoding;
    std::vector<std::string> settings;
    int block = 512;
    double tail = 0.0;
};

// Integer encodings end at full scale; say when samples were cut there.
void warnAboutClipping(const Audio& out, int format, const std::string& path) {
    const int sub = format & SF_FORMAT_SUBMASK;
    if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) return;
    const auto clipped =
        std::count_if(out.samples.begin(), out.samples.end(), [](float v) { return std::fabs(v) > 1.0f; });
    if (clipped)
        std::fprintf(stderr,
                     "zel: warning: %lld samples beyond full scale were clipped in %s; --encoding float keeps them\n",
                     static_cast<long long>(clipped), path.c_str());
}

void runRender(const RenderOptions& o) {
    const Audio input = readAudio(o.input);
    Host host(o.plugin);
    if (!o.preset.empty()) applyPresetFile(host, o.preset);
    applySettings(host, o.settings);
    if (host.numOutputs() < 1) throw Error(host.displayName() + " has no audio outputs");
    const int format = outputFormat(o.output, input.format, o.encoding);

    host.start(input.sampleRate, o.block);
    ProgressBar bar("rendering");
    const auto extra = static_cast<int64_t>(std::llround(o.tail * input.sampleRate));
    const Audio out = runThrough(host, input, extra, [&](int64_t done, int64_t total) { bar.update(done, total); });
    bar.finish();
    host.stop();
    writeAudio(o.output, out, format);
    warnAboutClipping(out, format, o.output);
    if (::isatty(2))
        std::fprintf(stderr, "wrote %s: %lld frames, %d channels, %d Hz\n", o.output.c_str(),
                     static_cast<long long>(out.frames()), out.channels, out.sampleRate);
}

}  // namespace

void addRenderCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("render", "Process an audio file through a plug-in");
    auto o = std::make_shared<RenderOptions>();
    cmd->add_option("PLUGIN", o->plugin, "Plug-in library")->required();
    cmd->add_option("IN", o->input, "Input audio file (WAV, FLAC, AIFF, Ogg, ...)")->required();
    cmd->add_option("OUT", o->output, "Output audio file; its extension chooses the container")->required();
    cmd->add_option("--set,-s", o->settings,
                    "Set a parameter before rendering: KEY=VALUE, KEY an id, name or index, VALUE as the plug-in shows "
                    "it (+6, Bell, on, 1.5 kHz); repeatable")
        ->type_name("KEY=VALUE");
    cmd->add_option("--preset,-p", o->preset, "Load a preset first (raw chunk, .fxp or .json)");
    cmd->add_option("--block,-b", o->block, "Frames per processing block")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    cmd->add_option("--tail,-t", o->tail, "Seconds of silence to append, for reverb or filter tails")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cmd->add_option("--encoding,-e", o->encoding,
                    "Sample encoding of OUT: pcm16, pcm24, pcm32 or float (default: the input's)");
    cmd->callback([o] {
        reportCrashesInWords();
        runRender(*o);
    });
}

}  // namespace zel::tool
