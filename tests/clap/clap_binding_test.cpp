// The CLAP binding in-process: the equaliser's CLAP and VST 2 editions give the same samples on every
// instruction-set path the processor runs, the audio thread allocates nothing, and the factory and binding
// answer for SDK plug-ins of other shapes (mono, no inputs, whole-number parameters, several classes, ids
// that collide, lists that break a rule).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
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
    // The parameters named by `ids` come first and "steps" is always last, so with the default
    // list index 0 is the gain and index 1 the whole-number parameter.
    explicit TinyPlugin(int inputs = 1, int outputs = 1, std::vector<std::string> ids = {"gain"}) {
        name = "Tiny";
        vendor = "Tests";
        version = 1234;
        numInputs = inputs;
        numOutputs = outputs;
        for (const std::string& id : ids) addParam(zel::floatParam(id, "Gain " + id, "dB", -12.0f, 12.0f, 0.0f));
        // Built as a float parameter and then turned into an integer one, which keeps the
        // fractional ends -2.5 and 7.5. The whole numbers inside are -2 to 7.
        zel::Param steps = zel::floatParam("steps", "Steps", "", -2.5f, 7.5f, 3.0f);
        steps.kind = zel::Param::Int;
        addParam(steps);
    }
    // Copies input to output and gives silence on an output that has no matching input, as in the
    // instrument. Parameter values do not affect the samples; the tests read them through the host
    // side.
    void process(zel::ProcessContext& context) override {
        for (int c = 0; c < context.numOutputs; ++c)
            for (int k = 0; k < context.numFrames; ++k)
                context.outputs[c][k] = c < context.numInputs && context.inputs[c] ? context.inputs[c][k] : 0.0f;
    }
};

// A type of its own with nothing added: the one input and one output come from the default
// arguments.
class MonoPlugin : public TinyPlugin {};
class InstrumentPlugin : public TinyPlugin {
public:
    InstrumentPlugin() : TinyPlugin(0, 2) {}
};
// Two string ids whose CLAP ids are the same number.
class CollidingPlugin : public TinyPlugin {
public:
    // The strings differ, so a check on the ids as text would let them pass. The last test
    // confirms that their numbers are equal.
    CollidingPlugin() : TinyPlugin(1, 1, {"p2039599", "p2222382"}) {}
};
class RepeatingPlugin : public TinyPlugin {
public:
    // Here the strings themselves are equal, the plainer way to break the same rule.
    RepeatingPlugin() : TinyPlugin(1, 1, {"gain", "gain"}) {}
};
// Keeps the context of every block its process() sees.
class TransportSpy : public TinyPlugin {
public:
    // Room for eight contexts up front, so that push_back does not allocate inside process() for
    // the blocks these tests send.
    TransportSpy() : TinyPlugin(2, 2) { seen.reserve(8); }
    void process(zel::ProcessContext& context) override {
        seen.push_back(context);
        last = context;
        TinyPlugin::process(context);
    }
    // The copies keep the buffer pointers too, but the buffers belong to run() and are gone when a
    // test looks. Only the plain values, such as positions and flags, may be read.
    std::vector<zel::ProcessContext> seen;
    // Shared by all spies and overwritten at each block, so it holds the last piece of a block
    // that was split. A test clears it before a run so as not to read an older one.
    static inline zel::ProcessContext last;  // of any spy, for editions whose plug-in the test cannot reach
};

// The order is the factory's index order: the descriptor test expects "test.mono" at 1 and six
// classes in all, so a new class belongs at the end and changes that count.
std::span<const zel::clap::PluginClass> testClasses() {
    // Static, because the returned span only points at the array and is used after the function
    // has ended.
    static constexpr zel::clap::PluginClass kClasses[] = {
        zel::clap::pluginClass<OrvaneEq>("com.tessaly.orvane", "audio-effect", "equalizer", "stereo"),
        zel::clap::pluginClass<MonoPlugin>("test.mono", "audio-effect", "mono"),
        zel::clap::pluginClass<InstrumentPlugin>("test.instrument", "instrument"),
        zel::clap::pluginClass<CollidingPlugin>("test.colliding", "audio-effect"),
        zel::clap::pluginClass<RepeatingPlugin>("test.repeating", "audio-effect"),
        zel::clap::pluginClass<TransportSpy>("test.transport", "audio-effect"),
    };
    return kClasses;
}
const clap_plugin_entry& kEntry = zel::clap::Entry<&testClasses>::entry;

std::span<const zel::clap::PluginClass> spyClasses() {
    static constexpr zel::clap::PluginClass kClasses[] = {
        zel::clap::pluginClass<TransportSpy>("test.transport", "audio-effect"),
    };
    return kClasses;
}
// An entry that offers the spy alone, for the tests that go through the harness and not through
// the fixture.
const clap_plugin_entry& kSpyEntry = zel::clap::Entry<&spyClasses>::entry;

// ---- Transports a host hands over -----------------------------------------------------------------------------

constexpr uint32_t kTimelines = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                                CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;

// CLAP positions are whole numbers scaled by 2^31. Seconds use the same scale as beats, so one
// helper does for both.
int64_t fixedPoint(double value) { return std::llround(value * static_cast<double>(CLAP_BEATTIME_FACTOR)); }

// A transport at `beats` and `seconds` with every field filled, so that a flag left out shows.
clap_event_transport transportAt(uint32_t flags, double beats, double seconds, double tempo = 120.0) {
    // Zeroed first, so fields not named below, such as tempo_inc, are 0 and the tempo is steady
    // unless a test changes it.
    clap_event_transport t{};
    t.flags = flags;
    t.song_pos_beats = fixedPoint(beats);
    t.song_pos_seconds = fixedPoint(seconds);
    t.tempo = tempo;
    t.loop_start_beats = fixedPoint(4.0);
    t.loop_end_beats = fixedPoint(12.0);
    t.loop_start_seconds = fixedPoint(2.0);
    t.loop_end_seconds = fixedPoint(6.0);
    t.bar_start = fixedPoint(6.0);
    // Bars count from 0 in CLAP: bar 2 of a 3/4 signature begins at beat 2 * 3 = 6, which agrees
    // with bar_start.
    t.bar_number = 2;
    t.tsig_num = 3;
    t.tsig_denom = 4;
    return t;
}

// Playing at 120 BPM in 3/4, at beat 8 (the third bar starts at beat 6), four seconds in.
const clap_event_transport kRolling = transportAt(kTimelines | CLAP_TRANSPORT_IS_PLAYING, 8.0, 4.0);

class ClapBinding : public ::testing::Test {
protected:
    // init() has to succeed before the factory is asked for anything, and TearDown() calls the
    // matching deinit().
    void SetUp() override { ASSERT_TRUE(kEntry.init("")); }
    void TearDown() override {
        // The forced path is global. Undoing it here also covers a test that an assertion ended in
        // the middle of its loop, which would otherwise leave the path set for later tests.
        orvane::simd::forcePath(-1);
        kEntry.deinit();
    }
    std::unique_ptr<HostedPlugin> make(const char* id = "com.tessaly.orvane") const {
        return std::make_unique<HostedPlugin>(factoryOf(kEntry), host, id);
    }

    Host host;
    // Never processed; it only supplies the equaliser's parameter list for building programmes.
    OrvaneEq reference;
    // Refers into `reference`, so it has to stay declared after it.
    const std::vector<zel::Param>& params = reference.params;
};

// ---- The equaliser on every path ----------------------------------------------------------------------------

const std::vector<uint32_t> kSizes = {1, 10, 17, 256, 2027, 4096, 3, 333, 64, 999, 4095, 31};

TEST_F(ClapBinding, TheCLAPEditionGivesTheVst2SamplesOnEveryPath) {
    // Seeded with a constant, so a failure can be repeated with the same settings.
    Random random(17);
    const std::vector<Programme> programmes = {
        staticProgramme(busySettings(params, random), kSizes),
        movingProgramme(params, kSizes, 8, true, 29),   // changes on block starts
        movingProgramme(params, kSizes, 4, false, 31),  // changes inside blocks
    };
    std::vector<std::vector<float>> first;
    int paths = 0;
    for (const Path path : orvane::simd::kPaths) {
        // A path that this processor cannot run is left out, not counted as a failure.
        if (!orvane::simd::runs(path)) continue;
        // Forced before the instances are made, so creation, start and rendering all happen under
        // the same path.
        orvane::simd::forcePath(static_cast<int>(path));
        SCOPED_TRACE(orvane::simd::pathLabel(path));
        for (size_t p = 0; p < programmes.size(); ++p) {
            // New instances for each programme: filter state left over from the last one would
            // otherwise reach its samples.
            auto clap = make();
            ASSERT_TRUE(clap->start(48000.0, 4096));
            auto vst2 = zel::harness::Instance::create(&zel::detail::createEffect<OrvaneEq>);
            vst2->start(48000.0f, 4096);
            const std::vector<float> a = renderClap(*clap, params, programmes[p]);
            // -1 means that no sample differs. The comparison has no tolerance, since both
            // editions should do the same arithmetic.
            EXPECT_EQ(firstDifference(a, renderVst2(*vst2, params, programmes[p])), -1) << "programme " << p;
            // The first path that runs supplies the reference, and later paths must match it
            // sample for sample.
            if (paths == 0)
                first.push_back(a);
            else
                EXPECT_EQ(firstDifference(a, first[p]), -1) << "programme " << p << " against the first path";
        }
        ++paths;
    }
    // With a single path the comparison between paths would never run and the test would prove
    // nothing about it.
    EXPECT_GE(paths, 2);
}

TEST_F(ClapBinding, TheAudioThreadAllocatesNothing) {
    auto fx = make();
    ASSERT_TRUE(fx->start(44100.0, 2048));
    const Programme programme = movingProgramme(params, {512, 1, 2048, 77, 1000}, 12, false, 3);
    std::vector<float> l(2048), r(2048);
    float* io[2] = {l.data(), r.data()};
    // All event lists are built before counting starts, since filling them allocates on the test's
    // own side.
    std::vector<std::unique_ptr<EventList>> events;
    for (const Block& block : programme) {
        events.push_back(std::make_unique<EventList>());
        for (const Change& c : block.changes)
            events.back()->paramValue(c.frame, zel::clap::paramIdOf(params[static_cast<size_t>(c.index)].id), c.plain);
    }
    // The counter may hold allocations from earlier tests, so it is cleared before it is armed.
    zeltest::allocations::count = 0;
    zeltest::allocations::counting = true;
    for (size_t k = 0; k < programme.size(); ++k) {
        fx->process(io, io, programme[k].frames, events[k].get(), &kRolling);
        // The reset and the flush run inside the counted stretch too, because a host may call both
        // from the audio thread.
        fx->plugin()->reset(fx->plugin());
        fx->flush(*events[k]);
    }
    // Disarmed before the check, so that nothing the test framework allocates is counted.
    zeltest::allocations::counting = false;
    EXPECT_EQ(zeltest::allocations::count.load(), 0);
}

// ---- SDK plug-ins of other shapes ------------------------------------------------------------------------------

TEST_F(ClapBinding, EachClassHasItsDescriptor) {
    const clap_plugin_factory* factory = factoryOf(kEntry);
    ASSERT_EQ(factory->get_plugin_count(factory), 6u);
    const clap_plugin_descriptor* mono = factory->get_plugin_descriptor(factory, 1);
    ASSERT_NE(mono, nullptr);
    EXPECT_STREQ(mono->id, "test.mono");
    EXPECT_STREQ(mono->name, "Tiny");
    EXPECT_STREQ(mono->vendor, "Tests");
    EXPECT_STREQ(mono->version, "1.2.34");
    EXPECT_STREQ(mono->features[1], "mono");
    // The feature list ends with a null pointer, as CLAP requires, right after the two features
    // given for this class.
    EXPECT_EQ(mono->features[2], nullptr);
    EXPECT_EQ(zel::clap::versionText(1000), "1.0.0");
    // The number splits into thousands, hundreds and the rest: 21503 gives 21, 5 and 3, and the
    // 1234 above gives 1, 2 and 34.
    EXPECT_EQ(zel::clap::versionText(21503), "21.5.3");
}

TEST_F(ClapBinding, PortsFollowThePluginsChannels) {
    auto mono = make("test.mono");
    ASSERT_TRUE(*mono);
    clap_audio_port_info info;
    ASSERT_TRUE(mono->ports->get(mono->plugin(), 0, true, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_STREQ(info.port_type, "mono");
    // Input and output have the same width, so the input names port 0 on the other side as its
    // partner for processing in place.
    EXPECT_EQ(info.in_place_pair, 0u);

    auto instrument = make("test.instrument");
    ASSERT_TRUE(*instrument);
    EXPECT_EQ(instrument->ports->count(instrument->plugin(), true), 0u);
    EXPECT_FALSE(instrument->ports->get(instrument->plugin(), 0, true, &info));
    ASSERT_TRUE(instrument->ports->get(instrument->plugin(), 0, false, &info));
    // Without an input port there is nothing to share buffers with, hence the invalid id.
    EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
}

TEST_F(ClapBinding, ABlockAsksNoVst2HostForTransport) {
    zel::test::Vst2CallbackSpy vst2Host;  // would see a transport request, were one made
    auto fx = make("test.mono");
    ASSERT_TRUE(fx->start());
    // Attached to the SDK plug-in inside the CLAP instance, where a request made through the VST 2
    // callback would arrive.
    vst2Host.attach(zel::clap::Instance::of(fx->plugin())->plugin());
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    EXPECT_EQ(fx->process(io, io, 64), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(vst2Host.requests, 0);
}

// ---- Transport -----------------------------------------------------------------------------------------------

constexpr double kRate = 48000.0;

// The context's transport fields are what `want` holds.
void expectTransport(const zel::ProcessContext& seen, const zel::ProcessContext& want) {
    // numFrames is not compared here, because it depends on how the block was cut; the callers
    // check it where it matters.
    EXPECT_EQ(seen.hasTimeInfo, want.hasTimeInfo);
    EXPECT_EQ(seen.isPlaying, want.isPlaying);
    EXPECT_EQ(seen.isRecording, want.isRecording);
    EXPECT_EQ(seen.isLooping, want.isLooping);
    EXPECT_EQ(seen.tempoValid, want.tempoValid);
    EXPECT_EQ(seen.ppqValid, want.ppqValid);
    EXPECT_DOUBLE_EQ(seen.tempo, want.tempo);
    EXPECT_DOUBLE_EQ(seen.ppqPosition, want.ppqPosition);
    EXPECT_DOUBLE_EQ(seen.barStartPpq, want.barStartPpq);
    EXPECT_DOUBLE_EQ(seen.loopStartPpq, want.loopStartPpq);
    EXPECT_DOUBLE_EQ(seen.loopEndPpq, want.loopEndPpq);
    EXPECT_DOUBLE_EQ(seen.samplePosition, want.samplePosition);
    EXPECT_EQ(seen.timeSigNumerator, want.timeSigNumerator);
    EXPECT_EQ(seen.timeSigDenominator, want.timeSigDenominator);
}

// What a transport at 120 BPM in 3/4, at beat 8 and four seconds in, gives with all its timelines.
zel::ProcessContext rollingContext() {
    zel::ProcessContext c;
    // Tempo 120 and denominator 4 are not set: the comparison relies on the context's defaults
    // being equal to what kRolling carries. The loop fields stay at their defaults because
    // kRolling does not flag its loop as active.
    c.hasTimeInfo = c.isPlaying = c.tempoValid = c.ppqValid = true;
    c.ppqPosition = 8.0;
    c.barStartPpq = 6.0;
    c.samplePosition = 4.0 * kRate;
    c.timeSigNumerator = 3;
    return c;
}

class ClapTransport : public ClapBinding {
protected:
    // The base goes first, since it initialises the entry that make() needs.
    void SetUp() override {
        ClapBinding::SetUp();
        fx = make("test.transport");
        ASSERT_TRUE(fx->start(kRate, 4096));
        gain = fx->paramInfos()[0].id;
    }
    // The contexts process() saw for one block of `frames`.
    const std::vector<zel::ProcessContext>& run(uint32_t frames, const clap_event_transport* transport,
                                                const EventList* events = nullptr) {
        // The returned reference is to the spy's own list, which the next run() clears and fills
        // again. A test must finish with one result before it asks for another.
        auto& spy = static_cast<TransportSpy&>(zel::clap::Instance::of(fx->plugin())->plugin());
        spy.seen.clear();
        std::vector<float> l(frames), r(frames);
        float* io[2] = {l.data(), r.data()};
        EXPECT_EQ(fx->process(io, io, frames, events, transport), CLAP_PROCESS_CONTINUE);
        return spy.seen;
    }

    std::unique_ptr<HostedPlugin> fx;
    clap_id gain = CLAP_INVALID_ID;
};

TEST_F(ClapTransport, TheContextCarriesWhatTheHostsFlagsVouchFor) {
    struct Case {
        const char* name;
        std::optional<clap_event_transport> transport;
        zel::ProcessContext want;
    };
    // Builds an expected context from the defaults. transportAt() fills every field, so a value
    // that its flag does not cover would show up as a difference from those defaults.
    const auto with = [](auto change) {
        zel::ProcessContext c;
        c.hasTimeInfo = true;
        change(c);
        return c;
    };
    const auto signature = [](uint16_t numerator, uint16_t denominator) {
        clap_event_transport t = transportAt(CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 8.0, 4.0);
        t.tsig_num = numerator;
        t.tsig_denom = denominator;
        return t;
    };
    const std::vector<Case> cases = {
        {"free-running", std::nullopt, zel::ProcessContext{}},
        {"playing at 120 BPM in 3/4 at beat 8", kRolling, rollingContext()},
        {"no flags", transportAt(0, 8.0, 4.0), with([](auto&) {})},
        {"stopped, tempo only", transportAt(CLAP_TRANSPORT_HAS_TEMPO, 8.0, 4.0, 97.5), with([](auto& c) {
             c.tempoValid = true;
             c.tempo = 97.5;
         })},
        {"recording in a loop, beats only",
         transportAt(CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_RECORDING | CLAP_TRANSPORT_IS_LOOP_ACTIVE |
                         CLAP_TRANSPORT_HAS_BEATS_TIMELINE,
                     8.0, 4.0),
         with([](auto& c) {
             c.isPlaying = c.isRecording = c.isLooping = c.ppqValid = true;
             c.ppqPosition = 8.0;
             c.barStartPpq = 6.0;
             c.loopStartPpq = 4.0;
             c.loopEndPpq = 12.0;
         })},
        {"a loop without beats",
         transportAt(CLAP_TRANSPORT_IS_LOOP_ACTIVE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE, 8.0, 1.5), with([](auto& c) {
             // CLAP flags the loop as active, but the context holds its ends in beats, and without
             // the beats timeline they stay at their defaults.
             c.isLooping = true;
             // Seconds become samples at the activation's rate: 1.5 * 48000 = 72000.
             c.samplePosition = 1.5 * kRate;
         })},
        {"a tempo that is no number", transportAt(CLAP_TRANSPORT_HAS_TEMPO, 8.0, 4.0, std::nan("")),
         with([](auto&) {})},
        {"a negative tempo", transportAt(CLAP_TRANSPORT_HAS_TEMPO, 8.0, 4.0, -60.0), with([](auto&) {})},
        {"5/8", signature(5, 8), with([](auto& c) {
             c.timeSigNumerator = 5;
             c.timeSigDenominator = 8;
         })},
        {"7/0", signature(7, 0), with([](auto&) {})},
        {"0/4", signature(0, 4), with([](auto&) {})},
        {"999/4", signature(999, 4), with([](auto&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional becomes a null transport, which is how a CLAP host says that it is
        // free-running.
        const auto& seen = run(64, c.transport ? &*c.transport : nullptr);
        // No events are sent, so the block must reach the plug-in in one piece.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].numFrames, 64);
        expectTransport(seen[0], c.want);
    }
}

TEST_F(ClapTransport, EachPieceOfABlockStartsWhereTheTransportHasGot) {
    EventList events;
    events.paramValue(0, gain, 1.0);  // at the first frame: no cut
    events.paramValue(16, gain, 2.0);
    // Only the event at frame 16 cuts, so the 64 frames arrive as 16 and 48.
    const auto& seen = run(64, &kRolling, &events);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].numFrames, 48);
    expectTransport(seen[0], rollingContext());
    zel::ProcessContext moved = rollingContext();
    // Sixteen frames at 48000 last a third of a millisecond; at two beats a second that is
    // 0.000667 beats.
    moved.ppqPosition = 8.0 + 16.0 / kRate * 120.0 / 60.0;
    moved.samplePosition += 16.0;
    expectTransport(seen[1], moved);

    // A stopped transport stays where it is.
    clap_event_transport stopped = kRolling;
    // Only the playing flag goes. The timelines remain valid, so the position is still reported
    // but does not advance.
    stopped.flags &= ~CLAP_TRANSPORT_IS_PLAYING;
    const auto& still = run(64, &stopped, &events);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[1].ppqPosition, 8.0);
    EXPECT_EQ(still[1].samplePosition, 4.0 * kRate);
}

TEST_F(ClapTransport, ATempoRampMovesEachFrameAtItsOwnTempo) {
    clap_event_transport ramp = kRolling;
    // The increment is per frame: after 1000 frames the tempo has risen by 10, from 120 to 130.
    ramp.tempo_inc = 0.01;
    EventList events;
    events.paramValue(1000, gain, 1.0);
    const auto& seen = run(2048, &ramp, &events);
    ASSERT_EQ(seen.size(), 2u);
    double beats = 8.0;
    for (int k = 0; k < 1000; ++k) beats += (120.0 + 0.01 * k) / 60.0 / kRate;
    // The tolerance is tight enough to tell the sum over frames from a shortcut. Taking the mean
    // of 120 and 130 for all 1000 frames would be off by about 0.0000017 beats.
    EXPECT_NEAR(seen[1].ppqPosition, beats, 1e-12);
    EXPECT_DOUBLE_EQ(seen[1].tempo, 130.0);

    // A ramp that would take the tempo to zero or below is not followed.
    ramp.tempo_inc = -1.0;
    // At -1 a frame the tempo would reach zero after 120 frames, well inside the block, so the
    // whole block keeps the steady 120.
    const auto& down = run(2048, &ramp, &events);
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[1].tempo, 120.0);
    EXPECT_DOUBLE_EQ(down[1].ppqPosition, 8.0 + 1000.0 / kRate * 2.0);
}

TEST_F(ClapTransport, APieceThatPassesABarLineStartsInTheNextBar) {
    const clap_event_transport late = transportAt(kTimelines | CLAP_TRANSPORT_IS_PLAYING, 8.95, 4.0);
    EventList events;
    // 2400 frames are 0.05 seconds, or 0.1 beats at 120 BPM, which takes the position from 8.95 to
    // 9.05.
    events.paramValue(2400, gain, 1.0);  // a tenth of a beat on
    const auto& seen = run(4096, &late, &events);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0].barStartPpq, 6.0);
    EXPECT_NEAR(seen[1].ppqPosition, 9.05, 1e-9);
    // The host gave only the bar that starts at 6. The next one follows from the signature: three
    // quarter notes later, at 9.
    EXPECT_DOUBLE_EQ(seen[1].barStartPpq, 9.0);
}

TEST_F(ClapTransport, ATransportEventTakesOverAtItsFrame) {
    // The host jumps back to beat 4 at frame 32; an event of another space at frame 40 only cuts the block.
    clap_event_transport jump = transportAt(kTimelines | CLAP_TRANSPORT_IS_PLAYING, 4.0, 2.0);
    // Beat 4 lies in the 3/4 bar from 3 to 6; the helper's own bar start of 6 would be ahead of
    // the position.
    jump.bar_start = fixedPoint(3.0);
    clap_event_transport foreign = transportAt(kTimelines, 100.0, 50.0);
    EventList events;
    events.paramValue(16, gain, 1.0);
    events.transport(32, jump);
    events.transport(40, foreign, 1);
    const auto& seen = run(64, &kRolling, &events);
    // Cuts at 16, 32 and 40 give pieces of 16, 16, 8 and 24 frames.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_DOUBLE_EQ(seen[1].ppqPosition, 8.0 + 16.0 / kRate * 2.0);
    zel::ProcessContext back = rollingContext();
    back.ppqPosition = 4.0;
    back.barStartPpq = 3.0;
    back.samplePosition = 2.0 * kRate;
    expectTransport(seen[2], back);
    // The foreign event's beat 100 must not appear: the fourth piece goes on from the jump, eight
    // frames further at two beats a second.
    back.ppqPosition += 8.0 / kRate * 2.0;
    back.samplePosition += 8.0;
    expectTransport(seen[3], back);
}

// The harness hands a CLAP plug-in its owner's time info as the CLAP transport: a spy sees in its context
// what its VST 2 edition sees from the same answer.
TEST(ClapHarnessTransport, ACLAPPluginSeesTheTimeInfoItsVst2EditionSees) {
    using zel::vst2::VstTimeInfo;
    struct Case {
        const char* name;
        std::optional<VstTimeInfo> info;
    };
    // Fills every field whatever the flags say, so a value taken over without its flag would
    // differ between the editions.
    const auto info = [](int32_t flags, double samplePos, double ppq) {
        VstTimeInfo t{};
        t.flags = flags;
        t.samplePos = samplePos;
        t.ppqPos = ppq;
        t.tempo = 133.0;
        t.barStartPos = 4.0;
        t.cycleStartPos = 2.0;
        t.cycleEndPos = 10.0;
        t.timeSigNumerator = 7;
        t.timeSigDenominator = 8;
        return t;
    };
    using namespace zel::vst2;
    const std::vector<Case> cases = {
        {"playing, as zel answers",
         info(kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid, 88200.0,
              5.25)},
        {"recording in a cycle", info(kVstTransportPlaying | kVstTransportRecording | kVstTransportCycleActive |
                                          kVstCyclePosValid | kVstPpqPosValid,
                                      12345.0, 3.5)},
        {"nothing vouched for", info(0, 777.0, 9.0)},
        {"no answer", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VstTimeInfo* answer = c.info ? &*c.info : nullptr;
        // Captures the pointer by value. It points into `cases`, which outlives both instances,
        // and a null one turns into the answer 0.
        const zel::harness::HostFunction host = [answer](zel::vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*,
                                                         float) -> intptr_t {
            if (opcode == audioMasterVersion) return kVstVersion;
            return opcode == audioMasterGetTime ? reinterpret_cast<intptr_t>(answer) : 0;
        };
        const auto seenBy = [](std::unique_ptr<zel::harness::Instance> fx) {
            // Cleared first, so a run in which process() is never called cannot pass with the
            // context of the run before.
            TransportSpy::last = {};
            fx->start(44100.0f, 256);
            fx->buffers(256);
            fx->processBlock();
            // Returned as a copy, because the second edition overwrites the shared context.
            return TransportSpy::last;
        };
        auto clap = zel::harness::Instance::create(kSpyEntry, "", host);
        ASSERT_TRUE(clap);
        const zel::ProcessContext viaClap = seenBy(std::move(clap));
        const zel::ProcessContext viaVst2 =
            seenBy(zel::harness::Instance::create(&zel::detail::createEffect<TransportSpy>, host));
        EXPECT_EQ(viaClap.numFrames, 256);
        EXPECT_EQ(viaClap.hasTimeInfo, answer != nullptr);
        // The VST 2 edition is the yardstick here, not written-out numbers, so the test holds the
        // two bindings to each other.
        expectTransport(viaClap, viaVst2);
    }
}

// A block longer than the activation allows reaches the plug-in in pieces, each with the transport at its start.
TEST(ClapHarnessTransport, APieceOfALongBlockStartsWhereThePlayingTransportHasGot) {
    using namespace zel::vst2;
    VstTimeInfo info{};
    info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
    info.samplePos = 1000.0;
    info.ppqPos = 2.5;
    info.tempo = 90.0;
    auto fx = zel::harness::Instance::create(
        kSpyEntry, "", [&info](AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) -> intptr_t {
            return opcode == audioMasterGetTime ? reinterpret_cast<intptr_t>(&info) : 0;
        });
    ASSERT_TRUE(fx);
    fx->start(44100.0f, 256);
    // More than twice the 256 frames given to start(), so the block is split into 256, 256 and 88.
    fx->buffers(600);
    fx->processBlock();
    const zel::ProcessContext& last = TransportSpy::last;  // the third piece, from frame 512
    EXPECT_EQ(last.numFrames, 600 - 512);
    // Positions are carried over from piece to piece: 1000 from the host plus the 512 frames
    // already played.
    EXPECT_EQ(last.samplePosition, 1512.0);
    // 90 BPM is 1.5 beats a second, so the third piece starts about 0.0174 beats after 2.5.
    EXPECT_NEAR(last.ppqPosition, 2.5 + 512.0 / 44100.0 * 1.5, 1e-9);
}

TEST_F(ClapBinding, WholeNumberParametersAreSteppedOverTheirWholeNumbers) {
    auto fx = make("test.mono");
    const std::vector<clap_param_info> infos = fx->paramInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[1].flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
    // The ends -2.5 and 7.5 lose their fractions, which leaves -2 and 7, both inside the plug-in's
    // range.
    EXPECT_EQ(infos[1].min_value, -2.0);
    EXPECT_EQ(infos[1].max_value, 7.0);
    EXPECT_EQ(infos[1].default_value, 3.0);
    EventList events;
    events.paramValue(0, infos[1].id, -1.9);  // truncated toward zero, as CLAP does
    fx->flush(events);
    // Rounding to the nearest would give -2 here, so the value -1.9 tells the two conversions
    // apart.
    EXPECT_EQ(fx->value(infos[1].id), -1.0);
}

TEST_F(ClapBinding, AListThatWouldLoseValuesDoesNotStart) {
    // The reason for a refusal goes only to the error stream, so it is captured around both
    // attempts.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(*make("test.colliding"));
    EXPECT_FALSE(*make("test.repeating"));
    const std::string log = testing::internal::GetCapturedStderr();
    // The message has to name both parameters by index and string id, since the plug-in's maker
    // must know which one to rename.
    EXPECT_NE(log.find("[plugin] Tiny: refused to start: the CLAP ids of parameters 0 (\"p2039599\") and 1 "
                       "(\"p2222382\") are the same"),
              std::string::npos)
        << log;
    // Confirms that the two strings really share a number; otherwise the refusal above would have
    // some other cause.
    EXPECT_EQ(zel::clap::paramIdOf("p2039599"), zel::clap::paramIdOf("p2222382"));
}

}  // namespace
