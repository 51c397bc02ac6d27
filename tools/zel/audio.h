// Audio files through libsndfile, read and written block by block: the output format chosen from the
// name's extension among the containers libsndfile writes, dither for integer encodings, and warnings
// for inputs cut short and samples clipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "output_file.h"

namespace zel::tool {

// Interleaved float frames held in memory, for short signals (measurements, generated files).
struct Audio {
    int sampleRate = 48000;
    int channels = 1;
    std::vector<float> samples;

    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
    int format = 0;  // libsndfile format word: container | encoding
    // What each channel carries (libsndfile's SF_CHANNEL_MAP_* values): from the file's channel mask, else
    // from the order its container defines for its channel count; empty when the file does not say.
    std::vector<int> channelMap = {};
};

// The texts a file carries (title, artist, ...): libsndfile's SF_STR_* kinds with their values.
using AudioTags = std::vector<std::pair<int, std::string>>;

// Reads an audio file block by block. Refuses a file without audio, and tells when the file holds less
// audio than its header announces.
class AudioReader {
public:
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioFormat& format() const { return format_; }
    const AudioTags& tags() const { return tags_; }
    int64_t announcedFrames() const { return announced_; }
    // Up to frames interleaved frames into out; returns how many were read, 0 at the end. Throws Error on
    // a read error.
    int64_t read(float* out, int64_t frames);
    // After the last block: warns on standard error when the data ended before the header said it would.
    void warnWhenCutShort() const;

private:
    std::string path_;
    void* file_ = nullptr;
    AudioFormat format_;
    AudioTags tags_;
    int64_t announced_ = 0;
    int64_t read_ = 0;
    bool headerCutShort_ = false;
};

enum class Dither { Auto, None, Tpdf };
Dither parseDither(const std::string& name);  // "", "none", "tpdf"; throws Error otherwise

// The libsndfile format for an output path: the container named by its extension, which must be one
// libsndfile writes, and the encoding given ("pcm16", "pcm24", "pcm32", "float", "double"), else the
// input's (wanted.format), else the container's best. Throws Error for names and encodings the container cannot serve.
int outputFormat(const std::string& path, const AudioFormat& wanted, const std::string& encoding);

// The bits of an integer encoding, 0 for floating-point and compressed ones.
int integerBits(int format);

// Writes an audio file under a temporary name; commit() puts it in place. Integer encodings get TPDF
// dither when asked (Auto: for 16 bits and fewer), and samples beyond full scale are clipped and counted.
// The channel map and the tags are kept where the container holds them (a WAV file of more than two
// channels with a map is written in its extensible form, which carries the channel mask), and channels
// are put into the order the container defines for them (FLAC's, Ogg's, the WAV mask's).
class AudioWriter {
public:
    AudioWriter(const std::string& path, const AudioFormat& format, Dither dither, const AudioTags& tags = {});
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(float* interleaved, int64_t frames);  // dithers in place
    void commit();
    int64_t framesWritten() const { return written_; }
    int64_t clippedSamples() const { return clipped_; }
    bool dithered() const { return ditherScale_ > 0.0f; }

private:
    void placeChannels(const std::vector<int>& order);
    void reorder(float* interleaved, int64_t frames);
    void applyDither(float* samples, size_t count);

    std::string path_;
    OutputFile out_;
    void* file_ = nullptr;
    AudioFormat format_;
    std::vector<int> source_;   // the channel each file channel takes, when the container's order differs
    std::vector<float> frame_;  // one frame, while it is reordered
    int64_t written_ = 0;
    int64_t clipped_ = 0;
    float ditherScale_ = 0.0f;
    uint32_t noise_ = 0x2545F491u;
};

// Names the clipped samples of a written file, and says how to keep them when the container can.
void warnAboutClipping(const AudioWriter& writer, const std::string& path, int format);

// A progress bar on standard error when that is a terminal, nothing otherwise.
class ProgressBar {
public:
    explicit ProgressBar(std::string label);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void update(int64_t done, int64_t total);
    void finish();

private:
    std::string label_;
    bool enabled_;
    int lastPercent_ = -1;
};

}  // namespace zel::tool
