// Inputs with NaN and infinite samples: the plug-in gets silence in their place, the user a warning that
// says how many there were and where the first one is, and the output file stays finite.
#include <limits>

#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

// A 1 kHz stereo sine at half scale with the given samples replaced.
std::string writeDamaged(const std::string& p, const std::vector<std::tuple<int, int, float>>& damage) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> s(48000 * 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * double(i / 2) / 48000));
    for (const auto& [frame, channel, value] : damage) s[size_t(frame * 2 + channel)] = value;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    sf_writef_float(f, s.data(), 48000);
    sf_close(f);
    return p;
}

TEST_F(ZelTool, NonFiniteInputSamplesBecomeSilence) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const std::string damaged =
        writeDamaged(path("damaged.wav"), {{24000, 0, nan}, {30000, 1, kInf}, {30001, 1, -kInf}});
    const std::string mended = writeDamaged(path("mended.wav"), {{24000, 0, 0.0f}, {30000, 1, 0.0f}, {30001, 1, 0.0f}});
    for (const char* encoding : {"float", "pcm24"}) {
        SCOPED_TRACE(encoding);
        const Result r = zel({"render", kOrvane, damaged, path("out.wav"), "-e", encoding, "--set", "b4_gain=+6"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("holds 3 samples that are not finite (NaN or infinite), the first at 0.500 s (frame "
                             "24000, channel 1): the plug-in got 0 instead"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("clipped"), std::string::npos) << r.err;
        // The same samples as a render of the file with zeros in their place: nothing else was touched.
        ASSERT_EQ(zel({"render", kOrvane, mended, path("ref.wav"), "-e", encoding, "--set", "b4_gain=+6"}).code, 0);
        const Wave out = readWave(path("out.wav")), ref = readWave(path("ref.wav"));
        ASSERT_EQ(out.samples.size(), ref.samples.size());
        for (size_t i = 0; i < out.samples.size(); ++i) ASSERT_EQ(out.samples[i], ref.samples[i]) << "sample " << i;
    }
}

// A finite input the plug-in turns into infinities: the file holds 0 in their place, and says so.
TEST_F(ZelTool, NonFiniteOutputSamplesAreNotWritten) {
    const std::string loud = writeDamaged(path("loud.wav"), {{12000, 0, 3e38f}});
    const Result r = zel({"render", kOrvane, loud, path("out.wav"), "-e", "float", "--set", "b4_gain=+30"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("the plug-in got 0 instead"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Orvane returned "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the first at 0.250 s (frame 12000, channel 1): '" + path("out.wav") + "' holds 0 instead"),
              std::string::npos)
        << r.err;
    for (const float v : readWave(path("out.wav")).samples) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
