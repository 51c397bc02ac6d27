// zel generate: test signals as audio files.
#include "audio.h"
#include "commands.h"
#include "signals.h"

namespace zel::tool {

namespace {

// Block by block, so that a long signal takes no more memory than a short one.
void writeSignal(const SignalSettings& request, const std::string& path, const std::string& encoding) {
    SignalGenerator generator(request);
    AudioFormat format{request.sampleRate, request.channels, 0};
    format.format = outputFormat(path, format, encoding);
    AudioWriter writer(path, format, Dither::Auto);
    std::vector<float> block(size_t{4096} * static_cast<size_t>(request.channels));
    while (const int64_t n = generator.generate(block.data(), 4096)) writer.write(block.data(), n);
    writer.commit();
    warnAboutClipping(writer, path, format.format);
}

}  // namespace

void addGenerateCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand("generate", "Write a test signal: sine, noise, sweep, impulse, silence or demo");
    auto request = std::make_shared<SignalSettings>();
    auto out = std::make_shared<std::string>();
    auto encoding = std::make_shared<std::string>("float");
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
    cmd->add_option("--freq", request->frequency, "Frequency of the sine in Hz")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--level", request->levelDb, "Peak level in dBFS")
        ->check(CLI::Range(-200.0, 0.0))
        ->capture_default_str();
    cmd->add_option("--seed", request->seed, "Seed of the noise")->capture_default_str();
    cmd->add_option("--encoding,-e", *encoding, "pcm16, pcm24, pcm32 or float")->capture_default_str();
    cmd->callback([request, out, encoding] { writeSignal(*request, *out, *encoding); });
}

}  // namespace zel::tool
