#include "audio.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace zel::tool {

namespace {

std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int containerFor(const std::string& ext) {
    if (ext == "wav") return SF_FORMAT_WAV;
    if (ext == "flac") return SF_FORMAT_FLAC;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
    if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG;
    if (ext == "caf") return SF_FORMAT_CAF;
    if (ext == "au" || ext == "snd") return SF_FORMAT_AU;
    if (ext == "w64") return SF_FORMAT_W64;
    if (ext == "rf64") return SF_FORMAT_RF64;
    return 0;
}

bool formatWorks(int format, int channels) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

}  // namespace

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw Error("cannot read audio file '" + path + "': " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.channels > 256 || info.samplerate <= 0) {
        sf_close(file);
        throw Error("unsupported audio file '" + path + "': " + std::to_string(info.channels) + " channels at " +
                    std::to_string(info.samplerate) + " Hz");
    }
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    std::vector<float> block(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), 4096);
        if (got <= 0) break;
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + got * info.channels);
    }
    const int err = sf_error(file);
    sf_close(file);
    if (err != SF_ERR_NO_ERROR) throw Error("cannot read audio file '" + path + "': " + sf_error_number(err));
    return audio;
}

int outputFormat(const std::string& path, int inputFormat, const std::string& encoding) {
    int container = containerFor(extensionOf(path));
    if (!container) container = inputFormat & SF_FORMAT_TYPEMASK;
    if (!container) container = SF_FORMAT_WAV;
    int sub = inputFormat & SF_FORMAT_SUBMASK;
    if (encoding == "pcm16")
        sub = SF_FORMAT_PCM_16;
    else if (encoding == "pcm24")
        sub = SF_FORMAT_PCM_24;
    else if (encoding == "pcm32")
        sub = SF_FORMAT_PCM_32;
    else if (encoding == "float")
        sub = SF_FORMAT_FLOAT;
    else if (!encoding.empty())
        throw Error("unknown sample encoding '" + encoding + "' (pcm16, pcm24, pcm32, float)");
    if (container == SF_FORMAT_OGG) sub = SF_FORMAT_VORBIS;
    if (sub && formatWorks(container | sub, 2)) return container | sub;
    for (int fallback : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS})
        if (formatWorks(container | fallback, 2)) return container | fallback;
    throw Error("cannot write audio in the format of '" + path + "'");
}

void writeAudio(const std::string& path, const Audio& audio, int format) {
    OutputFile out(path);
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = format;
    if (!sf_format_check(&info))
        throw Error("cannot write '" + path + "': the format does not take " + std::to_string(audio.channels) +
                    " channels at " + std::to_string(audio.sampleRate) + " Hz");
    SNDFILE* file = sf_open(out.tempPath().c_str(), SFM_WRITE, &info);
    if (!file) throw Error("cannot write audio file '" + path + "': " + sf_strerror(nullptr));
    // Clip rather than wrap around when a PCM file gets samples beyond full scale.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = audio.frames();
    const sf_count_t written = frames ? sf_writef_float(file, audio.samples.data(), frames) : 0;
    const int err = sf_error(file);
    if (sf_close(file) != 0 || written != frames || err != SF_ERR_NO_ERROR)
        throw Error("cannot write audio file '" + path + "': " + sf_error_number(err));
    out.commit();
}

OutputFile::OutputFile(std::string destination) : destination_(std::move(destination)) {
    temp_ = destination_ + ".zel-" + std::to_string(::getpid()) + ".tmp";
}

OutputFile::~OutputFile() {
    if (!committed_) std::remove(temp_.c_str());
}

void OutputFile::commit() {
    if (std::rename(temp_.c_str(), destination_.c_str()) != 0)
        throw Error("cannot write '" + destination_ + "': " + std::strerror(errno));
    committed_ = true;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile out(path);
    {
        std::ofstream f(out.tempPath(), std::ios::binary | std::ios::trunc);
        if (!f) throw Error("cannot write '" + path + "': " + std::strerror(errno));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.flush();
        if (!f) throw Error("cannot write '" + path + "': " + std::strerror(errno));
    }
    out.commit();
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Error("cannot read '" + path + "': " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad()) throw Error("cannot read '" + path + "'");
    return bytes;
}

Audio runThrough(Host& host, const Audio& input, int64_t extraFrames,
                 const std::function<void(int64_t, int64_t)>& progress) {
    const int block = std::max(1, host.blockSize());
    const int nIn = host.numInputs(), nOut = host.numOutputs();
    const int64_t latency = std::max(0, host.initialDelay());
    const int64_t inFrames = input.frames();
    const int64_t outFrames = inFrames + std::max<int64_t>(0, extraFrames);
    const int64_t total = outFrames + latency;

    Audio out;
    out.sampleRate = input.sampleRate;
    out.channels = std::max(1, nOut);
    out.samples.assign(static_cast<size_t>(outFrames) * static_cast<size_t>(out.channels), 0.0f);

    // Planar buffers with room for a block; at least one pointer each so no plug-in sees a null array.
    std::vector<std::vector<float>> inBuf(static_cast<size_t>(std::max(1, nIn)), std::vector<float>(block));
    std::vector<std::vector<float>> outBuf(static_cast<size_t>(std::max(1, nOut)), std::vector<float>(block));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : inBuf) inPtr.push_back(b.data());
    for (auto& b : outBuf) outPtr.push_back(b.data());

    for (int64_t pos = 0; pos < total; pos += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, total - pos));
        for (int c = 0; c < nIn; ++c) {
            const int src = input.channels > 0 ? c % input.channels : 0;
            float* dst = inBuf[static_cast<size_t>(c)].data();
            for (int i = 0; i < n; ++i) {
                const int64_t f = pos + i;
                dst[i] = f < inFrames ? input.samples[static_cast<size_t>(f * input.channels + src)] : 0.0f;
            }
        }
        for (auto& b : outBuf) std::fill(b.begin(), b.end(), 0.0f);
        host.process(inPtr.data(), outPtr.data(), n);
        for (int i = 0; i < n; ++i) {
            const int64_t f = pos + i - latency;
            if (f < 0 || f >= outFrames) continue;
            for (int c = 0; c < nOut; ++c)
                out.samples[static_cast<size_t>(f * out.channels + c)] =
                    outBuf[static_cast<size_t>(c)][static_cast<size_t>(i)];
        }
        if (progress) progress(std::min(pos + n, total), total);
    }
    return out;
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), enabled_(::isatty(2) != 0) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done, int64_t total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!enabled_ || lastPercent_ < 0) return;
    std::fputc('\n', stderr);
    lastPercent_ = -1;
}

}  // namespace zel::tool
