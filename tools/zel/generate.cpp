// zel generate: test signals as audio files.
#include <sndfile.h>

#include <cstdio>
#include <string>

#include "audio.h"
#include "commands.h"
#include "signals.h"

namespace zel::tool {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 22050.0 reads as 22050 in a
// message.
std::string shortNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A sine at or above half the rate would fold back to another frequency.
void checkFrequency(const SignalSettings& request) {
    const double nyquist = request.sampleRate / 2.0;
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    if (!(request.frequency > 0.0) || !(request.frequency < nyquist))
        throw Error("--freq " + shortNumber(request.frequency) + ": a sine lies above 0 and below " +
                    shortNumber(nyquist) + " Hz, half the rate of " + std::to_string(request.sampleRate) + " Hz");
}

// Block by block, so that a long signal takes no more memory than a short one.
void writeSignal(const SignalSettings& request, const std::string& path, const std::string& encoding) {
    // Comes before the writer exists, so a refused frequency does not get as far as the output
    // file.
    checkFrequency(request);
    SignalGenerator generator(request);
    // Float where the container holds it, else what it holds best.
    AudioFormat format{request.sampleRate, request.channels, SF_FORMAT_FLOAT};
    format.format = outputFormat(path, format, encoding);
    AudioWriter writer(path, format, Dither::Auto);
    // Room for 4096 frames with one float per channel, 8192 floats in stereo. The loop writes the
    // n frames that generate reports, and a count of 0 ends it.
    std::vector<float> block(size_t{4096} * static_cast<size_t>(request.channels));
    while (const int64_t n = generator.generate(block.data(), 4096)) writer.write(block.data(), n);
    // Reached only after the last block: an exception from generate or write leaves the function
    // without a commit.
    writer.commit();
    warnAboutClipping(writer, path, format.format);
}

}  // namespace

void addGenerateCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("generate", "Write a test signal: sine, noise, sweep, impulse, silence or demo");
    // The parser keeps references to these values and fills them after this function has returned.
    // The callback's copies of the shared pointers keep them alive until then.
    auto request = std::make_shared<SignalSettings>();
    auto out = std::make_shared<std::string>();
    auto encoding = std::make_shared<std::string>();
    cmd->add_option("OUT", *out, "Audio file to write; its extension chooses the container")->required();
    cmd->add_option("--signal,-k", request->kind, "sine, noise, sweep, impulse, silence, or demo (noise, then a sweep)")
        ->capture_default_str();
    cmd->add_option("--seconds", request->seconds, "Length in seconds")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cmd->add_option("--rate,-r", request->sampleRate, "Sample rate in Hz")
        ->check(CLI::Range(8000, 768000))
        ->capture_default_str();
    cmd->add_option("--channels,-c", request->channels, "Channels")->check(CLI::Range(1, 64))->capture_default_str();
    // No range is set here because the upper limit depends on --rate; checkFrequency tests it once
    // both are known.
    cmd->add_option("--freq", request->frequency, "Frequency of the sine in Hz, below half the rate")
        ->capture_default_str();
    cmd->add_option("--level", request->levelDb, "Peak level in dBFS")
        ->check(CLI::Range(-200.0, 0.0))
        ->capture_default_str();
    cmd->add_option("--seed", request->seed, "Seed of the noise")->capture_default_str();
    cmd->add_option("--encoding,-e", *encoding,
                    "pcm16, pcm24, pcm32, float or double (default: float where the container holds it, else 24 bits, "
                    "else the container's own)");
    // Runs after the options are parsed, so their order on the command line does not matter.
    cmd->callback([request, out, encoding] { writeSignal(*request, *out, *encoding); });
}

}  // namespace zel::tool
