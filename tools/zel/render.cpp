// zel render: an audio file through a plug-in, streamed block by block.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "audio.h"
#include "automation.h"
#include "commands.h"
#include "host.h"
#include "non_finite.h"
#include "plugin_path.h"
#include "presets.h"
#include "settings.h"
#include "stream.h"

namespace zel::tool {

namespace {

// Streams an audio file through as many instances of a plug-in as its channel layout needs and
// writes the result. The command's callback passes the parsed options to runRender, which opens
// the input, sets up the hosts and reads the automation before the output writer exists, so an
// error in any of these ends the run first. streamThrough then drives the work through callbacks
// that pull from the reader and push to the writer. Bad samples are counted and replaced on both
// sides. The hosts are stopped and the output committed only after the whole stream has passed.
struct RenderOptions {
    std::string plugin, input, output, preset, encoding, dither;
    std::vector<std::string> settings, automation;
    int block = 512;
    double tail = 0.0;
};

// Every instance after the first takes the first one's state: its chunk, when it keeps one, and every
// parameter value, so that warnings about settings are given once.
void copyState(Host& from, Host& to) {
    // The chunk goes first and the parameters after it, so the single values have the last word.
    // Without a chunk, or with an empty one, the parameter loop alone carries the state.
    if (from.hasChunks()) {
        const auto chunk = from.getChunk(true);
        if (!chunk.empty()) to.setChunk(chunk, true);
    }
    for (int i = 0; i < from.numParams(); ++i) to.setParameter(i, from.getParameter(i));
}

// Fills layout as well as returning the hosts: the number of instances depends on the input and
// output counts of the first one, so that one has to be loaded before the layout can be worked
// out.
std::vector<std::unique_ptr<Host>> makeInstances(const RenderOptions& o, const AudioFormat& in, ChannelLayout& layout) {
    const std::string plugin = findPlugin(o.plugin);
    std::vector<std::unique_ptr<Host>> hosts;
    hosts.push_back(std::make_unique<Host>(plugin));
    // The reference stays valid while the vector grows, because the vector moves the owning
    // pointers and not the Host objects.
    Host& first = *hosts.front();
    if (!o.preset.empty()) applyPresetFile(first, o.preset);
    applySettings(first, o.settings);
    if (first.numOutputs() < 1) throw Error(first.displayName() + " has no audio outputs");
    layout = layoutFor(in.channels, first.numInputs(), first.numOutputs(), in.channelMap);
    // One host exists already, so a layout of three groups adds two, and a layout of one group
    // adds none.
    while (hosts.size() < layout.groups.size()) {
        hosts.push_back(std::make_unique<Host>(plugin));
        copyState(first, *hosts.back());
    }
    return hosts;
}

// Dither is noise for integer encodings of 24 bits and fewer; asked for elsewhere it is not added.
void warnWhenDitherDoesNothing(Dither dither, int format) {
    // A bit count of 0 stands for an encoding that is not integer. So 16 and 24 pass silently,
    // while 0 and 32 get the warning.
    const int bits = integerBits(format);
    if (dither == Dither::Tpdf && (bits == 0 || bits > 24))
        std::fprintf(stderr,
                     "zel: warning: --dither tpdf does nothing for %s output: only integer encodings of 24 "
                     "bits and fewer are dithered\n",
                     bits == 0 ? "floating-point or compressed" : "32-bit integer");
}

void runRender(const RenderOptions& o) {
    AudioReader reader(o.input);
    const AudioFormat in = reader.format();
    ChannelLayout layout;
    auto hosts = makeInstances(o, in, layout);
    std::vector<AutomationLane> lanes;
    for (const auto& option : o.automation) lanes.push_back(readAutomation(*hosts.front(), option));
    refuseSharedParameters(*hosts.front(), lanes, o.settings);
    // The channels keep their places, and so their map, unless a mono file became wider.
    AudioFormat outFormat{in.sampleRate, layout.outputChannels, in.format,
                          layout.outputChannels == in.channels ? in.channelMap : std::vector<int>{}};
    // outFormat still carries the input's encoding here, which outputFormat needs for its default
    // when no --encoding is given.
    outFormat.format = outputFormat(o.output, outFormat, o.encoding);
    const Dither dither = parseDither(o.dither);
    warnWhenDitherDoesNothing(dither, outFormat.format);

    // Plain pointers for the processor; hosts keeps the ownership and is declared earlier, so it
    // outlives the processor.
    std::vector<Host*> instances;
    for (auto& h : hosts) {
        h->start(in.sampleRate, o.block);
        instances.push_back(h.get());
    }
    AudioWriter writer(o.output, outFormat, dither, reader.tags());
    BlockProcessor processor(instances, layout, std::move(lanes));
    ProgressBar bar("rendering");
    StreamEnds ends;
    NonFiniteSamples badInput, badOutput;
    // The callbacks hold references to locals of this function, so ends must not be used after it
    // returns.
    ends.pull = [&](float* buffer, int64_t frames) {
        const int64_t n = reader.read(buffer, frames);
        // Checks the n frames that were read, not the number asked for, which may be larger.
        badInput.silence(buffer, n, in.channels);
        return n;
    };
    ends.push = [&](float* frames, int64_t n) {
        badOutput.silence(frames, n, outFormat.channels);
        writer.write(frames, n);
    };
    ends.progress = [&](int64_t done, int64_t total) { bar.update(done, total); };
    ends.expectedFrames = reader.announcedFrames();
    // Rounded to whole frames: 0.5 s at 11025 Hz is 5512.5 and becomes 5513.
    ends.tailFrames = static_cast<int64_t>(std::llround(o.tail * in.sampleRate));
    streamThrough(processor, o.block, ends);
    bar.finish();
    reader.warnWhenCutShort();
    for (auto& h : hosts) h->stop();
    writer.commit();
    if (badInput.count())
        std::fprintf(stderr, "zel: warning: '%s' holds %s: the plug-in got 0 instead\n", o.input.c_str(),
                     badInput.summary(in.sampleRate).c_str());
    if (badOutput.count())
        std::fprintf(stderr, "zel: warning: %s returned %s: '%s' holds 0 instead\n",
                     hosts.front()->displayName().c_str(), badOutput.summary(in.sampleRate).c_str(), o.output.c_str());
    warnAboutClipping(writer, o.output, outFormat.format);
    // The closing line appears only when standard error is a terminal, so a redirected log holds
    // just the warnings.
    if (::isatty(2))
        std::fprintf(stderr, "wrote %s: %lld frames, %d channels, %d Hz%s\n", o.output.c_str(),
                     static_cast<long long>(writer.framesWritten()), outFormat.channels, outFormat.sampleRate,
                     writer.dithered() ? ", TPDF dither" : "");
}

}  // namespace

void addRenderCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("render", "Process an audio file through a plug-in");
    // The options are bound to fields of this object and filled during parsing, after this
    // function has returned. The callback's copy of the pointer keeps it alive until then.
    auto o = std::make_shared<RenderOptions>();
    cmd->add_option("PLUGIN", o->plugin, "Plug-in library")->required();
    cmd->add_option("IN", o->input, "Input audio file (WAV, FLAC, AIFF, Ogg, MP3, ...)")->required();
    cmd->add_option("OUT", o->output, "Output audio file; its extension chooses the container")->required();
    cmd->add_option("--set,-s", o->settings,
                    "Set a parameter before rendering: KEY=VALUE, KEY an id, name or index, VALUE as the plug-in shows "
                    "it (+6, Bell, on, 1.5 kHz); repeatable")
        ->type_name("KEY=VALUE");
    cmd->add_option("--preset,-p", o->preset, "Load a preset first: " + presetFormsText());
    cmd->add_option("--automate,-a", o->automation,
                    "Move a parameter during the render: ID=FILE, FILE a CSV of 'seconds,value' lines; repeatable")
        ->type_name("ID=FILE");
    cmd->add_option(
           "--block,-b", o->block,
           "Frames per processing block (automation and dynamic band gains move once per block, so a larger block "
           "slows a dynamic band's attack)")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    cmd->add_option("--tail,-t", o->tail, "Seconds of silence to append, for reverb or filter tails")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cmd->add_option("--encoding,-e", o->encoding,
                    "Sample encoding of OUT: pcm16, pcm24, pcm32, float or double (default: the input's, when OUT's "
                    "container holds it)");
    cmd->add_option("--dither,-d", o->dither,
                    "none or tpdf: dither for integer encodings (default: tpdf for 16 bits and fewer, none above)");
    cmd->callback([o] {
        reportCrashesInWords();
        runRender(*o);
    });
}

}  // namespace zel::tool
