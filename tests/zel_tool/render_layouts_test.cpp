// zel with the files users bring: surround files paired by their layout with their channel mask and tags
// kept, compressed inputs and outputs without an encoding given, and test signals in every container.
#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

// The front channels by the names libsndfile gives the WAV channel mask's.
constexpr int FL = SF_CHANNEL_MAP_LEFT, FR = SF_CHANNEL_MAP_RIGHT, FC = SF_CHANNEL_MAP_CENTER, LFE = SF_CHANNEL_MAP_LFE,
              BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT;

class ZelLayouts : public ZelTool {
protected:
    // A 1 kHz tone of peak 0.25 in one channel, the others silent; with a channel map where the container
    // takes one, and a title and an artist.
    std::string writeTone(const std::string& name, int format, int channels, int toneChannel,
                          const std::vector<int>& map = {}) const {
        const std::string p = path(name);
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (!map.empty()) {
            EXPECT_EQ(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                                 static_cast<int>(map.size() * sizeof(int))),
                      SF_TRUE);
        }
        sf_set_string(f, SF_STR_TITLE, "Voix claire");
        sf_set_string(f, SF_STR_ARTIST, "Tessaly");
        const int frames = 24000;
        std::vector<float> s(static_cast<size_t>(frames * channels));
        for (int i = 0; i < frames; ++i)
            s[static_cast<size_t>(i * channels + toneChannel)] =
                static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
        sf_writef_float(f, s.data(), frames);
        sf_close(f);
        return p;
    }
};

std::vector<int> channelMap(const std::string& file) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<int> map(static_cast<size_t>(info.channels));
    const bool has = sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    sf_close(f);
    return has ? map : std::vector<int>{};
}

std::string tag(const std::string& file, int kind) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return {};
    const char* text = sf_get_string(f, kind);
    std::string value = text ? text : "";
    sf_close(f);
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// surround files

// A Mid band on a 5.1 file lifts the centre's tone and leaves every other channel silent: the centre and
// the LFE each go through alone, whether the layout comes from a WAV channel mask or from the order FLAC
// and Ogg define for six channels (Opus, as Vorbis, puts the centre second; libvorbis leaks when it
// encodes six channels, which the sanitizers would report). The WAV output holds them in its mask's order:
// the centre third, the LFE fourth.
TEST_F(ZelLayouts, SurroundChannelsPairByTheirLayout) {
    struct Case {
        const char* name;
        int format;
        int centre;
        std::vector<int> map;
        double tolerance;  // Opus is lossy
    };
    const std::vector<Case> cases{
        {"mask.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, {FL, FR, FC, LFE, BL, BR}, 0.05},
        {"order.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, {}, 0.05},
        {"order.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, {}, 0.5},
    };
    constexpr int kCentre = 2, kLfe = 3;
    for (const Case& c : cases) {
        const std::string in = writeTone(c.name, c.format, 6, c.centre, c.map);
        const std::string out = path("out.wav");
        const Result r =
            zel({"render", kOrvane, in, out, "-e", "float", "--set", "b4_stereo=Mid", "--set", "b4_gain=+6"});
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        const Wave w = readWave(out);
        ASSERT_EQ(w.info.channels, 6) << c.name;
        EXPECT_NEAR(rmsDb(w, kCentre, 4800), 20 * std::log10(0.25 / std::sqrt(2.0)) + 6.0, c.tolerance) << c.name;
        EXPECT_LT(rmsDb(w, kLfe, 4800), -70.0) << c.name << ": the centre leaked into the LFE";
        for (int ch = 0; ch < 6; ++ch) {
            if (ch != kCentre) {
                EXPECT_LT(rmsDb(w, ch, 4800), -70.0) << c.name << ", channel " << ch;
            }
        }
    }
}

// The channel mask survives a render, into WAV (written in its extensible form, which carries the mask)
// and CAF; a FLAC file's own order becomes a mask in WAV.
TEST_F(ZelLayouts, ChannelMasksAreKept) {
    const std::vector<int> surround{FL, FR, FC, LFE, BL, BR};
    const std::string masked = writeTone("mask.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, 2, surround);
    const std::string flac = writeTone("order.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 6, 2);
    for (const auto& [in, out] : {std::pair{masked, path("out.wav")}, std::pair{masked, path("out.caf")},
                                  std::pair{flac, path("from-flac.wav")}}) {
        const Result r = zel({"render", kOrvane, in, out});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(channelMap(out), surround) << in << " into " << out;
    }
    // A stereo WAV stays a plain one.
    const std::string stereo = writeSine("stereo.wav", 440, 48000, 2, 4800, 0.2);
    ASSERT_EQ(zel({"render", kOrvane, stereo, path("stereo-out.wav")}).code, 0);
    EXPECT_EQ(readWave(path("stereo-out.wav")).info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
}

// Channels move into the order the output's container defines: a WAV file's centre (third, by its mask)
// becomes an Opus file's second channel, and back.
TEST_F(ZelLayouts, ChannelsTakeTheOrderOfTheirContainer) {
    const std::string wav = writeTone("mask.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 6, 2, {FL, FR, FC, LFE, BL, BR});
    const std::string opus = writeTone("order.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 6, 1);
    struct Case {
        std::string in, out;
        int centre;
    };
    for (const Case& c : {Case{wav, path("to.opus"), 1}, Case{opus, path("to.wav"), 2}}) {
        const Result r = zel({"render", kOrvane, c.in, c.out});
        ASSERT_EQ(r.code, 0) << r.err;
        const Wave w = readWave(c.out);
        ASSERT_EQ(w.info.channels, 6);
        for (int ch = 0; ch < 6; ++ch) {
            if (ch == c.centre) {
                EXPECT_NEAR(rmsDb(w, ch, 4800), 20 * std::log10(0.25 / std::sqrt(2.0)), 0.5) << c.out;
            } else {
                EXPECT_LT(rmsDb(w, ch, 4800), -70.0) << c.out << ", channel " << ch;
            }
        }
    }
    EXPECT_EQ(channelMap(path("to.wav")), (std::vector<int>{FL, FR, FC, LFE, BL, BR}));
}

// Title and artist go along into every container that holds texts, and a container without room for
// them (W64) is written all the same.
TEST_F(ZelLayouts, TagsAreKept) {
    const std::string in = writeTone("tagged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 0);
    for (const char* name : {"out.wav", "out.flac", "out.ogg", "out.aiff"}) {
        const Result r = zel({"render", kOrvane, in, path(name)});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_EQ(tag(path(name), SF_STR_TITLE), "Voix claire") << name;
        EXPECT_EQ(tag(path(name), SF_STR_ARTIST), "Tessaly") << name;
    }
    const Result r = zel({"render", kOrvane, in, path("out.w64")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readWave(path("out.w64")).info.frames, 24000);
}

// ---------------------------------------------------------------------------------------------------------
// encodings chosen without --encoding

// An MP3 input keeps nothing of its encoding in a WAV file (libsndfile would accept MPEG in WAV, then fail
// to write it): 24-bit integers, as for any input whose encoding the container cannot hold.
TEST_F(ZelLayouts, CompressedInputsGetAnEncodingTheOutputHolds) {
    const std::string mp3 = writeTone("in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 0);
    struct Case {
        const char* out;
        int format;
    };
    for (const Case& c : {Case{"from-mp3.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                          Case{"from-mp3.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                          Case{"from-mp3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}}) {
        const Result r = zel({"render", kOrvane, mp3, path(c.out)});
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(readWave(path(c.out)).info.format, c.format) << c.out;
    }
}

// generate writes float where the container holds it, else what the container holds best; its sine must
// lie below half the rate, and a frequency it refuses is named in a short line.
TEST_F(ZelLayouts, GenerateWritesEveryContainer) {
    struct Case {
        const char* out;
        int format;
    };
    for (const Case& c :
         {Case{"g.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT}, Case{"g.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
          Case{"g.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}, Case{"g.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}}) {
        const Result r = zel({"generate", path(c.out), "--seconds", "0.2"});
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(readWave(path(c.out)).info.format, c.format) << c.out;
    }
    for (const char* freq : {"0", "-5", "24000", "30000"}) {
        const Result r = zel({"generate", path("f.wav"), "--freq", freq});
        EXPECT_NE(r.code, 0) << freq;
        EXPECT_NE(r.err.find("below 24000 Hz, half the rate"), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 120u) << r.err;
        EXPECT_FALSE(exists(path("f.wav")));
    }
    EXPECT_EQ(zel({"generate", path("f.wav"), "--freq", "20000", "--seconds", "0.1"}).code, 0);
}

}  // namespace
