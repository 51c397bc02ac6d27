// The CLAP binding in-process: the equaliser's CLAP and VST 2 editions give the same samples on every
// instruction-set path the processor runs, the audio thread allocates nothing, and the factory and binding
// answer for SDK plug-ins of other shapes (mono, no inputs, whole-number parameters, several classes, ids
// that collide, lists that break a rule).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <zel/clap/entry.h>
#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "clap/clap_host.h"
#include "clap/editions.h"
#include "fast_path/simd.h"
#include "harness/instance.h"

#include "support/test_plugin.h"

// Counts operator new while armed.
#include "support/allocation_watch.h"

namespace {

using namespace zeltest::clap;
using orvane::simd::Path;

// ---- Small SDK plug-ins ----------------------------------------------------------------------------------------

// A gain with the given channels and parameter ids.
class TinyPlugin : public zel::Plugin {
public:
    explicit TinyPlugin(int inputs = 1, int outputs = 1, std::vector<std::string> ids = {"gain"}) {
        name = "Tiny";
        vendor = "Tests";
        version = 1234;
        numInputs = inputs;
        numOutputs = outputs;
        for (const std::string& id : ids) addParam(zel::floatParam(id, "Gain " + id, "dB", -12.0f, 12.0f, 0.0f));
        zel::Param steps = zel::floatParam("steps", "Steps", "", -2.5f, 7.5f, 3.0f);
        steps.kind = zel::Param::Int;
        addParam(steps);
    }
    void process(zel::ProcessContext& context) override {
        for (int c = 0; c < context.numOutputs; ++c)
            for (int k = 0; k < context.numFrames; ++k)
                context.outputs[c][k] = c < context.numInputs && context.inputs[c] ? context.inputs[c][k] : 0.0f;
    }
};

class MonoPlugin : public TinyPlugin {};
class InstrumentPlugin : public TinyPlugin {
public:
    InstrumentPlugin() : TinyPlugin(0, 2) {}
};
// Two string ids whose CLAP ids are the same number.
class CollidingPlugin : public TinyPlugin {
public:
    CollidingPlugin() : TinyPlugin(1, 1, {"p2039599", "p2222382"}) {}
};
class RepeatingPlugin : public TinyPlugin {
public:
    RepeatingPlugin() : TinyPlugin(1, 1, {"gain", "gain"}) {}
};

std::span<const zel::clap::PluginClass> testClasses() {
    static constexpr zel::clap::PluginClass kClasses[] = {
        zel::clap::pluginClass<OrvaneEq>("com.tessaly.orvane", "audio-effect", "equalizer", "stereo"),
        zel::clap::pluginClass<MonoPlugin>("test.mono", "audio-effect", "mono"),
        zel::clap::pluginClass<InstrumentPlugin>("test.instrument", "instrument"),
        zel::clap::pluginClass<CollidingPlugin>("test.colliding", "audio-effect"),
        zel::clap::pluginClass<RepeatingPlugin>("test.repeating", "audio-effect"),
    };
    return kClasses;
}
const clap_plugin_entry& kEntry = zel::clap::Entry<&testClasses>::entry;

class ClapBinding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kEntry.init("")); }
    void TearDown() override {
        orvane::simd::forcePath(-1);
        kEntry.deinit();
    }
    std::unique_ptr<HostedPlugin> make(const char* id = "com.tessaly.orvane") const {
        return std::make_unique<HostedPlugin>(factoryOf(kEntry), host, id);
    }

    Host host;
    OrvaneEq reference;
    const std::vector<zel::Param>& params = reference.params;
};

// ---- The equaliser on every path ----------------------------------------------------------------------------

const std::vector<uint32_t> kSizes = {1, 10, 17, 256, 2027, 4096, 3, 333, 64, 999, 4095, 31};

TEST_F(ClapBinding, TheCLAPEditionGivesTheVst2SamplesOnEveryPath) {
    Random random(17);
    const std::vector<Programme> programmes = {
        staticProgramme(busySettings(params, random), kSizes),
        movingProgramme(params, kSizes, 8, true, 29),   // changes on block starts
        movingProgramme(params, kSizes, 4, false, 31),  // changes inside blocks
    };
    std::vector<std::vector<float>> first;
    int paths = 0;
    for (const Path path : orvane::simd::kPaths) {
        if (!orvane::simd::runs(path)) continue;
        orvane::simd::forcePath(static_cast<int>(path));
        SCOPED_TRACE(orvane::simd::pathLabel(path));
        for (size_t p = 0; p < programmes.size(); ++p) {
            auto clap = make();
            ASSERT_TRUE(clap->start(48000.0, 4096));
            auto vst2 = zel::harness::Instance::create(&zel::detail::createEffect<OrvaneEq>);
            vst2->start(48000.0f, 4096);
            const std::vector<float> a = renderClap(*clap, params, programmes[p]);
            EXPECT_EQ(firstDifference(a, renderVst2(*vst2, params, programmes[p])), -1) << "programme " << p;
            if (paths == 0)
                first.push_back(a);
            else
                EXPECT_EQ(firstDifference(a, first[p]), -1) << "programme " << p << " against the first path";
        }
        ++paths;
    }
    EXPECT_GE(paths, 2);
}

TEST_F(ClapBinding, TheAudioThreadAllocatesNothing) {
    auto fx = make();
    ASSERT_TRUE(fx->start(44100.0, 2048));
    const Programme programme = movingProgramme(params, {512, 1, 2048, 77, 1000}, 12, false, 3);
    std::vector<float> l(2048), r(2048);
    float* io[2] = {l.data(), r.data()};
    std::vector<std::unique_ptr<EventList>> events;
    for (const Block& block : programme) {
        events.push_back(std::make_unique<EventList>());
        for (const Change& c : block.changes)
            events.back()->paramValue(c.frame, zel::clap::paramIdOf(params[static_cast<size_t>(c.index)].id), c.plain);
    }
    zeltest::allocations::count = 0;
    zeltest::allocations::counting = true;
    for (size_t k = 0; k < programme.size(); ++k) {
        fx->process(io, io, programme[k].frames, events[k].get());
        fx->plugin()->reset(fx->plugin());
        fx->flush(*events[k]);
    }
    zeltest::allocations::counting = false;
    EXPECT_EQ(zeltest::allocations::count.load(), 0);
}

// ---- SDK plug-ins of other shapes ------------------------------------------------------------------------------

TEST_F(ClapBinding, EachClassHasItsDescriptor) {
    const clap_plugin_factory* factory = factoryOf(kEntry);
    ASSERT_EQ(factory->get_plugin_count(factory), 5u);
    const clap_plugin_descriptor* mono = factory->get_plugin_descriptor(factory, 1);
    ASSERT_NE(mono, nullptr);
    EXPECT_STREQ(mono->id, "test.mono");
    EXPECT_STREQ(mono->name, "Tiny");
    EXPECT_STREQ(mono->vendor, "Tests");
    EXPECT_STREQ(mono->version, "1.2.34");
    EXPECT_STREQ(mono->features[1], "mono");
    EXPECT_EQ(mono->features[2], nullptr);
    EXPECT_EQ(zel::clap::versionText(1000), "1.0.0");
    EXPECT_EQ(zel::clap::versionText(21503), "21.5.3");
}

TEST_F(ClapBinding, PortsFollowThePluginsChannels) {
    auto mono = make("test.mono");
    ASSERT_TRUE(*mono);
    clap_audio_port_info info;
    ASSERT_TRUE(mono->ports->get(mono->plugin(), 0, true, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_STREQ(info.port_type, "mono");
    EXPECT_EQ(info.in_place_pair, 0u);

    auto instrument = make("test.instrument");
    ASSERT_TRUE(*instrument);
    EXPECT_EQ(instrument->ports->count(instrument->plugin(), true), 0u);
    EXPECT_FALSE(instrument->ports->get(instrument->plugin(), 0, true, &info));
    ASSERT_TRUE(instrument->ports->get(instrument->plugin(), 0, false, &info));
    EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
}

TEST_F(ClapBinding, ABlockAsksNoVst2HostForTransport) {
    zel::test::Vst2CallbackSpy vst2Host;  // would see a transport request, were one made
    auto fx = make("test.mono");
    ASSERT_TRUE(fx->start());
    vst2Host.attach(zel::clap::Instance::of(fx->plugin())->plugin());
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    EXPECT_EQ(fx->process(io, io, 64), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(vst2Host.requests, 0);
}

TEST_F(ClapBinding, WholeNumberParametersAreSteppedOverTheirWholeNumbers) {
    auto fx = make("test.mono");
    const std::vector<clap_param_info> infos = fx->paramInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ(infos[1].min_value, -2.0);
    EXPECT_EQ(infos[1].max_value, 7.0);
    EXPECT_EQ(infos[1].default_value, 3.0);
    EventList events;
    events.paramValue(0, infos[1].id, -1.9);  // truncated toward zero, as CLAP does
    fx->flush(events);
    EXPECT_EQ(fx->value(infos[1].id), -1.0);
}

TEST_F(ClapBinding, AListThatWouldLoseValuesDoesNotStart) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(*make("test.colliding"));
    EXPECT_FALSE(*make("test.repeating"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[plugin] Tiny: refused to start: the CLAP ids of parameters 0 (\"p2039599\") and 1 "
                       "(\"p2222382\") are the same"),
              std::string::npos)
        << log;
    EXPECT_EQ(zel::clap::paramIdOf("p2039599"), zel::clap::paramIdOf("p2222382"));
}

}  // namespace
