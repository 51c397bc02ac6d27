// zel render as a user meets it with real files: interruptions, channel counts, containers, encodings,
// damaged inputs, dither, automation and the memory a long render takes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>

#include <csignal>

#include "zel_tool_fixture.h"

extern char** environ;

namespace {

using namespace zeltest;

class ZelRender : public ZelTool {
protected:
    // A file of one sine per channel, channel c at amplitudes[c].
    std::string writeChannels(const std::string& name, const std::vector<double>& amplitudes, double hz, int rate,
                              int64_t frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) const {
        const std::string p = path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = static_cast<int>(amplitudes.size());
        info.format = format;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        std::vector<float> block(4096 * amplitudes.size());
        for (int64_t at = 0; at < frames; at += 4096) {
            const int64_t n = std::min<int64_t>(4096, frames - at);
            for (int64_t i = 0; i < n; ++i)
                for (size_t c = 0; c < amplitudes.size(); ++c)
                    block[static_cast<size_t>(i) * amplitudes.size() + c] = static_cast<float>(
                        amplitudes[c] * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(at + i) / rate));
            sf_writef_float(f, block.data(), n);
        }
        sf_close(f);
        return p;
    }

    // Starts zel without waiting, its standard error in a file.
    pid_t spawn(const std::vector<std::string>& args) const {
        std::vector<std::string> all{kZel};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, kZel.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    bool temporaryFileHere() const {
        for (const auto& name : filesHere())
            if (name.find(".tmp") != std::string::npos) return true;
        return false;
    }

    // Whether process pid has a temporary file open here: a named one, or an unnamed one (which its
    // descriptors show as "#inode (deleted)").
    bool writingHere(pid_t pid) const {
        if (temporaryFileHere()) return true;
        std::error_code ec;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string target = fs::read_symlink(it->path(), ec).string();
            if (target.rfind(dir + "/#", 0) == 0) return true;
        }
        return false;
    }
};

// ---------------------------------------------------------------------------------------------------------
// interruption

// Ctrl-C and SIGTERM in the middle of a render remove the temporary file, keep the earlier output as it
// was and end the process by the signal, as a shell expects.
TEST_F(ZelRender, InterruptedRenderLeavesNoFile) {
    const std::string in =
        writeChannels("long.wav", {0.2, 0.2}, 440, 48000, 48000 * 240, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string out = path("out.wav");
    for (int sig : {SIGINT, SIGTERM}) {
        std::ofstream(out) << "earlier output";
        const pid_t pid = spawn({"render", kOrvane, in, out, "--block", "64"});
        ASSERT_GT(pid, 0);
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            seen = writingHere(pid);
            if (!seen) ::usleep(500);
        }
        EXPECT_TRUE(seen) << "no temporary file appeared";
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_FALSE(temporaryFileHere()) << "signal " << sig;
        EXPECT_EQ(slurp(out), "earlier output") << "signal " << sig;
    }
}

// ---------------------------------------------------------------------------------------------------------
// channels

// Files wider than stereo go through the plug-in in stereo pairs, an odd last channel as mono: every
// channel comes out, each lifted by the bell.
TEST_F(ZelRender, EveryChannelComesOut) {
    for (const std::vector<double>& amplitudes :
         {std::vector<double>{0.05, 0.1, 0.15, 0.2}, std::vector<double>{0.05, 0.1, 0.15}}) {
        const std::string in = writeChannels("wide.wav", amplitudes, 1000, 48000, 24000);
        const Result r = zel({"render", kOrvane, in, path("out.wav"), "--set", "b4_gain=+6"});
        ASSERT_EQ(r.code, 0) << r.err;
        const Wave out = readWave(path("out.wav"));
        ASSERT_EQ(out.info.channels, static_cast<int>(amplitudes.size()));
        EXPECT_EQ(out.info.frames, 24000);
        for (size_t c = 0; c < amplitudes.size(); ++c)
            EXPECT_NEAR(rmsDb(out, static_cast<int>(c), 4800), 20 * std::log10(amplitudes[c] / std::sqrt(2.0)) + 6.0,
                        0.1)
                << amplitudes.size() << " channels, channel " << c;
    }
}

// A plug-in with one input and one output runs once per channel of a stereo file.
TEST_F(ZelRender, MonoPluginsRunOncePerChannel) {
    if (!exists(kZamEq)) GTEST_SKIP() << "ZamEQ2 is not installed";
    const std::string in = writeChannels("stereo.wav", {0.1, 0.2}, 1000, 48000, 24000);
    const Result r = zel({"render", kZamEq, in, path("out.wav")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Wave out = readWave(path("out.wav"));
    ASSERT_EQ(out.info.channels, 2);
    EXPECT_NEAR(rmsDb(out, 0, 4800), 20 * std::log10(0.1 / std::sqrt(2.0)), 0.1);
    EXPECT_NEAR(rmsDb(out, 1, 4800), 20 * std::log10(0.2 / std::sqrt(2.0)), 0.1);
}

// ---------------------------------------------------------------------------------------------------------
// containers and encodings

TEST_F(ZelRender, ExtensionChoosesTheContainer) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 9600, 0.2);
    struct Case {
        std::string name;
        int format;           // container | encoding, 0 when refused
        const char* message;  // part of the refusal
    };
    const std::vector<Case> cases{
        {"x.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, nullptr},
        {"x.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, nullptr},
        {"x.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, nullptr},
        {"x.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, nullptr},
        {"x.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, nullptr},
        {"noext", 0, "give it an extension"},
        {"x.xyz", 0, "writes no .xyz files"},
    };
    for (const auto& c : cases) {
        const Result r = zel({"render", kOrvane, in, path(c.name)});
        if (!c.format) {
            EXPECT_NE(r.code, 0) << c.name;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
            EXPECT_FALSE(exists(path(c.name))) << c.name;
            continue;
        }
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        const Wave w = readWave(path(c.name));
        EXPECT_EQ(w.info.format, c.format) << c.name;
        EXPECT_EQ(w.info.channels, 2) << c.name;
    }
    // MPEG audio, not a WAV under the name: an ID3 tag or a frame sync word.
    const std::string mp3 = slurp(path("x.mp3"));
    ASSERT_GT(mp3.size(), 4u);
    EXPECT_TRUE(mp3.substr(0, 3) == "ID3" || (uint8_t(mp3[0]) == 0xFF && (uint8_t(mp3[1]) & 0xE0) == 0xE0));
    EXPECT_NE(mp3.substr(0, 4), "RIFF");
}

TEST_F(ZelRender, EncodingsTheContainerCannotHoldAreRefused) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    for (const auto& [name, encoding, message] :
         {std::tuple{"x.flac", "float", "FLAC (Free Lossless Audio Codec) files hold pcm16, pcm24"},
          std::tuple{"x.mp3", "pcm16", "hold only their own encoding"},
          std::tuple{"x.wav", "pcm12", "unknown sample encoding"}}) {
        const Result r = zel({"render", kOrvane, in, path(name), "--encoding", encoding});
        EXPECT_NE(r.code, 0) << name;
        EXPECT_NE(r.err.find(message), std::string::npos) << name << ": " << r.err;
        EXPECT_FALSE(exists(path(name))) << name;
    }
}

// Integer files clip at full scale: the warning counts the samples, and offers float only where the
// container holds it.
TEST_F(ZelRender, ClippingIsCounted) {
    const std::string in = writeChannels("loud.wav", {0.8, 0.8}, 1000, 48000, 4800);
    const std::vector<std::string> loud{"--set", "b4_gain=+6"};
    auto render = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args{"render", kOrvane, in, path(name)};
        args.insert(args.end(), loud.begin(), loud.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return zel(args);
    };
    const Result f = render("float.wav", {});
    ASSERT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(f.err, "");
    const Wave wide = readWave(path("float.wav"));
    const auto beyond =
        std::count_if(wide.samples.begin(), wide.samples.end(), [](float v) { return std::fabs(v) > 1.0f; });
    ASSERT_GT(beyond, 1000);
    const std::string count = std::to_string(beyond) + " samples beyond full scale were clipped";
    const Result wav = render("x.wav", {"--encoding", "pcm24"});
    ASSERT_EQ(wav.code, 0) << wav.err;
    EXPECT_NE(wav.err.find(count + " in " + path("x.wav") + "; --encoding float keeps them"), std::string::npos)
        << wav.err;
    const Result flac = render("x.flac", {});
    ASSERT_EQ(flac.code, 0) << flac.err;
    EXPECT_NE(flac.err.find(count), std::string::npos) << flac.err;
    EXPECT_EQ(flac.err.find("float"), std::string::npos) << flac.err;
}

// ---------------------------------------------------------------------------------------------------------
// damaged inputs

TEST_F(ZelRender, DamagedInputsAreNamed) {
    const std::string whole =
        slurp(writeSine("whole.wav", 440, 44100, 2, 176400, 0.2, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const size_t data = whole.find("data") + 8;
    std::ofstream(path("cut.wav"), std::ios::binary) << whole.substr(0, data + 739 * 4);
    std::ofstream(path("empty.wav"), std::ios::binary) << whole.substr(0, data);

    const Result cut = zel({"render", kOrvane, path("cut.wav"), path("cut-out.wav")});
    EXPECT_EQ(cut.code, 0) << cut.err;
    EXPECT_NE(cut.err.find("is cut short: it holds 739 of the 176400 frames its header announces"), std::string::npos)
        << cut.err;
    EXPECT_EQ(readWave(path("cut-out.wav")).info.frames, 739);

    const Result empty = zel({"render", kOrvane, path("empty.wav"), path("empty-out.wav")});
    EXPECT_NE(empty.code, 0);
    EXPECT_NE(empty.err.find("holds no audio"), std::string::npos) << empty.err;
    EXPECT_FALSE(exists(path("empty-out.wav")));

    const Result whole_ = zel({"render", kOrvane, path("whole.wav"), path("whole-out.wav")});
    EXPECT_EQ(whole_.err, "");
}

TEST_F(ZelRender, MissingOutputFolderIsNamed) {
    const std::string in = writeSine("in.wav", 440, 48000, 2, 4800, 0.2);
    const Result r = zel({"render", kOrvane, in, path("no-such-dir/out.wav")});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("the folder '" + path("no-such-dir") + "' does not exist"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------------------------------------------------
// dither

// A sine of 0.4 of a 16-bit step vanishes when rounded; TPDF dither keeps it, on average, in the noise.
TEST_F(ZelRender, DitherKeepsWhatRoundingLoses) {
    const double step = 1.0 / 32768.0;
    const int frames = 96000;
    const std::string in = writeChannels("quiet.wav", {0.4 * step, 0.4 * step}, 1000, 48000, frames);
    auto sineAmplitude = [&](const Wave& w) {
        double sum = 0;
        for (int i = 0; i < frames; ++i)
            sum += w.samples[static_cast<size_t>(2 * i)] * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
        return 2.0 * sum / frames;
    };
    ASSERT_EQ(zel({"render", kOrvane, in, path("plain.wav"), "-e", "pcm16", "--dither", "none"}).code, 0);
    const Wave plain = readWave(path("plain.wav"));
    EXPECT_TRUE(std::all_of(plain.samples.begin(), plain.samples.end(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(zel({"render", kOrvane, in, path("dithered.wav"), "-e", "pcm16"}).code, 0);  // on by default
    const Wave dithered = readWave(path("dithered.wav"));
    EXPECT_NEAR(sineAmplitude(dithered) / step, 0.4, 0.04);
    EXPECT_EQ(zel({"render", kOrvane, in, path("x.wav"), "--dither", "shaped"}).code, 1);
}

// ---------------------------------------------------------------------------------------------------------
// automation

// A lane moves the gain as a host would: a ramp from -12 to +12 dB over two seconds passes -6 dB at half
// a second and +6 dB at one and a half.
TEST_F(ZelRender, AutomationMovesAParameter) {
    const std::string in = writeChannels("sine.wav", {0.1, 0.1}, 1000, 48000, 96000);
    std::ofstream(path("gain.csv")) << "time,value\n0,-12\n2,+12 dB\n";
    const Result r = zel({"render", kOrvane, in, path("out.wav"), "--automate", "b4_gain=" + path("gain.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    const Wave out = readWave(path("out.wav"));
    auto levelAround = [&](double seconds) {
        double sum = 0;
        const int from = static_cast<int>(seconds * 48000) - 480, to = from + 960;
        for (int i = from; i < to; ++i) sum += double(out.samples[size_t(2 * i)]) * out.samples[size_t(2 * i)];
        return 10 * std::log10(sum / 960) - 20 * std::log10(0.1 / std::sqrt(2.0));
    };
    EXPECT_NEAR(levelAround(0.5), -6.0, 0.3);
    EXPECT_NEAR(levelAround(1.0), 0.0, 0.3);
    EXPECT_NEAR(levelAround(1.5), 6.0, 0.3);

    std::ofstream(path("bad.csv")) << "0,0\n1,-3\n0.5,2\n";
    const Result bad = zel({"render", kOrvane, in, path("x.wav"), "--automate", "b4_gain=" + path("bad.csv")});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
}

// ---------------------------------------------------------------------------------------------------------
// memory

// Twenty minutes at 96 kHz: the render streams, so what it keeps resident does not grow with the file
// (held whole, the samples alone would take 1.8 GB). The input is a sparse WAV of silence, so that it
// takes no room on disk and no time to write, and the output is undithered FLAC, which stores silence
// in little room.
TEST_F(ZelRender, LongRenderStreams) {
    if (ZEL_SANITIZED) GTEST_SKIP() << "resident size means little under the sanitizers";
    const uint32_t frames = 96000u * 60u * 20u, bytes = frames * 4u;
    std::string header = "RIFF";
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) header += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le(36 + bytes, 4);
    header += "WAVEfmt ";
    for (const auto& [value, size] :
         {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {96000u, 4}, {96000u * 4u, 4}, {4u, 2}, {16u, 2}})
        le(value, size);
    header += "data";
    le(bytes, 4);
    std::ofstream(path("long.wav"), std::ios::binary) << header;
    fs::resize_file(path("long.wav"), header.size() + bytes);

    const pid_t pid = spawn({"render", kOrvane, path("long.wav"), path("long-out.flac"), "--dither", "none"});
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(path("stderr.txt"));
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "kB resident";
    SF_INFO info{};
    SNDFILE* f = sf_open(path("long-out.flac").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.frames, frames);
}

}  // namespace
