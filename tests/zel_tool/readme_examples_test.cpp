// What the README tells users, checked against the tool: every setting of its render examples changes
// the sound, and the clicks its kept behaviours list measure as it says.
#include "zel_tool_fixture.h"

namespace {

using namespace zeltest;

const std::string kReadme = README_FILE;

// The --set values of every `zel render` line of the README, one list per line.
std::vector<std::vector<std::string>> renderExampleSettings() {
    std::vector<std::vector<std::string>> examples;
    std::istringstream text(slurp(kReadme));
    for (std::string line; std::getline(text, line);) {
        if (line.find("zel render ") == std::string::npos) continue;
        std::vector<std::string> settings;
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string word, last; words >> word; last = word)
            if (last == "--set" || last == "-s") settings.push_back(word);
        if (!settings.empty()) examples.push_back(settings);
    }
    return examples;
}

bool sameSamples(const Wave& a, const Wave& b) {
    if (a.samples.size() != b.samples.size()) return false;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::fabs(a.samples[i] - b.samples[i]) > 1e-6f) return false;
    return true;
}

// Leaving out any one setting of an example changes the output: none of them is there for nothing.
TEST_F(ZelTool, EveryReadmeRenderSettingActs) {
    const auto examples = renderExampleSettings();
    ASSERT_FALSE(examples.empty()) << "no render example with --set in " << kReadme;
    ASSERT_EQ(zel({"generate", path("noise.wav"), "--signal", "noise", "--seconds", "0.5"}).code, 0);
    auto render = [&](const std::vector<std::string>& settings) {
        std::vector<std::string> args = {"render", kOrvane, path("noise.wav"), path("out.wav")};
        for (const auto& s : settings) args.insert(args.end(), {"--set", s});
        const Result r = zel(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return readWave(path("out.wav"));
    };
    for (const auto& example : examples) {
        const Wave all = render(example);
        for (size_t k = 0; k < example.size(); ++k) {
            auto without = example;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
            EXPECT_FALSE(sameSamples(all, render(without))) << example[k] << " changes nothing";
        }
    }
}

// The largest step between neighbouring samples of the left channel, from a frame on.
double largestStep(const Wave& w, int64_t from) {
    double step = 0.0;
    for (int64_t i = std::max<int64_t>(from, 1); i < w.info.frames; ++i)
        step = std::max(step, std::fabs(double(w.samples[size_t(i * w.info.channels)]) -
                                        w.samples[size_t((i - 1) * w.info.channels)]));
    return step;
}

std::string threeDecimals(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// A change one second in, on a 100 Hz tone: the README gives each step to three decimals.
TEST_F(ZelTool, ReadmeGivesTheClicksOfRestartingBands) {
    struct Case {
        const char* lane;  // the parameter that moves, and its value before and after
        const char *before, *after;
        double toneDb;
        std::vector<std::string> settings;
    } const cases[] = {
        {"b4_on", "on", "off", -20, {"b4_freq=100", "b4_gain=12"}},
        {"b4_stereo", "Stereo", "Mid", -20, {"b4_freq=100", "b4_gain=12"}},
        {"b4_shape", "Bell", "Low Shelf", -20, {"b4_freq=100", "b4_gain=12"}},
        {"b1_slope", "24 dB/oct", "12 dB/oct", -7.9588, {"b1_on=on"}},
        {"b4_slope", "24 dB/oct", "12 dB/oct", -20, {"b4_freq=100", "b4_gain=12"}},  // a slope a bell does not use
    };
    const std::string readme = slurp(kReadme);
    for (const auto& c : cases) {
        const std::string tone = path("tone.wav");
        ASSERT_EQ(zel({"generate", tone, "--signal", "sine", "--freq", "100", "--level", std::to_string(c.toneDb),
                       "--seconds", "1.5"})
                      .code,
                  0);
        std::ofstream(path("lane.csv")) << "0," << c.before << "\n1," << c.before << "\n1.0001," << c.after << "\n";
        std::vector<std::string> args = {"render",        kOrvane,      tone,
                                         path("out.wav"), "--automate", std::string(c.lane) + "=" + path("lane.csv")};
        for (const auto& s : c.settings) args.insert(args.end(), {"--set", s});
        const Result r = zel(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string step = threeDecimals(largestStep(readWave(path("out.wav")), 24000));
        EXPECT_NE(readme.find(" " + step), std::string::npos) << c.lane << " steps by " << step;
    }
    // Switching on does not click: no step beyond the slope of the boosted tone.
    ASSERT_EQ(zel({"generate", path("tone.wav"), "--signal", "sine", "--freq", "100", "--level", "-20"}).code, 0);
    std::ofstream(path("lane.csv")) << "0,off\n1,off\n1.0001,on\n";
    ASSERT_EQ(zel({"render", kOrvane, path("tone.wav"), path("out.wav"), "--set", "b4_freq=100", "--set", "b4_gain=12",
                   "--automate", "b4_on=" + path("lane.csv")})
                  .code,
              0);
    EXPECT_LT(largestStep(readWave(path("out.wav")), 24000), 2 * std::numbers::pi * 100 / 48000 * 0.4 * 1.02);
}

}  // namespace
