// Presets between the formats through `zel preset`: one written for VST 2 settings loads into an LV2 host
// through lilv, and an LV2 host's saved state converts back to the very chunk the LV2 instance holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lv2/state/state.h>

#include "lilv_host.h"

namespace {

// Selects the plug-in in the lilv world, and is the URI that a preset written by zel must name.
constexpr const char* kUri = "urn:tessaly:orvane";

// Returns what the command printed, so a silent success is the empty string. The prefix makes a
// failure differ from that even when the command printed nothing.
std::string run(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return text;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    const int status = pclose(pipe);
    return status == 0 ? text : "failed: " + text;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The chunk an LV2 instance saves through its state interface.
std::vector<uint8_t> savedChunk(lv2test::Instance& instance) {
    // The interface comes from the plug-in itself, so the chunk is fetched without lilv's own
    // state handling in between.
    const auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance.get(), LV2_STATE__interface));
    std::vector<uint8_t> chunk;
    // Without captures the lambda converts to the C function pointer that LV2 expects; the vector
    // travels through the handle instead.
    auto store = [](LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t,
                    uint32_t) -> LV2_State_Status {
        auto* out = static_cast<std::vector<uint8_t>*>(handle);
        // The bytes are copied because the plug-in's pointer need not outlive the call. Assigning
        // replaces the content, so the vector holds the value stored last.
        out->assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return LV2_STATE_SUCCESS;
    };
    state->save(instance.get()->lv2_handle, store, &chunk, 0, instance.features());
    return chunk;
}

class PresetInterop : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no world or URID map is shared between
    // them. The instances are local to the test bodies and are gone before these members.
    lv2test::World world{kUri};
    lv2test::UridMap urids;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zel-lv2-presets-" + std::to_string(getpid()));

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can use the world
        // without checking it again.
        ASSERT_NE(world.plugin(), nullptr);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(PresetInterop, ZelPresetLoadsIntoAnLv2Host) {
    const std::string ttl = (folder / "bell.ttl").string();
    const std::string raw = (folder / "bell.chunk").string();
    const std::string settings = " --set b4_gain=6 --set b6_on=on --set b6_shape=Notch --set b1_freq=33";
    ASSERT_EQ(run("'" ZEL_TOOL "' preset save '" ORVANE_PATH "' '" + ttl + "'" + settings), "");
    // The same settings written as a bare chunk give the reference for the byte comparison at the
    // end.
    ASSERT_EQ(run("'" ZEL_TOOL "' preset save '" ORVANE_PATH "' '" + raw + "'" + settings), "");

    // With no subject given, lilv looks for the state under the file's own URI, so the preset must
    // be described there.
    LilvState* state = lilv_state_new_from_file(world.get(), urids.map(), nullptr, ttl.c_str());
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(lilv_node_as_uri(lilv_state_get_plugin_uri(state)), kUri);
    lv2test::Instance instance(world, urids, 48000.0, 256);
    ASSERT_TRUE(instance.ok());
    instance.restoreState(state);
    lilv_state_free(state);

    // The ports take the plain values the chunk's normalised values stand for.
    EXPECT_NEAR(instance.control("b4_gain"), 6.0f, 1e-5f);
    // The switch and the shape are whole steps and must come back exactly; the gain and frequency
    // around them are allowed a small rounding error.
    EXPECT_EQ(instance.control("b6_on"), 1.0f);
    EXPECT_EQ(instance.control("b6_shape"), 5.0f);
    EXPECT_NEAR(instance.control("b1_freq"), 33.0f, 1e-4f);
    // The host's ports and the chunk agree, so a block changes nothing the chunk restored.
    float silence[256] = {}, out[2][256];
    // Both input channels may share one buffer because it is only read, while each output has its
    // own. The block of 256 frames matches the size the instance was made with.
    const float* in[2] = {silence, silence};
    float* outs[2] = {out[0], out[1]};
    instance.run(in, outs, 256);
    EXPECT_EQ(savedChunk(instance), readFile(raw));
}

TEST_F(PresetInterop, Lv2HostStateConvertsToTheSameChunk) {
    lv2test::Instance instance(world, urids, 48000.0, 256);
    ASSERT_TRUE(instance.ok());
    // Each control is returned by reference, so these assignments set the port values as a host
    // would.
    instance.control("b2_gain") = -4.5f;
    instance.control("b3_on") = 1.0f;
    instance.control("b3_stereo") = 2.0f;
    float silence[256] = {}, out[2][256];
    const float* in[2] = {silence, silence};
    float* outs[2] = {out[0], out[1]};
    // A plug-in reads its control ports while it runs, so one block has to pass before the new
    // values can be in its state.
    instance.run(in, outs, 256);

    LilvState* state = instance.saveState();
    ASSERT_NE(state, nullptr);
    const std::string bundle = (folder / "host.preset.lv2").string();
    // lilv writes a manifest beside host.ttl, which lets the same preset be loaded below both by
    // file and by folder.
    ASSERT_EQ(lilv_state_save(world.get(), urids.map(), urids.unmap(), state, "urn:test:host-preset", bundle.c_str(),
                              "host.ttl"),
              0);
    lilv_state_free(state);

    const std::string raw = (folder / "host.chunk").string();
    ASSERT_EQ(
        run("'" ZEL_TOOL "' preset load '" ORVANE_PATH "' '" + bundle + "/host.ttl' --save '" + raw + "' --format raw"),
        "");
    // The instance has not run since its state was saved, so its chunk still describes the same
    // settings.
    EXPECT_EQ(readFile(raw), savedChunk(instance));
    // The bundle folder stands for the one preset its manifest names.
    const std::string fromFolder = (folder / "folder.chunk").string();
    ASSERT_EQ(
        run("'" ZEL_TOOL "' preset load '" ORVANE_PATH "' '" + bundle + "' --save '" + fromFolder + "' --format raw"),
        "");
    EXPECT_EQ(readFile(fromFolder), savedChunk(instance));
}

}  // namespace
