// The built orvane.clap, loaded by path and driven by the tests' own CLAP host: its entry and descriptor, its
// extensions and life cycle, parameters and texts, state shared with the VST 2 library, blocks of odd sizes,
// in place and with parameter events at odd frames, sample for sample against the built VST 2 library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zel/clap/binding.h>

#include "OrvaneEq.h"
#include "clap/clap_host.h"
#include "clap/editions.h"
#include "harness/instance.h"
#include "harness/library.h"

namespace {

using namespace zeltest::clap;
using zel::clap::paramIdOf;

// The factory compares this id exactly, and the first test holds the descriptor to it, so a change
// here must match the plug-in's own id.
constexpr const char* kId = "com.tessaly.orvane";
constexpr double kRate = 48000.0;
// Both editions are started with this limit in the comparison tests, and the largest size in
// kOddSizes is also 4096; a larger block there would break the limit promised at activation.
constexpr uint32_t kMaxFrames = 4096;

// Block sizes hosts use, odd ones among them.
const std::vector<uint32_t> kOddSizes = {1, 10, 17, 256, 1024, 1536, 2027, 4096, 3, 333, 64, 999, 2, 512, 4095, 31};

// Runs the CLAP library beside the VST 2 one. The two libraries load once for the suite. SetUp
// then initialises the entry and takes the factory for each test, and make() and makeVst2() build
// instances from them. Instances are locals of the test body, so they are destroyed before
// TearDown deinitialises the entry they came from.
class ClapLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library = std::make_unique<zel::harness::Library>(ORVANE_CLAP_PATH);
        vst2 = std::make_unique<zel::harness::Library>(ORVANE_PATH);
    }
    static void TearDownTestSuite() {
        // Drops both libraries after the last test instead of leaving them to static destruction,
        // when other globals may already be gone.
        library.reset();
        vst2.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(library->loaded()) << library->error();
        // The exported symbol is the entry struct itself, not a function returning it, so its
        // address is cast directly.
        entry = static_cast<const clap_plugin_entry*>(library->symbol("clap_entry"));
        ASSERT_NE(entry, nullptr);
        // CLAP requires init to succeed before get_factory is called. The matching deinit is in
        // TearDown.
        ASSERT_TRUE(entry->init(ORVANE_CLAP_PATH));
        factory = factoryOf(*entry);
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so entry is still null
        // here if the library did not load.
        if (entry) entry->deinit();
    }

    // What the store holds for a plain value a host sent: the value through its normalised form, as in LV2.
    double stored(const char* id, double value) const {
        // Narrowing to float and passing through the normalised form can move the last digits, so
        // tests compare with this result and not with the literal they sent. An unknown id gives
        // NaN, which equals nothing, so a misspelt id fails its test.
        for (const zel::Param& param : params)
            if (param.id == id) return param.toPlain(param.toNormalised(static_cast<float>(value)));
        return std::nan("");
    }

    // The pointer returned is not null even when creation fails; the HostedPlugin inside is then
    // empty, which is why tests check *fx. The instance keeps using the fixture's host, which
    // outlives the test body.
    std::unique_ptr<HostedPlugin> make() const { return std::make_unique<HostedPlugin>(factory, host, kId); }
    std::unique_ptr<zel::harness::Instance> makeVst2() const {
        auto fx = zel::harness::Instance::create(*vst2);
        // Uses the same rate and block limit as the CLAP instances it is compared with; otherwise
        // the samples could not be expected to match. A failed creation is handed back as null.
        if (fx) fx->start(static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
        return fx;
    }

    static inline std::unique_ptr<zel::harness::Library> library, vst2;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    // Instances from make() share this record, so its rescans add up over all of them. GoogleTest
    // builds a new fixture for each test, so the list starts empty.
    Host host;
    OrvaneEq reference;  // the descriptors, for ids and mappings
    // An alias into reference, which must outlive it. Position i here is also index i in the CLAP
    // parameter list and in the VST 2 edition, and the tests below index all three with one
    // number.
    const std::vector<zel::Param>& params = reference.params;
};

// ---- Entry, factory and descriptor ----------------------------------------------------------------------------

TEST_F(ClapLibrary, EntryAndFactoryAnswerAsTheInterfaceAsks) {
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_TRUE(entry->init(ORVANE_CLAP_PATH));  // a second init is fine; so is one after deinit
    entry->deinit();
    EXPECT_TRUE(entry->init(nullptr));
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);
    // This factory was taken in SetUp, before the further init and deinit calls above, so it has
    // to stay valid across them.
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);

    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_STREQ(d->id, kId);
    EXPECT_STREQ(d->name, "Orvane");
    EXPECT_STREQ(d->vendor, "Tessaly");
    EXPECT_STREQ(d->version, "1.0.0");
    std::vector<std::string> features;
    // The feature list is an array of C strings ended by a null pointer. The comparison that
    // follows also fixes the order of the features.
    for (const char* const* f = d->features; *f; ++f) features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "stereo"}));
    // Texts without content must be empty strings, not null pointers: EXPECT_STREQ treats null as
    // different from "".
    for (const char* text : {d->url, d->manual_url, d->support_url, d->description}) EXPECT_STREQ(text, "");
}

TEST_F(ClapLibrary, CreatesOnlyForItsExactIdAndAStableHost) {
    // A longer id, a mere prefix, an empty one and one in capitals catch a comparison that stops
    // early or ignores case.
    for (const char* id : {"com.tessaly.orvane.x", "com.tessaly", "", "COM.TESSALY.ORVANE"})
        EXPECT_EQ(factory->create_plugin(factory, host.record(), id), nullptr) << id;
    EXPECT_EQ(factory->create_plugin(factory, host.record(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, kId), nullptr);
    // CLAP counts major version 0 as development, before the interface was stable, so a 0.9.0 host
    // is refused. The 1.7.3 host below shows that a newer minor version is accepted.
    Host development({0, 9, 0});
    EXPECT_EQ(factory->create_plugin(factory, development.record(), kId), nullptr);
    Host later({1, 7, 3});
    HostedPlugin fx(factory, later, kId);
    ASSERT_TRUE(fx);
    // Compares addresses, not contents: the instance must point to the very descriptor that the
    // factory hands out.
    EXPECT_EQ(fx.plugin()->desc, factory->get_plugin_descriptor(factory, 0));
}

// ---- Extensions and life cycle -----------------------------------------------------------------------------

TEST_F(ClapLibrary, OffersPortsParamsStateAndLatencyOnly) {
    auto fx = make();
    ASSERT_TRUE(*fx);
    ASSERT_NE(fx->ports, nullptr);
    ASSERT_NE(fx->params, nullptr);
    ASSERT_NE(fx->state, nullptr);
    ASSERT_NE(fx->latency, nullptr);
    // The last of these begins with the id of the params extension, so matching by prefix would
    // wrongly answer it.
    for (const char* id : {"clap.note-ports", "clap.gui", "clap.tail", "clap.render", "clap.audio-ports-config", "",
                           "clap.params.draft/0"})
        EXPECT_EQ(fx->plugin()->get_extension(fx->plugin(), id), nullptr) << id;
    EXPECT_EQ(fx->plugin()->get_extension(fx->plugin(), nullptr), nullptr);
    EXPECT_EQ(fx->latency->get(fx->plugin()), 0u);

    for (const bool isInput : {true, false}) {
        ASSERT_EQ(fx->ports->count(fx->plugin(), isInput), 1u);
        clap_audio_port_info info;
        // Fills the struct with a pattern so that a field the plug-in forgets to write fails its
        // check: an unwritten id would read 0x55555555, not 0.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_TRUE(fx->ports->get(fx->plugin(), 0, isInput, &info));
        EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, "stereo");
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(info.id, 0u);
        EXPECT_EQ(info.in_place_pair, 0u);  // the other direction's port
        EXPECT_FALSE(fx->ports->get(fx->plugin(), 1, isInput, &info));
        EXPECT_FALSE(fx->ports->get(fx->plugin(), 0, isInput, nullptr));
    }
}

TEST_F(ClapLibrary, LifeCycleRefusesWhatIsOutOfOrder) {
    auto fx = make();
    ASSERT_TRUE(*fx);
    const clap_plugin* p = fx->plugin();
    float l[8] = {}, r[8] = {};
    // The same two pointers serve as input and output, so the blocks below are processed in place.
    float* io[2] = {l, r};
    EXPECT_FALSE(p->start_processing(p));                   // not activated
    EXPECT_EQ(fx->process(io, io, 8), CLAP_PROCESS_ERROR);  // not activated
    EXPECT_FALSE(p->activate(p, 0.0, 1, 512));              // no rate
    EXPECT_FALSE(p->activate(p, std::nan(""), 1, 512));     // no rate
    EXPECT_FALSE(p->activate(p, kRate, 1, 0));              // no frames
    // 0x80000000 is 2147483648, one more than the largest int32_t, the upper limit CLAP sets for a
    // block.
    EXPECT_FALSE(p->activate(p, kRate, 1, 0x80000000u));    // beyond the frame range
    // An active instance refuses activation, so this also proves that the four refused calls above
    // left it inactive.
    ASSERT_TRUE(fx->start(kRate, 512));
    EXPECT_FALSE(p->activate(p, kRate, 1, 512));  // already active
    EXPECT_EQ(fx->process(io, io, 8), CLAP_PROCESS_CONTINUE);
    // A block of no frames is valid and must not be reported as an error.
    EXPECT_EQ(fx->process(io, io, 0), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p->process(p, nullptr), CLAP_PROCESS_ERROR);
    p->reset(p);
    p->on_main_thread(p);
    fx->stop();
    ASSERT_TRUE(fx->start(96000.0, 64));  // and again, at another rate
    EXPECT_EQ(fx->process(io, io, 8), CLAP_PROCESS_CONTINUE);
}

TEST_F(ClapLibrary, RatesAndBlockLimitsOfConformanceHostsGiveFiniteOutput) {
    Random random(41);
    const std::vector<Change> settings = busySettings(params, random);
    // Three rates by four limits give twelve fresh instances with the same settings. At 1234.5678
    // Hz half the rate is about 617 Hz, well below the 20 kHz that a band's frequency can reach,
    // so filters are asked for frequencies the rate cannot carry.
    for (const double rate : {1234.5678, 22050.0, 768000.0}) {
        for (const uint32_t maxFrames : {1u, 17u, 2027u, 16384u}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, at most " + std::to_string(maxFrames) + " frames");
            auto fx = make();
            ASSERT_TRUE(fx->start(rate, maxFrames));
            std::vector<uint32_t> sizes;
            for (int k = 0; k < 6; ++k) sizes.push_back(1 + random.below(maxFrames));
            const std::vector<float> out = renderClap(*fx, params, staticProgramme(settings, sizes));
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        }
    }
}

// Builds its blocks by hand, because HostedPlugin::process supplies two output channels. The three
// bad outputs are no buffer at all, a buffer of one channel, and a buffer of two channels whose
// second pointer is null.
TEST_F(ClapLibrary, ABlockWithoutAnOutputFailsButKeepsItsEvents) {
    auto fx = make();
    ASSERT_TRUE(fx->start());
    const clap_plugin* p = fx->plugin();
    const clap_id gain = paramIdOf("b4_gain");
    EventList events;
    events.paramValue(3, gain, 4.5);
    float l[8] = {}, r[8] = {};
    float* in[2] = {l, r};
    clap_audio_buffer input{in, nullptr, 2, 0, 0};
    clap_audio_buffer mono{in, nullptr, 1, 0, 0};
    float* missing[2] = {l, nullptr};
    clap_audio_buffer broken{missing, nullptr, 2, 0, 0};
    for (clap_audio_buffer* output : {static_cast<clap_audio_buffer*>(nullptr), &mono, &broken}) {
        clap_process block{};
        block.frames_count = 8;
        block.audio_inputs = &input;
        block.audio_inputs_count = 1;
        block.audio_outputs = output;
        block.audio_outputs_count = output ? 1 : 0;
        block.in_events = events.list();
        EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_ERROR);
    }
    // The new gain must arrive although the blocks returned an error: the host has sent its events
    // and will not repeat them, so dropping them would leave host and plug-in with different
    // values.
    EXPECT_EQ(fx->value(gain), stored("b4_gain", 4.5));
}

// ---- Parameters and texts --------------------------------------------------------------------------------------

TEST_F(ClapLibrary, ParametersKeepTheirIdsRangesAndDefaults) {
    auto fx = make();
    const std::vector<clap_param_info> infos = fx->paramInfos();
    // Fatal on a mismatch, because the loop below indexes params with positions from infos.
    ASSERT_EQ(infos.size(), 97u);
    // The ids are hashes of the string ids: these stay as they are in every version.
    EXPECT_EQ(infos[0].id, 0xab1a365fu);
    EXPECT_EQ(infos[1].id, 0x44557204u);
    EXPECT_EQ(infos[96].id, 0x864533bfu);
    // A set merges equal ids, so comparing its size with the list at the end shows that no two
    // string ids hash to the same number.
    std::set<clap_id> ids;
    for (size_t i = 0; i < infos.size(); ++i) {
        const clap_param_info& info = infos[i];
        const zel::Param& param = params[i];
        SCOPED_TRACE(param.id);
        EXPECT_EQ(info.id, paramIdOf(param.id));
        EXPECT_NE(info.id, CLAP_INVALID_ID);
        ids.insert(info.id);
        EXPECT_STREQ(info.name, param.name.c_str());
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.cookie, nullptr);
        const bool stepped = param.kind != zel::Param::Float;
        EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE | (stepped ? CLAP_PARAM_IS_STEPPED : 0u) |
                                  (param.kind == zel::Param::Choice ? CLAP_PARAM_IS_ENUM : 0u));
        if (param.kind == zel::Param::Choice) {
            // A choice travels as the index of its entry, so a list of five choices has the range
            // 0 to 4.
            EXPECT_EQ(info.min_value, 0.0);
            EXPECT_EQ(info.max_value, static_cast<double>(param.choices.size() - 1));
        } else {
            EXPECT_EQ(info.min_value, param.min);
            EXPECT_EQ(info.max_value, param.max);
        }
        EXPECT_GE(info.default_value, info.min_value);
        EXPECT_LE(info.default_value, info.max_value);
        // The default may pass through the normalised form and lose digits, so the tolerance grows
        // with the value: 0.0001 for a default of 0, about 0.1 for one of 1000.
        EXPECT_NEAR(info.default_value, param.defaultValue, 1e-4 * (1.0 + std::fabs(param.defaultValue)));
        EXPECT_EQ(fx->value(info.id), info.default_value);  // as the interface asks, exactly
        if (stepped) {
            EXPECT_EQ(info.default_value, std::trunc(info.default_value));
        }
    }
    EXPECT_EQ(ids.size(), infos.size());
    clap_param_info info;
    // The valid indices are 0 to 96, so 97 is the first one past the end.
    EXPECT_FALSE(fx->params->get_info(fx->plugin(), 97, &info));
    EXPECT_FALSE(fx->params->get_info(fx->plugin(), 0, nullptr));
    double v = 0.0;
    EXPECT_FALSE(fx->params->get_value(fx->plugin(), 12345u, &v));
    EXPECT_FALSE(fx->params->get_value(fx->plugin(), infos[0].id, nullptr));
}

TEST_F(ClapLibrary, EveryValueTextReadsBackAsTheSameText) {
    auto fx = make();
    for (const clap_param_info& info : fx->paramInfos()) {
        SCOPED_TRACE(info.name);
        const double span = info.max_value - info.min_value;
        for (const double t : {0.0, 0.013, 0.25, 0.5, 0.77, 0.999, 1.0}) {
            double value = info.min_value + t * span;
            // Stepped values lose their fraction when shown, so without rounding the exact
            // comparison below would fail. With a span of 4 from 0, t = 0.77 gives 3.08 and
            // becomes 3.
            if (info.flags & CLAP_PARAM_IS_STEPPED) value = std::round(value);
            const std::string text = fx->text(info.id, value);
            ASSERT_NE(text, "(none)");
            ASSERT_FALSE(text.empty());
            double back = std::nan("");
            ASSERT_TRUE(fx->params->text_to_value(fx->plugin(), info.id, text.c_str(), &back)) << text;
            // Compares texts because a text holds fewer digits than the value: 12345 Hz shows as
            // "12.3 kHz", which reads back as about 12300 and must show as "12.3 kHz" again.
            EXPECT_EQ(fx->text(info.id, back), text);
            if (info.flags & CLAP_PARAM_IS_STEPPED) {
                EXPECT_EQ(back, value) << text;
            }
        }
    }
}

TEST_F(ClapLibrary, TextsAreTheVst2DisplayWithItsUnit) {
    auto fx = make();
    struct Case {
        const char* id;
        double value;
        const char* text;
    };
    // Stepped values are cut, not rounded: 5.9 is still shape 5, "Notch", and 0.99 is still "Off".
    // A finite value out of range is limited first, so 1e9 Hz shows as 20.0 kHz.
    for (const Case& c :
         {Case{"out", -3.25, "-3.2 dB"}, Case{"b4_gain", 6.0, "+6.0 dB"}, Case{"b4_freq", 1000.0, "1.00 kHz"},
          Case{"b4_freq", 12345.0, "12.3 kHz"}, Case{"b4_q", 0.71, "0.71"}, Case{"b4_shape", 5.0, "Notch"},
          Case{"b4_shape", 5.9, "Notch"}, Case{"b4_slope", 2.0, "48 dB/oct"}, Case{"b4_on", 1.0, "On"},
          Case{"b4_on", 0.99, "Off"}, Case{"b4_att", 2.0, "2.0 ms"}, Case{"b4_rel", 1500.0, "1.50 s"},
          Case{"b4_dthr", -24.0, "-24 dB"}, Case{"b4_stereo", 2.0, "Side"}, Case{"b4_freq", 1e9, "20.0 kHz"}})
        EXPECT_EQ(fx->text(paramIdOf(c.id), c.value), c.text) << c.id << " " << c.value;
    // Infinity is refused, whereas the large but finite 1e9 above is limited to the range.
    EXPECT_EQ(fx->text(paramIdOf("b4_freq"), std::numeric_limits<double>::infinity()), "(none)");
    EXPECT_EQ(fx->text(12345u, 1.0), "(none)");

    // A small buffer gets as much as fits, terminated.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator, so "+6.0 dB" becomes "+6." and the call
    // still succeeds.
    ASSERT_TRUE(fx->params->value_to_text(fx->plugin(), paramIdOf("b4_gain"), 6.0, small, sizeof small));
    EXPECT_STREQ(small, "+6.");
    // With no room even for the terminator the call must fail and write nothing.
    EXPECT_FALSE(fx->params->value_to_text(fx->plugin(), paramIdOf("b4_gain"), 6.0, small, 0));
    EXPECT_FALSE(fx->params->value_to_text(fx->plugin(), paramIdOf("b4_gain"), 6.0, nullptr, 4));
}

TEST_F(ClapLibrary, TypedValuesAreReadAsInTheVst2Edition) {
    auto fx = make();
    struct Case {
        const char* id;
        const char* text;
        double value;
    };
    // A number without a unit is in the parameter's own unit, and other units are converted: "1.48
    // sec" gives 1480 ms. Results outside the range are limited, not refused: "5" Hz becomes 20,
    // "99" dB becomes 30 and "500ms" of attack becomes 100.
    for (const Case& c :
         {Case{"b4_freq", "1.5 kHz", 1500.0}, Case{"b4_freq", "1.5k", 1500.0}, Case{"b4_freq", "250hz", 250.0},
          Case{"b4_freq", "5", 20.0}, Case{"b4_gain", "+6 dB", 6.0}, Case{"b4_gain", " -4.5 ", -4.5},
          Case{"b4_gain", "99", 30.0}, Case{"b4_rel", "1.48 sec", 1480.0}, Case{"b4_att", "500ms", 100.0},
          Case{"b4_shape", "Low Shelf", 1.0}, Case{"b4_on", "on", 1.0}, Case{"b4_on", "Off", 0.0},
          Case{"b4_stereo", "Right", 4.0}}) {
        double value = std::nan("");
        ASSERT_TRUE(fx->params->text_to_value(fx->plugin(), paramIdOf(c.id), c.text, &value)) << c.id << " " << c.text;
        // Compares as floats, within four units in the last place, since the values pass through
        // single precision.
        EXPECT_FLOAT_EQ(value, c.value) << c.id << " " << c.text;
    }
    double value = 0.0;
    // "notch" fails although "Notch" is the name of shape 5, so choice names are matched with
    // their case, while the on/off parameter above does take "on".
    for (const char* text : {"", "banana", "notch", "kHz"})
        EXPECT_FALSE(fx->params->text_to_value(fx->plugin(), paramIdOf("b4_shape"), text, &value)) << text;
    EXPECT_FALSE(fx->params->text_to_value(fx->plugin(), paramIdOf("b4_gain"), "dB", &value));
    EXPECT_FALSE(fx->params->text_to_value(fx->plugin(), paramIdOf("b4_gain"), nullptr, &value));
    EXPECT_FALSE(fx->params->text_to_value(fx->plugin(), 12345u, "1", &value));
    EXPECT_EQ(fx->value(paramIdOf("b4_gain")), 0.0);  // reading a text sets nothing
}

TEST_F(ClapLibrary, FlushTakesOnlyItsOwnParameterValues) {
    auto fx = make();
    const clap_id gain = paramIdOf("b4_gain"), shape = paramIdOf("b4_shape");
    EventList events;
    events.paramValue(0, gain, 7.5);
    events.paramValue(0, shape, 2.9);           // stepped: the fraction goes
    events.paramValue(0, gain, 7.5, 1);         // another event space: not ours
    events.paramValue(0, 12345u, 1.0);          // no such parameter
    events.paramValue(0, shape, std::nan(""));  // no value
    // Modulation is an offset beside the parameter's value and must not alter it; if it were added
    // here, the gain would read 10.5 and not 7.5.
    clap_event_param_mod mod{};
    mod.header = {sizeof mod, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = gain;
    mod.amount = 3.0;
    events.add(mod);
    clap_event_param_value truncated{};
    // The header claims 24 bytes, which ends before the value field. The plug-in has to check the
    // size before reading; if it did not, the gain would become -30.
    truncated.header = {sizeof(clap_event_header) + 8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    truncated.param_id = gain;
    truncated.value = -30.0;
    events.add(truncated);
    clap_event_param_gesture gesture{{sizeof gesture, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0},
                                     gain};
    events.add(gesture);
    // The instance was never activated, so this also shows that values can be set by flush outside
    // processing.
    fx->flush(events);
    EXPECT_EQ(fx->value(gain), stored("b4_gain", 7.5));
    EXPECT_EQ(fx->value(shape), 2.0);
    fx->params->flush(fx->plugin(), nullptr, nullptr);
    // A list whose function pointers are null must be passed over like a null list, not called.
    clap_input_events hollow{nullptr, nullptr, nullptr};
    fx->params->flush(fx->plugin(), &hollow, nullptr);
    EXPECT_EQ(fx->value(gain), stored("b4_gain", 7.5));
}

// ---- The same samples as the VST 2 edition ----------------------------------------------------------------------

TEST_F(ClapLibrary, AStaticProgrammeInBlocksOfOddSizesGivesTheVst2Samples) {
    // A fixed seed gives the same settings on each run, so a failure can be repeated.
    Random random(7);
    const Programme programme = staticProgramme(busySettings(params, random), kOddSizes);
    auto clap = make();
    ASSERT_TRUE(clap->start(kRate, kMaxFrames));
    auto vst2fx = makeVst2();
    ASSERT_TRUE(vst2fx);
    const std::vector<float> a = renderClap(*clap, params, programme);
    const std::vector<float> b = renderVst2(*vst2fx, params, programme);
    // firstDifference returns -1 when the two renders agree, and otherwise the index of the first
    // sample that differs.
    EXPECT_EQ(firstDifference(a, b), -1);
    // HostedPlugin::process sets the output mask to all ones before the call, so zero here means
    // that the plug-in cleared it itself.
    EXPECT_EQ(clap->lastConstantMask, 0u);
}

TEST_F(ClapLibrary, ChangesOnBlockStartsGiveTheVst2Samples) {
    const Programme programme = movingProgramme(params, kOddSizes, 6, true, 11);
    auto clap = make();
    ASSERT_TRUE(clap->start(kRate, kMaxFrames));
    auto vst2fx = makeVst2();
    EXPECT_EQ(firstDifference(renderClap(*clap, params, programme), renderVst2(*vst2fx, params, programme)), -1);
}

TEST_F(ClapLibrary, EachEventTakesEffectAtItsFrame) {
    const Programme programme = movingProgramme(params, kOddSizes, 5, false, 23);
    auto clap = make();
    ASSERT_TRUE(clap->start(kRate, kMaxFrames));
    auto vst2fx = makeVst2();
    const std::vector<float> cut = renderVst2(*vst2fx, params, programme);
    EXPECT_EQ(firstDifference(renderClap(*clap, params, programme), cut), -1);

    // Not before it either: the 1 kHz bell's gain moved at frame 300 leaves frames 0..299 as they were.
    const int gain = orvane::paramIndex(3, orvane::kFieldGain);
    // One block of 512 frames with the gain at -6 dB from frame 0. The copy below differs by a
    // single change, so any difference in the output comes from that change.
    Programme late = staticProgramme({{0, gain, -6.0f}}, {512});
    Programme moved = late;
    moved[0].changes.push_back({300, gain, 6.0f});
    // Two fresh instances, so that both renders begin from the same filter state.
    auto a = make(), b = make();
    ASSERT_TRUE(a->start(kRate, kMaxFrames) && b->start(kRate, kMaxFrames));
    const std::vector<float> still = renderClap(*a, params, late), changed = renderClap(*b, params, moved);
    EXPECT_EQ(firstDifference(still, changed), 600);  // interleaved: frame 300's left sample
}

TEST_F(ClapLibrary, EventsOutOfOrderOrPastTheEndDoNoHarm) {
    auto fx = make();
    ASSERT_TRUE(fx->start(kRate, 64));
    EventList events;
    events.paramValue(40, paramIdOf("b4_gain"), 3.0);
    events.paramValue(10, paramIdOf("b4_gain"), 4.0);  // late: where the block has got to
    events.paramValue(64, paramIdOf("b4_q"), 2.0);     // at the end: after the block
    events.paramValue(9999, paramIdOf("out"), -1.0);   // past it
    std::vector<float> l(64, 0.25f), r(64, -0.25f);
    float* io[2] = {l.data(), r.data()};
    EXPECT_EQ(fx->process(io, io, 64, &events), CLAP_PROCESS_CONTINUE);
    // The event listed last wins, whatever its time: 4.0 was sent after 3.0. Sorting the events by
    // time would leave 3.0 here.
    EXPECT_EQ(fx->value(paramIdOf("b4_gain")), stored("b4_gain", 4.0));
    // Frame 64 lies just outside the block's frames 0 to 63, yet its value is held once the block
    // is done and not dropped.
    EXPECT_EQ(fx->value(paramIdOf("b4_q")), stored("b4_q", 2.0));
    EXPECT_EQ(fx->value(paramIdOf("out")), stored("out", -1.0));
    for (float v : l) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ClapLibrary, AMissingInputIsSilence) {
    auto fx = make();
    ASSERT_TRUE(fx->start(kRate, 64));
    const clap_plugin* p = fx->plugin();
    // Starts the output at one, so that a plug-in that returned without writing would leave sums
    // of 2 and fail.
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    float* out[2] = {l.data(), r.data()};
    clap_audio_buffer output{out, nullptr, 2, 0, 0};
    // Zeroed fields stand for a host that sends no input buffer, no event list and no transport,
    // and the block must still be processed.
    clap_process block{};
    block.frames_count = 64;
    block.audio_outputs = &output;
    block.audio_outputs_count = 1;
    EXPECT_EQ(p->process(p, &block), CLAP_PROCESS_CONTINUE);
    for (size_t k = 0; k < 64; ++k) EXPECT_EQ(l[k] + r[k], 0.0f);
}

// ---- State shared with the VST 2 edition ------------------------------------------------------------------------

TEST_F(ClapLibrary, StateMovesBetweenTheFormatsByteForByte) {
    Random random(5);
    auto clap = make();
    EventList events;
    for (const Change& c : busySettings(params, random))
        events.paramValue(0, paramIdOf(params[static_cast<size_t>(c.index)].id), c.plain);
    clap->flush(events);
    const std::vector<uint8_t> saved = clap->save();
    // save() returns an empty vector when the plug-in reports failure, so the comparisons below
    // would mean nothing without this check.
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(clap->save(), saved);  // two saves of one state are the same bytes
    // The stream accepts at most step bytes per call, so the plug-in must go on writing from where
    // it stopped: at step 7, twenty bytes would take calls of 7, 7 and 6.
    for (const size_t step : {size_t{1}, size_t{7}, size_t{13}}) EXPECT_EQ(clap->save(step), saved);

    // Into VST 2: the same chunk comes back out, and the same values.
    auto vst2fx = makeVst2();
    // loadChunk answers 1 when the chunk was accepted.
    ASSERT_EQ(vst2fx->loadChunk(saved), 1);
    EXPECT_EQ(vst2fx->saveChunk(), saved);

    // From VST 2, in small pieces: every value as the VST 2 edition holds it, and the host told.
    vst2fx->setParameter(4, 0.75f);
    const std::vector<uint8_t> chunk = vst2fx->saveChunk();
    auto other = make();
    ASSERT_TRUE(other->load(chunk, 7));
    // Both CLAP instances share this host, so a single entry also proves that the flush and the
    // saves above asked for no rescan.
    EXPECT_EQ(host.rescans, std::vector<clap_param_rescan_flags>{CLAP_PARAM_RESCAN_VALUES});
    EXPECT_EQ(other->save(), chunk);
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(other->value(paramIdOf(params[i].id)),
                  params[i].toPlain(vst2fx->getParameter(static_cast<int32_t>(i))))
            << params[i].id;
}

TEST_F(ClapLibrary, AStateLoadedWhileActiveSoundsAsInVst2) {
    Random random(9);
    const std::vector<Change> settings = busySettings(params, random);
    auto source = make();
    EventList events;
    for (const Change& c : settings) events.paramValue(0, paramIdOf(params[static_cast<size_t>(c.index)].id), c.plain);
    source->flush(events);
    const std::vector<uint8_t> chunk = source->save();

    auto clap = make();
    ASSERT_TRUE(clap->start(kRate, kMaxFrames));
    auto vst2fx = makeVst2();
    // Runs 300 frames at the default settings through both editions first, so that the state
    // arrives in running instances and not at rest. Their output is not compared; the two must
    // only have heard the same frames before the load.
    const Programme warm = staticProgramme({}, {300});
    renderClap(*clap, params, warm);
    renderVst2(*vst2fx, params, warm);
    ASSERT_TRUE(clap->load(chunk));
    ASSERT_EQ(vst2fx->loadChunk(chunk), 1);
    const Programme after = staticProgramme({}, {17, 2027, 64});
    EXPECT_EQ(firstDifference(renderClap(*clap, params, after), renderVst2(*vst2fx, params, after)), -1);
}

// Tries empty, random, shortened, overlong and failing streams in turn on one instance, then
// checks at the end that none of them left a trace.
TEST_F(ClapLibrary, AStateThatCannotBeReadChangesNothing) {
    auto fx = make();
    const std::vector<uint8_t> before = fx->save();
    EXPECT_FALSE(fx->load({}));
    Random random(3);
    std::vector<uint8_t> noise(1 << 20);
    for (int round = 0; round < 3; ++round) {
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random.next());
        // 1048576 bytes at 4099 per read take 256 reads, the last one of 3331 bytes, so the
        // plug-in also meets a short read at the end.
        EXPECT_FALSE(fx->load(noise, 4099));
    }
    std::vector<uint8_t> truncated = before;
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(fx->load(truncated));
    // The front of this buffer is a valid state and the rest is zeros, so its length has to be
    // noticed and the readable front must not be loaded.
    std::vector<uint8_t> huge(zel::clap::kMaxStateBytes + 4096, 0);
    std::memcpy(huge.data(), before.data(), before.size());
    EXPECT_FALSE(fx->load(huge));  // too long to be a state
    // The stream tests its limit before a read, so a state of more than 128 bytes yields 64, then
    // 64 again, and then -1 because 128 is past 100. What was read by then must be thrown away.
    InStream failing(before, 64, 100);
    EXPECT_FALSE(fx->state->load(fx->plugin(), failing.stream()));
    EXPECT_FALSE(fx->state->load(fx->plugin(), nullptr));
    OutStream refusing;
    refusing.failing = true;
    EXPECT_FALSE(fx->state->save(fx->plugin(), refusing.stream()));
    EXPECT_FALSE(fx->state->save(fx->plugin(), nullptr));
    // Equal bytes show that no refused load was applied even in part.
    EXPECT_EQ(fx->save(), before);
    // A refused load must not tell the host to read the values again.
    EXPECT_TRUE(host.rescans.empty());
}

}  // namespace
