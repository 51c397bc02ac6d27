// Orvane.lv2 as an LV2 host loads it through lilv: its ports, its sound, its state, and the same samples and
// chunk as the VST 2 library for the same settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <lv2/state/state.h>

#include "OrvaneEq.h"
#include "lilv_host.h"
#include "support/vst_host.h"

namespace {

constexpr const char* kUri = "urn:tessaly:orvane";
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocks = 64;

using Programme = std::vector<std::pair<const char*, float>>;

// A static programme that reaches every kind of band: shapes, slopes, placements, a dynamic bell.
const Programme kProgramme = {
    {"out", -1.5f},      {"b1_on", 1.0f},  {"b1_shape", 3.0f}, {"b1_slope", 2.0f},    {"b1_freq", 35.0f},
    {"b2_gain", 4.5f},   {"b2_q", 0.8f},   {"b3_on", 1.0f},    {"b3_gain", -7.0f},    {"b3_stereo", 1.0f},
    {"b4_gain", 6.0f},   {"b4_q", 2.5f},   {"b5_on", 1.0f},    {"b5_shape", 7.0f},    {"b5_gain", 3.0f},
    {"b5_stereo", 2.0f}, {"b6_on", 1.0f},  {"b6_shape", 5.0f}, {"b6_freq", 6000.0f},  {"b6_stereo", 3.0f},
    {"b7_gain", -3.0f},  {"b8_on", 1.0f},  {"b8_shape", 4.0f}, {"b8_freq", 16000.0f}, {"b2_drange", -6.0f},
    {"b2_dthr", -30.0f}, {"b2_att", 5.0f}, {"b2_rel", 120.0f},
};

// Stereo noise, different on each side, the same for every run.
std::vector<std::vector<float>> noise(size_t frames) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
    for (size_t k = 0; k < frames; ++k)
        for (auto& channel : channels) channel[k] = dist(rng);
    return channels;
}

std::vector<std::vector<float>> sine(size_t frames, double hz) {
    std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
    for (size_t k = 0; k < frames; ++k)
        channels[0][k] = channels[1][k] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * k / kRate));
    return channels;
}

// Renders the input block by block through `run(in, out, frames)`.
template <class Run>
std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& input, Run&& run) {
    const size_t frames = input[0].size();
    std::vector<std::vector<float>> output(2, std::vector<float>(frames));
    for (size_t at = 0; at < frames; at += kBlock) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(kBlock, frames - at));
        const float* in[2] = {input[0].data() + at, input[1].data() + at};
        float* out[2] = {output[0].data() + at, output[1].data() + at};
        run(in, out, n);
    }
    return output;
}

double rms(const std::vector<float>& x, size_t from) {
    double sum = 0.0;
    for (size_t k = from; k < x.size(); ++k) sum += double(x[k]) * x[k];
    return std::sqrt(sum / double(x.size() - from));
}

class Lv2Host : public ::testing::Test {
protected:
    lv2test::World world{kUri};
    lv2test::UridMap urids;
    OrvaneEq descriptors;  // the parameter list the bundle was written from

    void SetUp() override { ASSERT_NE(world.plugin(), nullptr) << kUri << " not found on LV2_PATH"; }

    void apply(lv2test::Instance& instance, const Programme& programme) {
        for (const auto& [symbol, value] : programme) instance.control(symbol) = value;
    }

    auto runner(lv2test::Instance& instance) {
        return [&instance](const float* const* in, float* const* out, uint32_t n) { instance.run(in, out, n); };
    }
};

TEST_F(Lv2Host, PortsAreTheAudioPairsAndOneControlPerParameter) {
    const uint32_t ports = lilv_plugin_get_num_ports(world.plugin());
    ASSERT_EQ(ports, 4u + 97u);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_TRUE(world.portIs(p, LILV_URI_AUDIO_PORT)) << p;
    for (uint32_t i = 0; i < 97; ++i) {
        EXPECT_TRUE(world.portIs(4 + i, LILV_URI_CONTROL_PORT));
        EXPECT_EQ(world.symbol(4 + i), descriptors.params[i].id);
    }
}

TEST_F(Lv2Host, BellOfSixDecibelsMeasuresSixDecibels) {
    lv2test::Instance instance(world, urids, kRate, kBlock);
    ASSERT_TRUE(instance.ok());
    instance.control("b4_gain") = 6.0f;
    const auto input = sine(kBlock * kBlocks, 1000.0);
    const auto output = render(input, runner(instance));
    const size_t settled = input[0].size() / 4;
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(20.0 * std::log10(rms(output[c], settled) / rms(input[c], settled)), 6.0, 0.05);
}

// A state saved by a host, written out as text and read back, restores an instance that then plays every
// sample as the original does.
TEST_F(Lv2Host, StateSurvivesSaveTextAndRestore) {
    lv2test::Instance original(world, urids, kRate, kBlock);
    lv2test::Instance restored(world, urids, kRate, kBlock);
    ASSERT_TRUE(original.ok() && restored.ok());
    apply(original, kProgramme);
    const auto warmUp = noise(kBlock);
    render(warmUp, runner(original));

    LilvState* saved = original.saveState();
    ASSERT_NE(saved, nullptr);
    char* text = lilv_state_to_string(world.get(), urids.map(), urids.unmap(), saved, "urn:test:state", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("urn:zel:state#chunk"), std::string::npos);
    LilvState* loaded = lilv_state_new_from_string(world.get(), urids.map(), text);
    ASSERT_NE(loaded, nullptr);
    restored.restoreState(loaded);
    for (const auto& [symbol, value] : kProgramme) EXPECT_EQ(restored.control(symbol), value) << symbol;
    lilv_state_free(loaded);
    lilv_free(text);
    lilv_state_free(saved);

    // Both start the next block from a reset signal path: the restore asks for one, activate did for the other.
    lilv_instance_deactivate(original.get());
    lilv_instance_activate(original.get());
    const auto input = noise(kBlock * 8);
    EXPECT_EQ(render(input, runner(original)), render(input, runner(restored)));
}

// ---- Against the VST 2 library -------------------------------------------------------------------------

class Lv2AndVst2 : public Lv2Host {
protected:
    zeltest::Library library{ORVANE_PATH};
    std::unique_ptr<zeltest::Instance> vst;

    void SetUp() override {
        Lv2Host::SetUp();
        ASSERT_TRUE(library.ok()) << library.error();
        vst = zeltest::Instance::create(library);
        ASSERT_TRUE(vst && vst->isOpen());
        vst->start(static_cast<float>(kRate), kBlock);
    }

    // As a host's automation would: the plain value's normalised form, through setParameter.
    void apply(const Programme& programme) {
        for (const auto& [id, value] : programme) {
            const int index = indexOf(id);
            vst->setParameter(index, descriptors.params[static_cast<size_t>(index)].toNormalised(value));
        }
    }
    int indexOf(const char* id) const {
        for (int i = 0; i < descriptors.numParams(); ++i)
            if (descriptors.params[static_cast<size_t>(i)].id == id) return i;
        ADD_FAILURE() << "no parameter " << id;
        return 0;
    }
    auto vstRunner() {
        return [this](const float* const* in, float* const* out, uint32_t n) {
            vst->processReplacing(const_cast<float**>(in), const_cast<float**>(out), static_cast<int32_t>(n));
        };
    }
    std::vector<uint8_t> vstChunk() {
        void* data = nullptr;
        const intptr_t size = vst->dispatch(zel::vst2::effGetChunk, 0, 0, &data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return {bytes, bytes + size};
    }

    static const LV2_State_Interface* stateOf(lv2test::Instance& instance) {
        return static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance.get(), LV2_STATE__interface));
    }
};

TEST_F(Lv2AndVst2, StaticProgrammeGivesTheSameSamples) {
    lv2test::Instance lv2(world, urids, kRate, kBlock);
    ASSERT_TRUE(lv2.ok());
    Lv2Host::apply(lv2, kProgramme);
    apply(kProgramme);
    const auto input = noise(kBlock * kBlocks + 100);  // the last block is a short one
    const auto fromLv2 = render(input, runner(lv2));
    const auto fromVst = render(input, vstRunner());
    ASSERT_EQ(fromLv2.size(), fromVst.size());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(fromLv2[c].data(), fromVst[c].data(), fromLv2[c].size() * sizeof(float)), 0) << c;
}

// The chunk is the same bytes in both formats, so a preset saved in one loads in the other.
TEST_F(Lv2AndVst2, ChunkTravelsBetweenTheFormats) {
    apply(kProgramme);
    const std::vector<uint8_t> chunk = vstChunk();

    struct Property {
        LV2_URID key = 0, type = 0;
        std::vector<uint8_t> value;
    };
    auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                    uint32_t) -> LV2_State_Status {
        auto* p = static_cast<Property*>(handle);
        p->key = key;
        p->type = type;
        p->value.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
        return LV2_STATE_SUCCESS;
    };
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                       uint32_t* flags) -> const void* {
        auto* p = static_cast<Property*>(handle);
        if (key != p->key) return nullptr;
        *size = p->value.size();
        *type = p->type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return p->value.data();
    };

    // VST 2 chunk into an LV2 instance: its state then saves the very same bytes.
    lv2test::Instance lv2(world, urids, kRate, kBlock);
    ASSERT_TRUE(lv2.ok());
    Property property{urids.id("urn:zel:state#chunk"), urids.id(LV2_ATOM__Chunk), chunk};
    ASSERT_EQ(stateOf(lv2)->restore(lv2.get()->lv2_handle, retrieve, &property, 0, lv2.features()), LV2_STATE_SUCCESS);
    Property saved;
    ASSERT_EQ(stateOf(lv2)->save(lv2.get()->lv2_handle, store, &saved, 0, lv2.features()), LV2_STATE_SUCCESS);
    EXPECT_EQ(saved.type, urids.id(LV2_ATOM__Chunk));
    EXPECT_EQ(saved.value, chunk);

    // A host sets the ports to the plain values the state holds; those must not move the store again.
    for (int i = 0; i < descriptors.numParams(); ++i) {
        const zel::Param& param = descriptors.params[static_cast<size_t>(i)];
        lv2.control(param.id.c_str()) = param.toPlain(vst->getParameter(i));
    }
    // Loaded into the VST 2 instance too, both start from a reset signal path.
    ASSERT_EQ(vst->dispatch(zel::vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()),
                            const_cast<uint8_t*>(chunk.data())),
              1);
    const auto input = noise(kBlock * 16);
    EXPECT_EQ(render(input, runner(lv2)), render(input, vstRunner()));

    // A chunk of the wrong type is refused and changes nothing.
    Property wrong{property.key, urids.id(LV2_ATOM__String), chunk};
    EXPECT_EQ(stateOf(lv2)->restore(lv2.get()->lv2_handle, retrieve, &wrong, 0, lv2.features()),
              LV2_STATE_ERR_BAD_TYPE);
}

}  // namespace
