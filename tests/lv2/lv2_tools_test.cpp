// Orvane.lv2 through Debian's own LV2 programs: lv2info lists its ports as the descriptors say, lv2apply
// renders a file through it, and sord_validate finds its Turtle consistent with the vocabulary lv2-dev ships.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneEq.h"

namespace {

constexpr const char* kUri = "urn:tessaly:orvane";

// Runs a shell command with the build's bundles first on LV2_PATH and returns what it printed.
std::string output(const std::string& command) {
    // Standard error is merged in, so a tool's complaint ends up in the text that the tests print
    // on failure.
    const std::string full = "LV2_PATH='" LV2_BUNDLES ":/usr/lib/lv2' " + command + " 2>&1";
    std::string text;
    FILE* pipe = popen(full.c_str(), "r");
    // No pipe gives an empty text, in which the callers' searches then find nothing.
    if (!pipe) return text;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    pclose(pipe);
    return text;
}

// One "Port N:" section of lv2info: its lines, trimmed.
std::map<int, std::vector<std::string>> portSections(const std::string& info) {
    std::map<int, std::vector<std::string>> ports;
    std::istringstream lines(info);
    std::string line;
    // Stays -1 until the first port header, so the plug-in's general lines before it are dropped.
    int current = -1;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t");
        // Skipping blank lines also guarantees that line.back() below has a character to look at.
        if (first == std::string::npos) continue;
        line = line.substr(first);
        if (line.rfind("Port ", 0) == 0 && line.back() == ':') {
            // For "Port 12:" the text from position 5 is "12:", and stoi stops at the colon and
            // gives 12.
            current = std::stoi(line.substr(5));
            continue;
        }
        // The map entry appears with the section's first detail line, so a header with nothing
        // under it is not counted as a port.
        if (current >= 0) ports[current].push_back(line);
    }
    return ports;
}

bool has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Six decimals, the form the listing is compared in: 6 becomes "6.000000".
std::string printed(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

TEST(Lv2Info, ListsFourAudioPortsAndOneControlPortPerParameter) {
    const std::string info = output("'" LV2INFO "' " + std::string(kUri));
    // Checked first, so that a plug-in lv2info could not find fails with the tool's own words
    // instead of a port count.
    ASSERT_NE(info.find("Parametric EQ Plugin"), std::string::npos) << info.substr(0, 2000);
    const auto ports = portSections(info);
    // Four audio ports and 97 parameters. Stopping here on a mismatch keeps the at() calls below
    // from throwing on a short list.
    ASSERT_EQ(ports.size(), 101u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_TRUE(has(ports.at(p), "lv2core#AudioPort")) << p;
        EXPECT_TRUE(has(ports.at(p), p < 2 ? "lv2core#InputPort" : "lv2core#OutputPort")) << p;
    }
    OrvaneEq orvane;
    for (int i = 0; i < orvane.numParams(); ++i) {
        const zel::Param& param = orvane.params[static_cast<size_t>(i)];
        const auto& port = ports.at(4 + i);
        SCOPED_TRACE(param.id);
        EXPECT_TRUE(has(port, "lv2core#ControlPort"));
        EXPECT_TRUE(has(port, "lv2core#InputPort"));
        EXPECT_TRUE(has(port, "Symbol:      " + param.id));
        EXPECT_TRUE(has(port, "Name:        " + param.name));
        EXPECT_TRUE(has(port, "Minimum:     " + printed(param.min)));
        EXPECT_TRUE(has(port, "Maximum:     " + printed(param.max)));
        // The descriptor's value, not its trip through the normalised value (8000, not 7999.999512).
        EXPECT_TRUE(has(port, "Default:     " + printed(param.defaultValue)));
        // Comparing the two booleans checks both directions: the property must be there for this
        // kind of parameter and absent for the others. A choice needs both enumeration and
        // integer.
        EXPECT_EQ(has(port, "lv2core#toggled"), param.kind == zel::Param::Bool);
        EXPECT_EQ(has(port, "lv2core#enumeration"), param.kind == zel::Param::Choice);
        EXPECT_EQ(has(port, "lv2core#integer"), param.kind == zel::Param::Choice);
        EXPECT_EQ(has(port, "port-props#logarithmic"), param.usesLogMapping());
        for (const std::string& label : param.choices) EXPECT_TRUE(has(port, "= \"" + label + "\""));
    }
}

// Units are not in lv2info's listing; the Turtle carries them for hosts that show them.
TEST(Lv2Turtle, UnitsFollowTheParametersValues) {
    std::FILE* file = std::fopen(LV2_BUNDLES "/Orvane.lv2/orvane.ttl", "rb");
    ASSERT_NE(file, nullptr);
    std::string ttl;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) ttl.append(buffer.data(), n);
    std::fclose(file);
    // Finds the port by its symbol and takes the first unit after it, provided it comes before the
    // bracket that closes the port; a later one belongs to another port, and the result is then
    // empty. The searched prefix "units:unit units:" is 17 characters long, so "units:unit
    // units:db ;" yields "db".
    auto unitOf = [&ttl](const std::string& symbol) {
        // The closing quote is part of the search, so a symbol does not match a longer one that
        // starts the same way.
        const size_t at = ttl.find("lv2:symbol \"" + symbol + "\"");
        const size_t end = ttl.find("\n    ]", at);
        const size_t unit = ttl.find("units:unit units:", at);
        return at == std::string::npos || unit > end
                   ? std::string()
                   : ttl.substr(unit + 17, ttl.find_first_of(" ;\n", unit + 17) - unit - 17);
    };
    // An empty string stands for a port that must carry no unit.
    const std::map<std::string, std::string> expected = {
        {"out", "db"},     {"b1_freq", "hz"}, {"b1_gain", "db"}, {"b1_q", ""},  {"b1_drange", "db"},
        {"b1_dthr", "db"}, {"b1_att", "ms"},  {"b1_rel", "ms"},  {"b1_on", ""}, {"b1_shape", ""}};
    for (const auto& [symbol, unit] : expected) EXPECT_EQ(unitOf(symbol), unit) << symbol;
}

TEST(Lv2Turtle, ValidatesAgainstTheShippedVocabulary) {
    const std::string result = output(
        "'" SORD_VALIDATE "' $(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\\.ttl$') '" LV2_BUNDLES "'/Orvane.lv2/*.ttl");
    EXPECT_NE(result.find("Found 0 errors"), std::string::npos) << result;
}

// ---- lv2apply --------------------------------------------------------------------------------------

constexpr int kRate = 48000;

bool writeSine(const std::string& path, double hz, int frames) {
    SF_INFO format{};
    format.samplerate = kRate;
    format.channels = 2;
    // Float samples keep the level measurement free of integer rounding and clipping.
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (!file) return false;
    // Interleaved stereo: frame k occupies elements 2k and 2k + 1, both with the same sample.
    std::vector<float> frame(2 * static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        frame[2 * k] = frame[2 * k + 1] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * k / kRate));
    // libsndfile counts frames here, not single samples, so a complete write returns `frames` and
    // not twice that.
    const sf_count_t written = sf_writef_float(file, frame.data(), frames);
    sf_close(file);
    return written == frames;
}

// Returns interleaved samples. If the file cannot be opened the result is empty and `channels`
// keeps the caller's value, which is why the test starts it at 0.
std::vector<float> readFrames(const std::string& path, int& channels) {
    // libsndfile expects the format field to be zero when it opens a file for reading.
    SF_INFO format{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
    if (!file) return {};
    channels = format.channels;
    std::vector<float> samples(static_cast<size_t>(format.frames * format.channels));
    sf_readf_float(file, samples.data(), format.frames);
    sf_close(file);
    return samples;
}

// The RMS level of one channel from `from` on, in dB.
double levelDb(const std::vector<float>& interleaved, int channels, int channel, size_t from) {
    double sum = 0.0;
    size_t count = 0;
    // Steps through one channel of the interleaved data: from frame 4800, channel 1 of a stereo
    // file starts at element 9601 and moves on by 2.
    for (size_t k = from * channels + channel; k < interleaved.size(); k += channels, ++count)
        sum += double(interleaved[k]) * interleaved[k];
    // Ten times the logarithm of the mean square equals twenty times that of the RMS. A sine of
    // amplitude 0.25 has a mean square of 0.03125, so about -15.05 dB. `from` must lie before the
    // last frame's end, or there is nothing to average.
    return 10.0 * std::log10(sum / double(count));
}

TEST(Lv2Apply, BellAtSixDecibelsMeasuresSixDecibels) {
#if defined(ZEL_SANITIZED_BUILD)
    GTEST_SKIP() << "a sanitizer build's library cannot load into lv2apply";
#endif
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zel-lv2apply-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "sine.wav").string(), out = (folder / "bell.wav").string();
    ASSERT_TRUE(writeSine(in, 1000.0, kRate));
    const std::string log = output("'" LV2APPLY "' -i '" + in + "' -o '" + out + "' -c b4_gain 6 " + kUri);
    int inChannels = 0, outChannels = 0;
    const std::vector<float> dry = readFrames(in, inChannels);
    const std::vector<float> wet = readFrames(out, outChannels);
    // Both files are in memory by now; removing the folder before the assertions means a failing
    // one does not leave it behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(outChannels, 2) << log;
    ASSERT_EQ(wet.size(), dry.size()) << log;
    // Skips the first 4800 frames, a tenth of a second, so the filter's onset does not count. The
    // remaining 43200 frames hold exactly 900 periods of the 1000 Hz sine, 48 frames each, so no
    // partial period skews the level.
    const size_t settled = kRate / 10;
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(levelDb(wet, 2, c, settled) - levelDb(dry, 2, c, settled), 6.0, 0.05) << "channel " << c;
}

}  // namespace
