// The binding on small plug-ins made for the purpose: the rows the equaliser cannot show (programs, long
// texts, integer ranges, instruments and MIDI) and the failure paths (no memory, a throwing hook).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zel/vst2/binding.h>

namespace {

using namespace zel::vst2;

// Runs the VST 2 binding against plug-ins whose limits, counters and failure switches the tests
// control. TestPlugin supplies over-long texts, an integer range with fractional ends, a choice
// with one label and two programs; its hooks count their calls and throw on request. Effect<P>
// creates an instance with createEffect, passes calls to its dispatcher and closes it when the
// test ends. Tests then compare what the host side gets with what the plug-in recorded. The
// counter `constructions` is shared between tests, so those that read it set it to zero first.
const std::string k40 = "0123456789abcdefghijABCDEFGHIJ0123456789";  // 40 characters
// 40 + 30 characters, which is more than the 64 that a vendor string may take.
const std::string k70 = k40 + "abcdefghijABCDEFGHIJ0123456789";

class TestPlugin : public zel::Plugin {
public:
    // The three switches are turned on and off while an instance lives, so one test can see a call
    // fail and the next one succeed.
    bool throwInFormat = false;
    bool throwInHook = false;
    bool throwInProcess = false;
    int processed = 0;
    int prepares = 0;
    int resets = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    // Only calls that return normally are recorded; a throwing hook leaves no entry.
    std::vector<std::pair<int, float>> hookCalls;

    // The order of the addParam calls fixes the indices the tests use: 0 is the long-named float,
    // 1 the integer, 2 the choice with one label. Index 3 is the first that does not exist.
    TestPlugin() {
        name = "A plug-in whose name is far too long to fit";  // 43 characters
        // vendorText has a default initialiser, so it is already filled when the constructor body
        // runs, and it lives as long as the plug-in does.
        vendor = vendorText.c_str();
        uniqueId = fourCC('T', 'e', 's', 't');
        version = 7;
        zel::Param longName;
        longName.id = "long";
        longName.name = k40;
        longName.unit = k40;
        addParam(longName);
        zel::Param whole;
        whole.kind = zel::Param::Int;
        whole.id = "whole";
        whole.name = "Whole";
        // Fractional ends on purpose: the whole numbers inside run from -24 to 24, and rounding
        // 24.9 to the nearest would leave the range.
        whole.min = -24.9f;
        whole.max = 24.9f;
        addParam(whole);
        addParam(zel::choiceParam("one", "One label", {"Only"}, 0));
        // Each program lists a value for parameter 0 alone, although the plug-in has three
        // parameters. The values are plain, not normalised.
        programs.push_back({"A program name longer than twenty-four", {0.25f}});
        programs.push_back({"Second", {0.75f}});
    }

    void process(zel::ProcessContext&) override {
        // Counted before the throw, so a block that fails still adds one.
        ++processed;
        if (throwInProcess) throw std::bad_alloc();
    }
    void prepare(double rate, int block) override {
        ++prepares;
        preparedRate = rate;
        preparedBlock = block;
    }
    void reset() override { ++resets; }
    void parameterChanged(int index, float plainValue) override {
        if (throwInHook) throw std::bad_alloc();
        hookCalls.emplace_back(index, plainValue);
    }
    // Gives the same 40 characters for any parameter, which makes the display text long enough to
    // be cut.
    bool formatValue(int, float, std::string& text) override {
        if (throwInFormat) throw std::bad_alloc();
        text = k40;
        return true;
    }

private:
    std::string vendorText = k70;
};

// Leaves receivesMidi alone. The binding is still expected to report MIDI input, because an
// instrument takes notes by its nature.
class Instrument : public TestPlugin {
public:
    Instrument() {
        isInstrument = true;
        sendsMidi = true;
    }
};

class MidiEffect : public TestPlugin {
public:
    MidiEffect() { receivesMidi = true; }
};

// Lives outside the plug-ins because it is read when no instance exists, either never built or
// gone again after a throw.
int constructions = 0;

class Unbuildable : public TestPlugin {
public:
    Unbuildable() {
        // Counted before the throw, which lets the test tell a failed constructor from one that
        // was never reached.
        ++constructions;
        throw std::bad_alloc();
    }
};

class Counted : public TestPlugin {
public:
    Counted() { ++constructions; }
};

// Answers 0 to the version question too, which createEffect takes as a refusal.
intptr_t refusingHost(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
// Gives a version and answers 0 to everything else, so plug-ins made with it get no time
// information.
intptr_t willingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Creates an instance through the same path VSTPluginMain takes and closes it at the end.
template <class P>
struct Effect {
    // May be null, so every test asserts on it before it uses the helpers below.
    AEffect* e = zel::detail::createEffect<P>(&willingHost);
    // effClose ends the instance; the record must not be touched after it.
    ~Effect() {
        if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
    P& plugin() { return *static_cast<P*>(e->object); }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    // The fill makes a missing answer visible: an empty text counts as empty only if the binding
    // wrote a NUL at the start.
    std::string text(int32_t opcode, int32_t index = 0) {
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
};

TEST(SdkBinding, TextsAreCutAtTheirLimits) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    struct Case {
        int32_t opcode;
        int32_t index;
        std::string full;
        // Counts characters without the closing NUL.
        size_t limit;
    };
    const std::string programName = "A program name longer than twenty-four";
    const Case cases[] = {
        {effGetParamName, 0, k40, 31},
        {effGetParamLabel, 0, k40, 31},
        {effGetParamDisplay, 0, k40, 31},
        {effGetProgramName, 0, programName, 24},
        {effGetProgramNameIndexed, 0, programName, 24},
        {effGetEffectName, 0, fx.plugin().name, 32},
        {effGetProductString, 0, fx.plugin().name, 64},
        {effGetVendorString, 0, k70, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("opcode " + std::to_string(c.opcode));
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        fx.dispatch(c.opcode, c.index, 0, buffer);
        // A text shorter than its limit has to arrive whole. The 43-character name is cut at 32 as
        // the effect name but fits the 64 of the product string.
        const size_t n = std::min(c.limit, c.full.size());
        EXPECT_EQ(std::string(buffer), c.full.substr(0, n));
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(buffer[n + 1], '#');  // the NUL is the last byte written
    }
}

class ThreeChannels : public TestPlugin {
public:
    ThreeChannels() { numInputs = numOutputs = 3; }
};

TEST(SdkBinding, ChannelsPairIntoStereoPinsFromTheFirst) {
    Effect<ThreeChannels> fx;
    ASSERT_TRUE(fx.e);
    // Channels 0 and 1 form a pair and the first of them carries the stereo flag. Channel 2 has no
    // partner, so it is active but not stereo.
    const int32_t flags[3] = {kVstPinIsActive | kVstPinIsStereo, kVstPinIsActive, kVstPinIsActive};
    for (int32_t index = 0; index < 3; ++index) {
        VstPinProperties pin;
        ASSERT_EQ(fx.dispatch(effGetOutputProperties, index, 0, &pin), 1);
        EXPECT_EQ(pin.flags, flags[index]) << index;
        EXPECT_EQ(std::string(pin.label), "Out " + std::to_string(index + 1));
    }
    // Index 3 is past the last channel and must be turned down before the null pointer is used.
    EXPECT_EQ(fx.dispatch(effGetInputProperties, 3, 0, nullptr), 0);
}

TEST(SdkBinding, ProgramsAreCountedNamedAndSelected) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    EXPECT_EQ(fx.e->numPrograms, 2);
    // The answer is 0 for a good program number as well as a bad one, so only effGetProgram shows
    // whether the change took place.
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, 1), 0);
    EXPECT_EQ(fx.dispatch(effGetProgram), 1);
    EXPECT_EQ(fx.text(effGetProgramName), "Second");
    EXPECT_EQ(fx.plugin().params[0].toPlain(fx.e->getParameter(fx.e, 0)), 0.75f);
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, 2), 0);  // no such program: ignored
    EXPECT_EQ(fx.dispatch(effSetProgram, 0, -1), 0);
    // With a 32-bit intptr_t the cast would itself produce 0, which is a valid program, so the
    // check makes sense only where the type is wider.
    if (sizeof(intptr_t) > 4) {
        // A program number wider than int must not wrap onto program 0.
        EXPECT_EQ(fx.dispatch(effSetProgram, 0, static_cast<intptr_t>(INT64_C(1) << 32)), 0);
    }
    // Still the program chosen at the start, after three numbers that had to be ignored.
    EXPECT_EQ(fx.dispatch(effGetProgram), 1);
    EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, 1), 1);  // no buffer, still the answer
    EXPECT_EQ(fx.text(effGetProgramNameIndexed, 1), "Second");
    EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, 2), 0);
    EXPECT_EQ(fx.dispatch(effGetProgramNameIndexed, -1), 0);
    // A current program that is not in the list (only a broken plug-in gets there) reads as empty.
    fx.plugin().currentProgram = 5;
    EXPECT_EQ(fx.text(effGetProgramName), "");
}

TEST(SdkBinding, SwitchingOnPreparesOnlyAfterNewSettings) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    TestPlugin& p = fx.plugin();
    // The rate travels in the float argument, the block size below in the value argument.
    EXPECT_EQ(fx.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(fx.dispatch(effSetBlockSize, 0, 256), 0);
    fx.dispatch(effMainsChanged, 0, 0);  // suspend: nothing happens
    // Setting the rate and size only stores them. The plug-in hears of them at the next switch-on.
    EXPECT_EQ(p.prepares + p.resets, 0);
    fx.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(p.prepares, 1);
    EXPECT_EQ(p.resets, 1);
    EXPECT_EQ(p.preparedRate, 48000.0);
    EXPECT_EQ(p.preparedBlock, 256);
    fx.dispatch(effMainsChanged, 0, 0);
    fx.dispatch(effMainsChanged, 0, 1);  // same settings: reset only
    EXPECT_EQ(p.prepares, 1);
    EXPECT_EQ(p.resets, 2);
    // No switch-off comes before the next switch-on here, so the changed setting alone has to
    // cause the prepare.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 88200.0f);
    fx.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(p.prepares, 2);
    EXPECT_EQ(p.preparedRate, 88200.0);
    fx.dispatch(effSetBlockSize, 0, 32);
    fx.dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(p.prepares, 3);
    EXPECT_EQ(p.preparedBlock, 32);
}

TEST(SdkBinding, HostParameterWritesReachTheHookAsClampedPlainValues) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    TestPlugin& p = fx.plugin();
    fx.e->setParameter(fx.e, 1, 1.7f);
    fx.e->setParameter(fx.e, 1, -0.2f);
    fx.e->setParameter(fx.e, 3, 0.5f);  // no such parameter
    fx.e->setParameter(fx.e, -1, 0.5f);
    // Four writes, two hook calls: an index outside 0 to 2 is dropped, while a value outside 0 to
    // 1 is clamped and passed on.
    ASSERT_EQ(p.hookCalls.size(), 2u);
    // The plain ends, rounded into the range -24.9..24.9.
    EXPECT_EQ(p.hookCalls[0], std::make_pair(1, 24.0f));
    // -0.2 is clamped to 0, which stands for -24.9, and the whole number in the range nearest to
    // that is -24.
    EXPECT_EQ(p.hookCalls[1], std::make_pair(1, -24.0f));
    float left[8] = {}, right[8] = {};
    // The same buffers serve as input and output, so the block is processed in place.
    float* io[] = {left, right};
    fx.e->processReplacing(fx.e, io, io, 8);
    EXPECT_EQ(p.processed, 1);
    EXPECT_EQ(p.resets, 0);  // host writes schedule no reset
}

// The whole-number range is reported truncated toward zero but not flagged valid; the steps a host may
// take are in the normalised value it sends, one whole number of the plain range -24.9..24.9 each.
TEST(SdkBinding, IntegerPropertiesTruncateTowardZeroAndStepInTheNormalisedValue) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    VstParameterProperties props;
    ASSERT_EQ(fx.dispatch(effGetParameterProperties, 1, 0, &props), 1);
    EXPECT_EQ(props.flags, kVstParameterUsesFloatStep | kVstParameterUsesIntStep);
    EXPECT_EQ(props.minInteger, -24);
    EXPECT_EQ(props.maxInteger, 24);
    EXPECT_EQ(props.stepInteger, 1);
    EXPECT_EQ(props.largeStepInteger, 1);
    // The step is one unit of the full plain width, 24.9 + 24.9 = 49.8, and not of the 48 between
    // the whole ends.
    EXPECT_FLOAT_EQ(props.stepFloat, static_cast<float>(1.0 / 49.8));
    EXPECT_EQ(props.smallStepFloat, props.stepFloat);
    EXPECT_EQ(props.largeStepFloat, props.stepFloat);
    std::set<float> reached;
    // k runs from 0 to 49, since 50 / 49.8 is above 1. The plain positions are -24.9, -23.9 and so
    // on up to 24.1: fifty steps for 49 whole numbers, so two steps share a value and the set
    // counts it once.
    for (int k = 0; static_cast<float>(k) * props.stepFloat <= 1.0f; ++k) {
        fx.e->setParameter(fx.e, 1, static_cast<float>(k) * props.stepFloat);
        reached.insert(fx.plugin().plain(1));
    }
    EXPECT_EQ(reached.size(), 49u);  // every whole number from -24 to 24
    ASSERT_EQ(fx.dispatch(effGetParameterProperties, 0, 0, &props), 1);
    EXPECT_EQ(std::string(props.label), k40);  // 63 characters fit
    EXPECT_EQ(std::string(props.shortLabel), k40.substr(0, 7));
}

TEST(SdkBinding, TextToIntAndToAChoiceThatTakesNoNumbers) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    // The number at the front is used and the words after it are ignored; 12.4 then becomes the
    // whole number 12.
    char twelve[] = "12.4 steps";
    EXPECT_EQ(fx.dispatch(effString2Parameter, 1, 0, twelve), 1);
    EXPECT_EQ(fx.plugin().plain(1), 12.0f);
    // "0" is neither the label "Only" nor accepted as its index, so nothing is set and the answer
    // is 0.
    char zero[] = "0";
    EXPECT_EQ(fx.dispatch(effString2Parameter, 2, 0, zero), 0);
    char empty[] = "";
    EXPECT_EQ(fx.dispatch(effString2Parameter, 2, 0, empty), 0);
}

TEST(SdkBinding, InstrumentsAndMidiPlugInsSayWhatTheyTake) {
    Effect<Instrument> synth;
    ASSERT_TRUE(synth.e);
    // The instrument differs from the plain effect below by the bit 0x100.
    EXPECT_EQ(synth.e->flags, 0x130);
    EXPECT_EQ(synth.dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(synth.dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(synth.dispatch(effGetNumMidiOutputChannels), 16);
    char receive[] = "receiveVstMidiEvent", send[] = "sendVstEvents";
    EXPECT_EQ(synth.dispatch(effCanDo, 0, 0, receive), 1);
    EXPECT_EQ(synth.dispatch(effCanDo, 0, 0, send), 1);

    Effect<MidiEffect> midi;
    ASSERT_TRUE(midi.e);
    EXPECT_EQ(midi.e->flags, 0x30);
    EXPECT_EQ(midi.dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(midi.dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(midi.dispatch(effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(midi.dispatch(effCanDo, 0, 0, receive), 1);
    // -1 is a definite no in VST 2, where 0 would mean that the plug-in does not know.
    EXPECT_EQ(midi.dispatch(effCanDo, 0, 0, send), -1);
}

TEST(SdkBinding, ARefusingHostPreventsConstruction) {
    // Other tests raise the counter too, so it starts from zero whatever order they run in.
    constructions = 0;
    EXPECT_EQ(zel::detail::createEffect<Counted>(&refusingHost), nullptr);
    EXPECT_EQ(constructions, 0);
    // A null callback differs from a host that refuses: there is nobody to ask for a version, and
    // creation goes ahead.
    AEffect* e = zel::detail::createEffect<Counted>(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(constructions, 1);
    // Without a host to ask, a block still plays (no transport) and automation goes nowhere.
    auto& plugin = *static_cast<Counted*>(static_cast<zel::Plugin*>(e->object));
    float left[8] = {}, right[8] = {};
    float* io[] = {left, right};
    e->processReplacing(e, io, io, 8);
    plugin.hostAutomate(0, 0.5f);
    EXPECT_EQ(plugin.processed, 1);
    // Closed by hand, because Effect passes willingHost and cannot be used with a null callback.
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

TEST(SdkBinding, OutOfMemoryDuringCreationGivesNull) {
    constructions = 0;
    EXPECT_EQ(zel::detail::createEffect<Unbuildable>(&willingHost), nullptr);
    // One construction shows that the version check was passed and that null came from the
    // exception, which createEffect must not let out into the host.
    EXPECT_EQ(constructions, 1);
}

TEST(SdkBinding, AFailingRequestAnswersZeroAndLeavesTheInstanceUsable) {
    Effect<TestPlugin> fx;
    ASSERT_TRUE(fx.e);
    fx.plugin().throwInFormat = true;
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(fx.dispatch(effGetParamDisplay, 0, 0, buffer), 0);
    // The text was not delivered, so the host's buffer must be as it was, without even a NUL at
    // the front.
    EXPECT_EQ(buffer[0], '#');
    fx.plugin().throwInFormat = false;
    EXPECT_EQ(fx.text(effGetParamDisplay, 0), k40.substr(0, 31));

    fx.plugin().throwInHook = true;
    // setParameter returns nothing, so the host cannot learn of the failure; the exception has to
    // stop inside the binding.
    fx.e->setParameter(fx.e, 0, 0.4f);
    EXPECT_EQ(fx.e->getParameter(fx.e, 0), 0.4f);  // stored before the hook failed
    char number[] = "0.6";
    // The same failing hook, but this opcode has an answer and gives 0 for it.
    EXPECT_EQ(fx.dispatch(effString2Parameter, 0, 0, number), 0);
    fx.plugin().throwInHook = false;

    fx.plugin().throwInProcess = true;
    // Read before the throwing block, because the mode has to be restored on the way out through
    // an exception as well.
    const uint32_t controlWord = zel::fpu::controlWord();
    float left[16] = {}, right[16] = {};
    float* channels[2] = {left, right};
    fx.e->processReplacing(fx.e, channels, channels, 16);
    EXPECT_EQ(zel::fpu::controlWord(), controlWord);  // the host's floating-point mode is back
    fx.plugin().throwInProcess = false;
    fx.e->processReplacing(fx.e, channels, channels, 16);
    // Both blocks count, the one that threw and the one after it.
    EXPECT_EQ(fx.plugin().processed, 2);
    EXPECT_EQ(fx.dispatch(effGetVendorVersion), 7);
}

TEST(SdkBinding, ARecordWithoutObjectAnswersNothing) {
    // Zeroed apart from the magic number, so the record looks genuine but has no plug-in behind
    // it.
    AEffect record{};
    record.magic = kEffectMagic;
    char buffer[8] = "intact";
    // The range includes effClose, which must not try to free this record on the stack.
    for (int32_t op = 0; op <= 80; ++op) EXPECT_EQ(zel::detail::dispatcher(&record, op, 0, 0, buffer, 0.0f), 0) << op;
    EXPECT_STREQ(buffer, "intact");
    zel::detail::setParameter(&record, 0, 0.5f);
    EXPECT_EQ(zel::detail::getParameter(&record, 0), 0.0f);
    float samples[4] = {1, 2, 3, 4};
    float* channels[1] = {samples};
    zel::detail::processReplacing(&record, channels, channels, 4);
    // Processing in place without a plug-in has to leave the samples as they were.
    EXPECT_EQ(samples[3], 4.0f);
    EXPECT_EQ(zel::detail::dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(zel::detail::getParameter(nullptr, 0), 0.0f);
}

}  // namespace
