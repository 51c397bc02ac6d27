// Audio files through libsndfile: block-wise reading with checks of the header against the data, and
// block-wise writing with dither, clipping counts and formats chosen through libsndfile's own lists.
#include "audio.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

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

SNDFILE* handle(void* file) { return static_cast<SNDFILE*>(file); }

bool formatWorks(int format, int channels, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// The names libsndfile gives its containers' extensions are not always the ones files carry.
struct Alias {
    const char* extension;
    int format;
};
constexpr Alias kAliases[] = {{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
                              {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                              {"ogg", SF_FORMAT_OGG},
                              {"aif", SF_FORMAT_AIFF},
                              {"aifc", SF_FORMAT_AIFF},
                              {"snd", SF_FORMAT_AU}};

struct Container {
    int format = 0;  // container, with an encoding when the extension names one
    std::string name;
};

std::string majorName(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "audio";
    return info.name;
}

// The container an extension names, from libsndfile's own list of major formats.
Container containerFor(const std::string& ext) {
    for (const auto& a : kAliases)
        if (ext == a.extension) return {a.format, majorName(a.format & SF_FORMAT_TYPEMASK)};
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0) continue;
        if (info.extension && ext == info.extension) return {info.format, info.name ? info.name : "audio"};
    }
    return {};
}

struct Encoding {
    const char* name;
    int subtype;
};
constexpr Encoding kEncodings[] = {{"pcm16", SF_FORMAT_PCM_16},
                                   {"pcm24", SF_FORMAT_PCM_24},
                                   {"pcm32", SF_FORMAT_PCM_32},
                                   {"float", SF_FORMAT_FLOAT},
                                   {"double", SF_FORMAT_DOUBLE}};

int encodingFor(const std::string& name) {
    for (const auto& e : kEncodings)
        if (name == e.name) return e.subtype;
    throw Error("unknown sample encoding '" + name + "' (pcm16, pcm24, pcm32, float, double)");
}

std::string encodingsHeld(int container, const AudioFormat& wanted) {
    std::string list;
    for (const auto& e : kEncodings)
        if (formatWorks(container | e.subtype, wanted.channels, wanted.sampleRate))
            list += (list.empty() ? "" : ", ") + std::string(e.name);
    return list;
}

// The first encoding libsndfile lists that the container takes: Vorbis for Ogg, Layer III for MPEG.
int firstEncodingOf(int container, const AudioFormat& wanted) {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) != 0) continue;
        if (formatWorks(container | info.format, wanted.channels, wanted.sampleRate)) return info.format;
    }
    return 0;
}

bool isLossy(int subtype) {
    switch (subtype) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return true;
    default: return false;
    }
}

// The input's encoding where the container holds it; a lossy one only in its own container (libsndfile
// lets MPEG Layer III pass its check for WAV, then cannot write it). Then 24 bits, 16 bits, float, and the
// container's own.
int defaultEncoding(int container, const AudioFormat& wanted) {
    int inputSub = wanted.format & SF_FORMAT_SUBMASK;
    if (isLossy(inputSub) && (wanted.format & SF_FORMAT_TYPEMASK) != container) inputSub = 0;
    for (int sub : {inputSub, int{SF_FORMAT_PCM_24}, int{SF_FORMAT_PCM_16}, int{SF_FORMAT_FLOAT}})
        if (sub && formatWorks(container | sub, wanted.channels, wanted.sampleRate)) return sub;
    return firstEncodingOf(container, wanted);
}

// Containers libsndfile writes into a pipe: their headers need no second pass.
bool formatStreams(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW: return true;
    default: return false;
    }
}

// The orders FLAC and Vorbis (and Opus, which follows it) define for 3 to 8 channels, which libsndfile
// reports no map for. The front channels by the names libsndfile gives the WAV channel mask's.
constexpr int FL = SF_CHANNEL_MAP_LEFT, FR = SF_CHANNEL_MAP_RIGHT, FC = SF_CHANNEL_MAP_CENTER, LFE = SF_CHANNEL_MAP_LFE,
              BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT, BC = SF_CHANNEL_MAP_REAR_CENTER,
              SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT;
const std::vector<int> kFlacOrders[] = {{FL, FR, FC},
                                        {FL, FR, BL, BR},
                                        {FL, FR, FC, BL, BR},
                                        {FL, FR, FC, LFE, BL, BR},
                                        {FL, FR, FC, LFE, BC, SL, SR},
                                        {FL, FR, FC, LFE, BL, BR, SL, SR}};
const std::vector<int> kVorbisOrders[] = {{FL, FC, FR},
                                          {FL, FR, BL, BR},
                                          {FL, FC, FR, BL, BR},
                                          {FL, FC, FR, BL, BR, LFE},
                                          {FL, FC, FR, SL, SR, BC, LFE},
                                          {FL, FC, FR, SL, SR, BL, BR, LFE}};

std::vector<int> channelMapOf(SNDFILE* file, const SF_INFO& info) {
    std::vector<int> map(static_cast<size_t>(info.channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        return map;
    if (info.channels < 3 || info.channels > 8) return {};
    const auto order = static_cast<size_t>(info.channels - 3);
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC: return kFlacOrders[order];
    case SF_FORMAT_OGG: return kVorbisOrders[order];
    default: return {};
    }
}

// The WAV channel mask's bit of a channel, -1 for one it has none for. The mask lists channels in the order
// of its bits, the only order it can describe (libsndfile refuses another and writes a default mask).
int maskBit(int role) {
    constexpr int kMaskOrder[] = {FL,
                                  FR,
                                  FC,
                                  LFE,
                                  BL,
                                  BR,
                                  SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
                                  SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                                  BC,
                                  SL,
                                  SR,
                                  SF_CHANNEL_MAP_TOP_CENTER,
                                  SF_CHANNEL_MAP_TOP_FRONT_LEFT,
                                  SF_CHANNEL_MAP_TOP_FRONT_CENTER,
                                  SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
                                  SF_CHANNEL_MAP_TOP_REAR_LEFT,
                                  SF_CHANNEL_MAP_TOP_REAR_CENTER,
                                  SF_CHANNEL_MAP_TOP_REAR_RIGHT};
    const auto* at = std::find(std::begin(kMaskOrder), std::end(kMaskOrder), role);
    return at == std::end(kMaskOrder) ? -1 : static_cast<int>(at - std::begin(kMaskOrder));
}

bool inMaskOrder(const std::vector<int>& map) {
    int previous = -1;
    for (int role : map) {
        const int bit = maskBit(role);
        if (bit <= previous) return false;
        previous = bit;
    }
    return true;
}

// The order a container defines for the channels of map: FLAC's and Ogg's for their channel counts, the
// mask's for WAV and RF64. Map itself where the container has no order of its own (CAF and AIFF carry any
// map) or map's channels are not the ones the order places.
std::vector<int> containerOrder(int format, const std::vector<int>& map) {
    const size_t n = map.size();
    auto holds = [&](const std::vector<int>& order) {
        return std::is_permutation(order.begin(), order.end(), map.begin(), map.end());
    };
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        if (n >= 3 && n <= 8 && holds(kFlacOrders[n - 3])) return kFlacOrders[n - 3];
        break;
    case SF_FORMAT_OGG:
        if (n >= 3 && n <= 8 && holds(kVorbisOrders[n - 3])) return kVorbisOrders[n - 3];
        break;
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: {
        std::vector<int> sorted = map;
        std::sort(sorted.begin(), sorted.end(), [](int a, int b) { return maskBit(a) < maskBit(b); });
        if (inMaskOrder(sorted)) return sorted;
        break;
    }
    default: break;
    }
    return map;
}

// The software that wrote the new file is not the one that wrote the old.
constexpr int kKeptTags[] = {SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_ARTIST,      SF_STR_COMMENT, SF_STR_DATE,
                             SF_STR_ALBUM, SF_STR_LICENSE,   SF_STR_TRACKNUMBER, SF_STR_GENRE};

AudioTags tagsOf(SNDFILE* file) {
    AudioTags tags;
    for (int kind : kKeptTags)
        if (const char* text = sf_get_string(file, kind); text && *text) tags.emplace_back(kind, text);
    return tags;
}

std::string cannotStream(const std::string& path, const char* kind, int format) {
    return "cannot write audio file '" + path + "': it is " + kind + ", and " + majorName(format & SF_FORMAT_TYPEMASK) +
           " files must be written to a regular file (FLAC, Ogg, MP3 and AU files can be streamed)";
}

// Before the pipe is opened, which waits for a reader: refused at once rather than once a reader comes.
const std::string& refuseUnstreamablePipe(const std::string& path, int format) {
    struct stat st {};
    if (!formatStreams(format) && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        throw Error(cannotStream(path, "a pipe", format));
    return path;
}

// libsndfile notes "data : 352800 (should be 2956)" when the data chunk is longer than the file.
bool headerAnnouncesMore(const std::string& log, int64_t& announcedBytes, int& blockAlign) {
    std::istringstream lines(log);
    std::string line;
    bool cut = false;
    while (std::getline(lines, line)) {
        long long declared = 0, actual = 0;
        int align = 0;
        if ((std::sscanf(line.c_str(), "data : %lld (should be %lld)", &declared, &actual) == 2 ||
             std::sscanf(line.c_str(), "SSND : %lld (should be %lld)", &declared, &actual) == 2) &&
            actual < declared && declared < 0xFFFFFFFFLL) {
            cut = true;
            announcedBytes = declared;
        }
        if (std::sscanf(line.c_str(), "  Block Align : %d", &align) == 1) blockAlign = align;
    }
    return cut;
}

}  // namespace

AudioReader::AudioReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw Error("cannot read audio file '" + path + "': " + sf_strerror(nullptr));
    file_ = file;
    if (info.channels <= 0 || info.channels > 256 || info.samplerate <= 0)
        throw Error("unsupported audio file '" + path + "': " + std::to_string(info.channels) + " channels at " +
                    std::to_string(info.samplerate) + " Hz");
    if (info.frames <= 0) throw Error("audio file '" + path + "' holds no audio");
    format_ = {info.samplerate, info.channels, info.format, channelMapOf(file, info)};
    tags_ = tagsOf(file);
    announced_ = info.frames;
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
    int64_t bytes = 0;
    int align = 0;
    headerCutShort_ = headerAnnouncesMore(log, bytes, align);
    if (headerCutShort_ && align > 0) announced_ = bytes / align;
}

AudioReader::~AudioReader() {
    if (file_) sf_close(handle(file_));
}

int64_t AudioReader::read(float* out, int64_t frames) {
    const sf_count_t got = sf_readf_float(handle(file_), out, frames);
    const int err = sf_error(handle(file_));
    if (got <= 0 && frames > 0 && err != SF_ERR_NO_ERROR && read_ == 0)
        throw Error("cannot read audio file '" + path_ + "': " + sf_error_number(err));
    read_ += std::max<sf_count_t>(got, 0);
    return std::max<sf_count_t>(got, 0);
}

void AudioReader::warnWhenCutShort() const {
    if (!headerCutShort_ && read_ >= announced_) return;
    std::fprintf(stderr, "zel: warning: '%s' is cut short: it holds %lld of the %lld frames its header announces\n",
                 path_.c_str(), static_cast<long long>(read_), static_cast<long long>(std::max(announced_, read_)));
}

Dither parseDither(const std::string& name) {
    if (name.empty()) return Dither::Auto;
    if (name == "none") return Dither::None;
    if (name == "tpdf") return Dither::Tpdf;
    throw Error("unknown dither '" + name + "' (none, tpdf)");
}

int outputFormat(const std::string& path, const AudioFormat& wanted, const std::string& encoding) {
    std::error_code notFound;
    if (std::filesystem::is_directory(path, notFound))
        throw Error("cannot write '" + path + "': it is a folder; name a file in it");
    const std::string ext = extensionOf(path);
    if (ext.empty())
        throw Error("cannot tell the audio format of '" + path +
                    "' from its name: give it an extension such as .wav, .flac, .ogg or .mp3");
    const Container c = containerFor(ext);
    const int container = c.format & SF_FORMAT_TYPEMASK;
    if (!container || !firstEncodingOf(container, wanted))
        throw Error("cannot write '" + path + "': libsndfile writes no ." + ext + " files");
    int sub = c.format & SF_FORMAT_SUBMASK;
    if (!encoding.empty()) {
        const int asked = encodingFor(encoding);
        if (!formatWorks(container | asked, wanted.channels, wanted.sampleRate)) {
            const std::string held = encodingsHeld(container, wanted);
            throw Error("cannot write '" + path + "' as " + encoding + ": " + c.name + " files hold " +
                        (held.empty() ? "only their own encoding" : held));
        }
        sub = asked;
    }
    if (!sub) sub = defaultEncoding(container, wanted);
    if (!sub || !formatWorks(container | sub, wanted.channels, wanted.sampleRate))
        throw Error("cannot write '" + path + "': " + c.name + " files do not take " + std::to_string(wanted.channels) +
                    " channels at " + std::to_string(wanted.sampleRate) + " Hz");
    return container | sub;
}

int integerBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
    }
}

AudioWriter::AudioWriter(const std::string& path, const AudioFormat& format, Dither dither, const AudioTags& tags)
    : path_(refuseUnstreamablePipe(path, format.format)), out_(path), format_(format) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.format;
    const bool mapped = format.channelMap.size() == static_cast<size_t>(format.channels);
    if (mapped) placeChannels(containerOrder(format.format, format.channelMap));
    const int extensible = SF_FORMAT_WAVEX | (format.format & SF_FORMAT_SUBMASK);
    if (mapped && format.channels > 2 && (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
        inMaskOrder(format_.channelMap) && formatWorks(extensible, format.channels, format.sampleRate))
        info.format = extensible;
    // libsndfile closes the descriptor it is given when it fails to open, whatever it is told: it gets a
    // copy of its own.
    const int fd = ::dup(out_.fd());
    SNDFILE* file = fd >= 0 ? sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE) : nullptr;
    if (!file && out_.writesThrough() && !formatStreams(format.format))
        throw Error(cannotStream(path, out_.kindName(), format.format));
    if (!file)
        throw Error("cannot write audio file '" + path +
                    "': " + (fd >= 0 ? sf_strerror(nullptr) : std::strerror(errno)));
    file_ = file;
    // Containers without room for a map or for a tag refuse it; the file is written all the same.
    if (mapped)
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, format_.channelMap.data(),
                   static_cast<int>(format_.channelMap.size() * sizeof(int)));
    for (const auto& [kind, text] : tags) sf_set_string(file, kind, text.c_str());
    // Up to 24 bits the writer clamps to full scale itself, and libsndfile rounds to the nearest step of
    // 1 / (2^(bits-1) - 1); its own clipping would round down, half a step off. 32-bit integers keep it,
    // as full scale does not fit there after the scaling.
    const int bits = integerBits(format.format);
    if (bits == 32) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const bool wanted = dither == Dither::Tpdf || (dither == Dither::Auto && bits > 0 && bits <= 16);
    if (wanted && bits > 0 && bits <= 24) ditherScale_ = 1.0f / static_cast<float>((1 << (bits - 1)) - 1);
}

AudioWriter::~AudioWriter() {
    if (file_) sf_close(handle(file_));
}

// Triangular noise of one step of the integer grid either way, from two uniform numbers; a fixed
// generator so that the same render gives the same file.
void AudioWriter::applyDither(float* samples, size_t count) {
    auto uniform = [this] {
        noise_ ^= noise_ << 13;
        noise_ ^= noise_ >> 17;
        noise_ ^= noise_ << 5;
        return static_cast<float>(noise_ >> 8) * (1.0f / 16777216.0f);
    };
    for (size_t i = 0; i < count; ++i) {
        const float tri = uniform() - uniform();
        samples[i] += tri * ditherScale_;
    }
}

// Channel j of the file takes channel source_[j] of the frames written.
void AudioWriter::placeChannels(const std::vector<int>& order) {
    if (order == format_.channelMap) return;
    for (int role : order) {
        const auto at = std::find(format_.channelMap.begin(), format_.channelMap.end(), role);
        source_.push_back(static_cast<int>(at - format_.channelMap.begin()));
    }
    format_.channelMap = order;
    frame_.resize(order.size());
}

void AudioWriter::reorder(float* interleaved, int64_t frames) {
    const size_t channels = frame_.size();
    for (int64_t i = 0; i < frames; ++i) {
        float* frame = interleaved + static_cast<size_t>(i) * channels;
        std::copy_n(frame, channels, frame_.begin());
        for (size_t j = 0; j < channels; ++j) frame[j] = frame_[static_cast<size_t>(source_[j])];
    }
}

void AudioWriter::write(float* interleaved, int64_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(format_.channels);
    if (!source_.empty()) reorder(interleaved, frames);
    const int bits = integerBits(format_.format);
    if (bits > 0)
        clipped_ += std::count_if(interleaved, interleaved + count, [](float v) { return !(std::fabs(v) <= 1.0f); });
    if (ditherScale_ > 0.0f) applyDither(interleaved, count);
    // NaN has no integer form (libsndfile would turn it into full negative scale): it becomes silence.
    if (bits > 0 && bits <= 24)
        for (size_t i = 0; i < count; ++i)
            interleaved[i] = std::isnan(interleaved[i]) ? 0.0f : std::clamp(interleaved[i], -1.0f, 1.0f);
    if (frames > 0 && sf_writef_float(handle(file_), interleaved, frames) != frames)
        throw Error("cannot write audio file '" + path_ + "': " + sf_strerror(handle(file_)));
    written_ += frames;
}

void AudioWriter::commit() {
    SNDFILE* file = handle(file_);
    file_ = nullptr;
    const int err = sf_error(file);
    if (sf_close(file) != 0 || err != SF_ERR_NO_ERROR)
        throw Error("cannot write audio file '" + path_ + "': " + sf_error_number(err));
    out_.commit();
}

void warnAboutClipping(const AudioWriter& writer, const std::string& path, int format) {
    if (writer.clippedSamples() == 0) return;
    const bool floatFits = formatWorks((format & SF_FORMAT_TYPEMASK) | SF_FORMAT_FLOAT, 2, 48000);
    std::fprintf(stderr, "zel: warning: %lld samples beyond full scale were clipped in %s%s\n",
                 static_cast<long long>(writer.clippedSamples()), path.c_str(),
                 floatFits ? "; --encoding float keeps them" : "");
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), enabled_(::isatty(2) != 0) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done, int64_t total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(std::min<int64_t>(done, total) * 100 / total);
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
