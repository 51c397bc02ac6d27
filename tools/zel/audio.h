// Audio files through libsndfile, output files that appear only when complete, and the block loop that
// runs audio through a plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

// Interleaved float frames.
struct Audio {
    int sampleRate = 48000;
    int channels = 1;
    int format = 0;  // libsndfile format word of the file it came from, 0 for generated audio
    std::vector<float> samples;

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

Audio readAudio(const std::string& path);

// The libsndfile format for an output path: the container from its extension (the input's when the
// extension says nothing), the sample encoding of the input when the container can hold it. encoding
// overrides it: "pcm16", "pcm24", "pcm32", "float" or "" for the default.
int outputFormat(const std::string& path, int inputFormat, const std::string& encoding);
void writeAudio(const std::string& path, const Audio& audio, int format);

// A file written under a temporary name beside its destination and renamed into place by commit(), so a
// failed run never leaves a half-written output; without commit() the temporary file is removed.
class OutputFile {
public:
    explicit OutputFile(std::string destination);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    const std::string& tempPath() const { return temp_; }
    void commit();

private:
    std::string destination_;
    std::string temp_;
    bool committed_ = false;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
std::vector<uint8_t> readBytes(const std::string& path);

// Runs audio through a started plug-in in blocks of at most the host's block size. Input channel k of the
// plug-in reads channel k modulo the file's channel count, so a mono file feeds every input. The output
// has the plug-in's outputs as channels and extraFrames more frames than the input (the tail); the
// plug-in's reported latency is taken off its front. progress(done, total) is called now and then.
Audio runThrough(Host& host, const Audio& input, int64_t extraFrames,
                 const std::function<void(int64_t, int64_t)>& progress = {});

// A progress bar on standard error when that is a terminal, nothing otherwise.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    void update(int64_t done, int64_t total);
    void finish();

private:
    std::string label_;
    bool enabled_;
    int lastPercent_ = -1;
};

}  // namespace zel::tool
