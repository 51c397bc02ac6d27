// zel on the CLAP edition: info, render, preset and response answer for orvane.clap as for the VST 2
// library, parameters found by their ids, the very same samples, chunk and curve.
#include "zel_tool_fixture.h"

namespace zeltest {
namespace {

const std::string kOrvaneClap = ORVANE_CLAP_PLUGIN;

class ZelClap : public ZelTool {};

TEST_F(ZelClap, InfoListsTheCLAPEdition) {
    const Result r = zel({"info", kOrvaneClap});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* text : {"Orvane", "Tessaly", "2 in, 2 out", "parameters (97)", "4 Gain", "+0.0 dB", "Low Cut"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST_F(ZelClap, RenderPresetAndResponseAreThoseOfTheVst2Library) {
    const std::string in = writeSine("in.wav", 997.0, 48000, 2, 48000, 0.5, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<std::string> settings = {"--set",    "b4_gain=+6", "--set",         "b4_q=2", "--set",
                                               "b2_on=on", "--set",      "b2_drange=-12", "--set",  "b1_freq=1.5k"};
    auto with = [&settings](std::vector<std::string> args) {
        args.insert(args.end(), settings.begin(), settings.end());
        return args;
    };
    for (const std::string& plugin : {kOrvane, kOrvaneClap}) {
        const std::string tag = plugin == kOrvane ? "vst2" : "clap";
        ASSERT_EQ(zel(with({"render", plugin, in, path(tag + ".wav"), "-e", "float"})).code, 0) << tag;
        ASSERT_EQ(zel(with({"preset", "save", plugin, path(tag + ".raw"), "--format", "raw"})).code, 0) << tag;
        ASSERT_EQ(zel(with({"response", plugin, "--csv", path(tag + ".csv")})).code, 0) << tag;
    }
    const Wave vst2 = readWave(path("vst2.wav")), clap = readWave(path("clap.wav"));
    ASSERT_EQ(vst2.samples.size(), 96000u);
    EXPECT_TRUE(vst2.samples == clap.samples);
    EXPECT_EQ(slurp(path("vst2.raw")), slurp(path("clap.raw")));
    // The curve at rest; the dynamic band's full range is drawn from the SDK's tool requests, which only
    // the VST 2 library answers.
    const auto vst2Curve = readCsv(path("vst2.csv")), clapCurve = readCsv(path("clap.csv"));
    ASSERT_EQ(vst2Curve.size(), clapCurve.size());
    ASSERT_FALSE(clapCurve.empty());
    for (size_t k = 0; k < clapCurve.size(); ++k) {
        ASSERT_GE(vst2Curve[k].size(), 3u);
        ASSERT_EQ(clapCurve[k].size(), 3u);
        EXPECT_TRUE(std::equal(clapCurve[k].begin(), clapCurve[k].end(), vst2Curve[k].begin())) << "row " << k;
    }

    // A state saved from one edition loads into the other.
    const Result loaded =
        zel({"preset", "load", kOrvaneClap, path("vst2.raw"), "--save", path("again.raw"), "--format", "raw"});
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    EXPECT_EQ(slurp(path("again.raw")), slurp(path("vst2.raw")));
}

}  // namespace
}  // namespace zeltest
