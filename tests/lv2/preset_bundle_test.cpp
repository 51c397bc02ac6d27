// Exact values and findable presets: the bundle's Turtle holds the descriptors' plain values in their
// shortest text, `zel preset save NAME.lv2` writes a bundle lilv finds on LV2_PATH and loads with its values,
// lv2_validate finds nothing wrong with either, and zel refuses an LV2 preset of another plug-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include "OrvaneEq.h"
#include "lilv_host.h"

namespace {

namespace fs = std::filesystem;

// The URI that lilv looks the plug-in up by, and the text that the refusal test replaces to turn
// one of zel's presets into another plug-in's.
constexpr const char* kUri = "urn:tessaly:orvane";

// The status is what pclose returns, a wait status and not a plain exit code, so the tests compare
// it only with zero. It stays -1 if the pipe cannot be opened.
struct Outcome {
    int status = -1;
    std::string output;
};

Outcome run(const std::string& command) {
    Outcome result;
    // A pipe opened for reading carries standard output alone, so standard error is joined to it;
    // the refusals are looked for in this text.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    // Closing the pipe also waits for the command to end, so the files it wrote can be read as
    // soon as this returns.
    result.status = pclose(pipe);
    return result;
}

// The quotes keep a tool path with spaces one shell word. The arguments reach the shell as they
// are, so callers quote their own paths.
std::string zel(const std::string& arguments) { return "'" ZEL_TOOL "' " + arguments; }

// A file that cannot be opened reads as an empty string, which is why callers that depend on the
// content check it first.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The text after `key` up to the next ' ', ';' or ']' in the port block of `symbol`.
std::string portField(const std::string& ttl, const std::string& symbol, const std::string& key) {
    // The closing quote is part of the search, so a symbol that merely begins with the wanted one
    // does not match.
    const size_t at = ttl.find("lv2:symbol \"" + symbol + "\"");
    if (at == std::string::npos) return {};
    // The next bracket of either kind bounds the search: a key found beyond it belongs to another
    // block, and the result is empty. Only fields written after the symbol are seen.
    const size_t block = ttl.find_first_of("[]", at);
    const size_t field = ttl.find(key, at);
    if (field == std::string::npos || (block != std::string::npos && field > block)) return {};
    // With the key "lv2:default " and the text "lv2:default 1.0 ;", this points at the 1 and the
    // result is "1.0". The keys end in a space so that the value starts right here.
    const size_t from = field + key.size();
    return ttl.substr(from, ttl.find_first_of(" ;]\n", from) - from);
}

// How many significant digits the shortest "%.*g" text that reads back as v has.
int shortestDigits(float v) {
    // Nine significant digits identify every finite float, so the loop ends by then. For 0.1f the
    // first try, "0.1", already reads back, giving 1. A NaN equals nothing, so v must not be one.
    for (int digits = 1;; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v) return digits;
    }
}

// Drops the exponent, sign and point, then the zeros at both ends: "8000.0" becomes 80000 and
// counts 1, "0.1" becomes 01 and counts 1, "-4.5" counts 2. Zero counts 1, as it does in
// shortestDigits.
int significantDigits(const std::string& text) {
    std::string digits;
    for (const char c : text.substr(0, text.find_first_of("eE")))
        if (c >= '0' && c <= '9') digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    const size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

// A Turtle number that reads back as exactly `expected`, written with no more digits than it needs.
void expectShortestText(const std::string& text, float expected, const std::string& what) {
    // A fatal assertion leaves only this helper, so the caller still checks its remaining fields.
    ASSERT_FALSE(text.empty()) << what;
    const float read = std::strtof(text.c_str(), nullptr);
    // Comparing bits rather than values also tells 0 from -0.
    EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(expected)) << what << ": " << text;
    // Reading back correctly is not enough: "6.0000001" also reads as 6.0f, but has eight
    // significant digits where one would do.
    EXPECT_LE(significantDigits(text), shortestDigits(expected)) << what << ": " << text;
}

TEST(Lv2Turtle, RangesAndDefaultsAreTheDescriptorsPlainValuesInShortestText) {
    const std::string ttl = readText(LV2_BUNDLES "/Orvane.lv2/orvane.ttl");
    ASSERT_FALSE(ttl.empty());
    OrvaneEq orvane;
    for (const zel::Param& param : orvane.params) {
        // Failures inside the helper are reported at the helper's lines, so the trace adds which
        // parameter was being checked.
        SCOPED_TRACE(param.id);
        expectShortestText(portField(ttl, param.id, "lv2:default "), param.defaultValue, "default");
        expectShortestText(portField(ttl, param.id, "lv2:minimum "), param.min, "minimum");
        expectShortestText(portField(ttl, param.id, "lv2:maximum "), param.max, "maximum");
    }
    // The values the issue saw go astray through the normalised value.
    EXPECT_EQ(portField(ttl, "b7_freq", "lv2:default "), "8000.0");
    // These fixed texts also pin the decimal point: "1" would pass the digit count above, but not
    // this.
    EXPECT_EQ(portField(ttl, "b4_q", "lv2:default "), "1.0");
    EXPECT_EQ(portField(ttl, "b4_q", "lv2:minimum "), "0.1");
}

class PresetBundle : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("zel-lv2-bundles-" + std::to_string(getpid()));

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // lv2_validate over the vocabulary, the plug-in's bundle and the given Turtle files.
    static Outcome validate(const std::string& files) {
        // The wildcard stands outside the quotes so that the shell expands it, while the folder's
        // path stays one word.
        return run("'" LV2_VALIDATE "' '" LV2_BUNDLES "'/Orvane.lv2/*.ttl " + files);
    }
};

TEST_F(PresetBundle, ZelWritesABundleLilvFindsAndLoadsWithItsValues) {
    const fs::path bundle = folder / "bright-vocal.lv2";
    // Values are given as plain numbers or by name; the checks at the end expect on as 1 and Notch
    // as 5.
    const std::string settings = " --set b4_gain=6 --set b6_on=on --set b6_shape=Notch --set b1_freq=33";
    const Outcome saved = run(zel("preset save '" ORVANE_PATH "' '" + bundle.string() + "'" + settings));
    ASSERT_EQ(saved.status, 0) << saved.output;
    ASSERT_TRUE(fs::is_regular_file(bundle / "manifest.ttl"));
    // The port values are the shortest that keep the chunk's values: 6, not 6.00000143.
    const std::string preset = readText(bundle / "bright-vocal.ttl");
    // The closing bracket belongs to the pattern: without it, a longer text that starts with 6.0
    // would match too.
    EXPECT_NE(preset.find("\"b4_gain\" ; pset:value 6.0 ]"), std::string::npos) << preset.substr(0, 3000);
    EXPECT_NE(preset.find("\"b1_freq\" ; pset:value 33.0 ]"), std::string::npos);

    // lilv takes its search path from the environment, so this has to come before the world is
    // made. The path holds both the plug-in's bundles and the folder with the new preset.
    ASSERT_EQ(setenv("LV2_PATH", (std::string(LV2_BUNDLES ":") + folder.string()).c_str(), 1), 0);
    lv2test::World world(kUri);
    ASSERT_NE(world.plugin(), nullptr);
    LilvNode* presetClass = lilv_new_uri(world.get(), LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass);
    lilv_node_free(presetClass);
    ASSERT_EQ(lilv_nodes_size(presets), 1u);
    // This node belongs to the collection, so the collection is freed only after the state has
    // been built from it.
    const LilvNode* uri = lilv_nodes_get(presets, lilv_nodes_begin(presets));
    // Discovery reads the manifests only; the file that describes the preset itself is loaded on
    // request.
    lilv_world_load_resource(world.get(), uri);
    LilvNode* labelProperty = lilv_new_uri(world.get(), LILV_NS_RDFS "label");
    LilvNode* label = lilv_world_get(world.get(), uri, labelProperty, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(lilv_node_as_string(label), "bright-vocal");  // no --name: the bundle's name
    lilv_node_free(label);
    lilv_node_free(labelProperty);

    // The state and the instance share this map, so the numbers that stand for URIs mean the same
    // to both.
    lv2test::UridMap urids;
    LilvState* state = lilv_state_new_from_world(world.get(), urids.map(), uri);
    lilv_nodes_free(presets);
    ASSERT_NE(state, nullptr);
    lv2test::Instance instance(world, urids, 48000.0, 256);
    ASSERT_TRUE(instance.ok());
    instance.restoreState(state);
    lilv_state_free(state);
    EXPECT_EQ(instance.control("b4_gain"), 6.0f);
    EXPECT_EQ(instance.control("b6_on"), 1.0f);
    EXPECT_EQ(instance.control("b6_shape"), 5.0f);
    EXPECT_EQ(instance.control("b1_freq"), 33.0f);
}

TEST_F(PresetBundle, Lv2ValidateFindsNoErrorInTheBundleOrInZelPresets) {
    const Outcome plugin = validate("");
    EXPECT_NE(plugin.output.find("Found 0 errors"), std::string::npos) << plugin.output;

    // Both forms that zel writes are validated: a bundle folder and a single Turtle file.
    const fs::path bundle = folder / "warm.lv2";
    const fs::path file = folder / "named.ttl";
    ASSERT_EQ(run(zel("preset save '" ORVANE_PATH "' '" + bundle.string() + "' --set b2_gain=-4.5")).status, 0);
    ASSERT_EQ(run(zel("preset save '" ORVANE_PATH "' '" + file.string() + "' --name \"Named\"")).status, 0);
    const Outcome presets = validate("'" + bundle.string() + "'/*.ttl '" + file.string() + "'");
    EXPECT_NE(presets.output.find("Found 0 errors"), std::string::npos) << presets.output;
}

// Each refusal is one line on standard error with a non-zero status, and leaves what it names untouched.
TEST_F(PresetBundle, ZelRefusesPresetsAndBundlesThatAreNotForIt) {
    const fs::path ours = folder / "ours.ttl";
    ASSERT_EQ(run(zel("preset save '" ORVANE_PATH "' '" + ours.string() + "'")).status, 0);
    std::string other = readText(ours);
    const size_t uri = other.find(kUri);
    ASSERT_NE(uri, std::string::npos);
    // Everything else stays as zel wrote it, so the preset differs from a valid one only in this
    // URI.
    other.replace(uri, std::string(kUri).size(), "urn:another:plugin");
    // The temporary stream closes at the end of the statement, so the file is complete before zel
    // reads it.
    std::ofstream(folder / "other.ttl", std::ios::binary) << other;

    // A plug-in's own bundle, and a bundle of two presets.
    fs::create_directories(folder / "Plugin.lv2");
    fs::copy_file(LV2_BUNDLES "/Orvane.lv2/manifest.ttl", folder / "Plugin.lv2" / "manifest.ttl");
    const std::string pluginManifest = readText(folder / "Plugin.lv2" / "manifest.ttl");
    const fs::path two = folder / "two.lv2";
    ASSERT_EQ(run(zel("preset save '" ORVANE_PATH "' '" + two.string() + "'")).status, 0);
    // Appending keeps the prefixes that the manifest already declares. The file more.ttl is never
    // written: the manifest's entry alone makes the count two.
    std::ofstream(two / "manifest.ttl", std::ios::app) << "\n<more.ttl>\n    a pset:Preset ;\n    lv2:appliesTo "
                                                          "<urn:tessaly:orvane> ;\n    rdfs:seeAlso <more.ttl> .\n";

    struct Case {
        std::string arguments;
        std::string message;
    };
    // The last quote opens the path argument, and each case closes it after its own path.
    const std::string plugin = "'" ORVANE_PATH "' '";
    const Case cases[] = {
        {"preset load " + plugin + (folder / "other.ttl").string() + "'",
         "is for another plug-in (urn:another:plugin), not for Orvane (urn:tessaly:orvane)"},
        {"preset save " + plugin + (folder / "out.fxp").string() + "' --preset '" + (folder / "other.ttl").string() +
             "'",
         "is for another plug-in (urn:another:plugin)"},
        {"preset save " + plugin + (folder / "Plugin.lv2").string() + "'", "a bundle of something other than presets"},
        {"preset load " + plugin + two.string() + "'", "holds 2 presets (two.ttl, more.ttl)"},
    };
    // The checks in this loop are not fatal, so one failing case does not hide the others.
    for (const Case& c : cases) {
        const Outcome result = run(zel(c.arguments));
        EXPECT_NE(result.status, 0) << c.arguments;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
        // Output and errors are read together, so a single line break means that nothing but the
        // refusal was printed.
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
    EXPECT_EQ(readText(folder / "Plugin.lv2" / "manifest.ttl"), pluginManifest);
    EXPECT_EQ(fs::directory_iterator(folder / "Plugin.lv2")->path().filename(), "manifest.ttl");
}

}  // namespace
