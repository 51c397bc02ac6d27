// The processing wrapper, seen through the record as a host drives it: preparation and reset ordering,
// MIDI ordering, transport, output buffers, MIDI output and the floating-point control word.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_plugin.h"

namespace {

using namespace zel::test;
using Calls = std::vector<std::string>;

// Two input and two output channels of one block, with room behind each block to see overruns.
struct Buffers {
    // Longer than the blocks played through it, so a write past the end of a block lands in memory
    // that the tests can inspect.
    static constexpr int kRoom = 2048;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];

    // The pointer arrays refer to this object's own vectors. A copy of the object would still
    // point into the original, and a vector that reallocates would leave its pointer dangling. The
    // two inputs hold 0.5 and 1.5, so a channel mix-up is visible.
    Buffers() {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kRoom, 0.5f + static_cast<float>(c));
            out[c].assign(kRoom, 7.0f);  // what a host may leave in an output buffer
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
};

class ProcessingWrapper : public ::testing::Test {
protected:
    // Must stay declared ahead of the plugin pointer, whose initialiser asks the host for its
    // plug-in; members are initialised in declaration order.
    FakeHost host;
    TestPlugin* plugin = &host.plugin();
    Buffers buffers;

    void run(int frames) { host.process(buffers.inputs, buffers.outputs, frames); }
};

// --- Preparation and reset --------------------------------------------------------------------------

TEST_F(ProcessingWrapper, PreparesOnceWithTheAnnouncedSizeAndTracksLargerBlocks) {
    // The first block is four times the announced 128 frames. Preparation still uses the announced
    // size, and the larger block does not trigger a second one; its length is only remembered for
    // the next time preparation is due.
    run(512);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "process 512"}));
    run(512);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "process 512", "process 512"}));

    // A new sample rate prepares again at the next switch-on, with the largest block seen so far.
    plugin->calls.clear();
    // Changing the rate only marks preparation as due. The resume that follows carries it out,
    // using 512 because that block exceeded the announced size, and then resets.
    host.setSampleRate(48000.0f);
    host.resume();
    run(64);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 48000 512", "reset", "process 64"}));
}

TEST_F(ProcessingWrapper, UsesTheBlockLengthWhenNoSizeWasAnnounced) {
    host.setBlockSize(0);
    run(256);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 256", "process 256"}));

    // The rate is the same as before, yet announcing it is enough to make preparation due again.
    // The size is 256, learnt from the block played above.
    host.setSampleRate(44100.0f);  // prepares again, with the block length taken as the size
    host.resume();
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 256", "process 256", "prepare 44100 256", "reset"}));
}

TEST_F(ProcessingWrapper, ResumePreparesWhenDueAndAlwaysResets) {
    host.setBlockSize(0);
    // With no announced size and no block played there is no length to go by, so preparation
    // receives 0. The second resume finds nothing due and only resets.
    host.resume();
    host.resume();
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 0", "reset", "reset"}));
}

TEST_F(ProcessingWrapper, APendingResetRunsOnceAfterPreparationAndBeforeProcess) {
    // The program change only leaves a reset pending. The next block runs it, after preparation,
    // so that a plug-in never resets state it has not yet set up, and the block after that does
    // not repeat it.
    host.dispatch(zel::vst2::effSetProgram, 0, 1);
    run(32);
    run(32);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "reset", "process 32", "process 32"}));

    plugin->calls.clear();
    host.dispatch(zel::vst2::effSetProgram, 0, 2);
    run(32);
    EXPECT_EQ(plugin->calls, (Calls{"reset", "process 32"}));
}

TEST_F(ProcessingWrapper, AnEmptyBlockDoesNothing) {
    host.dispatch(zel::vst2::effSetProgram, 0, 1);
    // INT32_MIN cannot be negated and becomes a huge length if converted to unsigned, so it must
    // be turned away before any arithmetic on the frame count.
    for (int frames : {0, -1, INT32_MIN}) run(frames);
    EXPECT_TRUE(plugin->calls.empty());
    // The output is not even cleared: it still holds what the host left there.
    EXPECT_EQ(buffers.out[0][0], 7.0f);
    run(16);  // the reset is still pending
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "reset", "process 16"}));
}

// --- MIDI input ordering ----------------------------------------------------------------------------

TEST_F(ProcessingWrapper, SortsMidiStablyAndMovesLateEventsToTheLastSample) {
    MidiInput input;
    // The second data byte numbers the events in order of arrival. Offset 70 lies outside the
    // 64-frame block and moves to frame 63, while the two events at offset 10 must stay in the
    // order 2, 3.
    input.add(70, 0x90, 1);
    input.add(10, 0x90, 2);
    input.add(10, 0x90, 3);
    input.add(5, 0x90, 4);
    host.sendEvents(input.events());
    run(64);

    ASSERT_EQ(plugin->lastContext.numMidiEvents, 4);
    ASSERT_EQ(plugin->lastMidi.size(), 4u);
    const int expectedOffsets[] = {5, 10, 10, 63};
    const int expectedNotes[] = {4, 2, 3, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin->lastMidi[i].deltaFrames, expectedOffsets[i]) << i;
        EXPECT_EQ(plugin->lastMidi[i].data[1], expectedNotes[i]) << i;
    }

    run(64);  // consumed: the next block has none
    EXPECT_EQ(plugin->lastContext.numMidiEvents, 0);
}

TEST_F(ProcessingWrapper, EventsFromTheBlockLengthOnAreClamped) {
    // 15 is the last frame of the block and stays as it is; 16 is the first to be moved back. One
    // host serves all three offsets, since each block uses up its event.
    for (int offset : {15, 16, 1000}) {
        MidiInput input;
        input.add(offset, 0x80);
        host.sendEvents(input.events());
        run(16);
        ASSERT_EQ(plugin->lastMidi.size(), 1u);
        EXPECT_EQ(plugin->lastMidi[0].deltaFrames, 15) << offset;
    }
}

TEST_F(ProcessingWrapper, InputEventsAreSpentEvenWhenProcessThrows) {
    MidiInput input;
    input.add(0, 0x90);
    host.sendEvents(input.events());
    // The event list is recorded before this runs, so the event can be checked although the block
    // fails. The following block then shows that the event is not delivered a second time.
    plugin->onProcess = [](zel::ProcessContext&) { throw std::runtime_error("plug-in failure"); };
    EXPECT_NO_THROW(run(16));  // the binding keeps the exception from the host
    ASSERT_EQ(plugin->lastMidi.size(), 1u);

    plugin->onProcess = nullptr;
    run(16);
    EXPECT_TRUE(plugin->lastMidi.empty());
}

// --- Transport --------------------------------------------------------------------------------------

struct Transport {
    bool hasTimeInfo = false, isPlaying = false, isRecording = false, isLooping = false;
    bool tempoValid = false, ppqValid = false;
    // The defaults double as the expected context of a host that reports nothing: 120 beats per
    // minute in 4/4, with all positions at 0.
    double tempo = 120.0, ppq = 0.0, barStart = 0.0, loopStart = 0.0, loopEnd = 0.0, samplePos = 0.0;
    int32_t numerator = 4, denominator = 4;
};

// Exact comparison suits the positions and tempo too, because they are handed over from the host's
// structure without arithmetic.
void expectTransport(const zel::ProcessContext& c, const Transport& t, const char* what) {
    EXPECT_EQ(c.hasTimeInfo, t.hasTimeInfo) << what;
    EXPECT_EQ(c.isPlaying, t.isPlaying) << what;
    EXPECT_EQ(c.isRecording, t.isRecording) << what;
    EXPECT_EQ(c.isLooping, t.isLooping) << what;
    EXPECT_EQ(c.tempoValid, t.tempoValid) << what;
    EXPECT_EQ(c.ppqValid, t.ppqValid) << what;
    EXPECT_EQ(c.tempo, t.tempo) << what;
    EXPECT_EQ(c.ppqPosition, t.ppq) << what;
    EXPECT_EQ(c.barStartPpq, t.barStart) << what;
    EXPECT_EQ(c.loopStartPpq, t.loopStart) << what;
    EXPECT_EQ(c.loopEndPpq, t.loopEnd) << what;
    EXPECT_EQ(c.samplePosition, t.samplePos) << what;
    EXPECT_EQ(c.timeSigNumerator, t.numerator) << what;
    EXPECT_EQ(c.timeSigDenominator, t.denominator) << what;
}

TEST_F(ProcessingWrapper, TransportFollowsTheHostFlags) {
    namespace v = zel::vst2;
    struct Case {
        const char* what;
        bool callback;  // whether the host passes one
        // Whether the host returns time information when asked. A host can accept the request and
        // still have none, which must look the same to the plug-in as having no host.
        bool answer;
        int32_t flags;
        Transport expected;
    };
    const int32_t all = v::kVstTransportPlaying | v::kVstTransportCycleActive | v::kVstTransportRecording |
                        v::kVstPpqPosValid | v::kVstTempoValid | v::kVstBarsValid | v::kVstCyclePosValid |
                        v::kVstTimeSigValid;
    Transport full;
    full.hasTimeInfo = full.isPlaying = full.isRecording = full.isLooping = full.tempoValid = full.ppqValid = true;
    full.tempo = 97.5;
    full.ppq = 8.5;
    full.barStart = 8.0;
    full.loopStart = 4.0;
    full.loopEnd = 12.0;
    full.samplePos = 4410.0;
    full.numerator = 7;
    full.denominator = 8;
    // Starts from what arrives with no flags set and lets a row change just the fields its flags
    // unlock. The sample position belongs to that base, as it is passed on without a validity flag
    // of its own.
    const auto only = [](auto edit) {
        Transport t;
        t.hasTimeInfo = true;
        t.samplePos = 4410.0;
        edit(t);
        return t;
    };
    const std::vector<Case> cases{
        {"no host", false, false, all, Transport{}},
        {"host without transport", true, false, all, Transport{}},
        {"no flags", true, true, 0, only([](Transport&) {})},
        {"every flag", true, true, all, full},
        {"tempo without its flag", true, true, v::kVstTransportPlaying | v::kVstPpqPosValid,
         only([](Transport& t) { t.isPlaying = t.ppqValid = true, t.ppq = 8.5; })},
        {"tempo alone", true, true, v::kVstTempoValid, only([](Transport& t) { t.tempoValid = true, t.tempo = 97.5; })},
        {"bars alone", true, true, v::kVstBarsValid, only([](Transport& t) { t.barStart = 8.0; })},
        {"cycle alone", true, true, v::kVstCyclePosValid | v::kVstTransportCycleActive,
         only([](Transport& t) { t.isLooping = true, t.loopStart = 4.0, t.loopEnd = 12.0; })},
        {"time signature alone", true, true, v::kVstTimeSigValid,
         only([](Transport& t) { t.numerator = 7, t.denominator = 8; })},
        {"recording alone", true, true, v::kVstTransportRecording, only([](Transport& t) { t.isRecording = true; })},
    };
    for (const Case& c : cases) {
        FakeHost fake(kEntryWith<>, c.callback);
        fake.answerTimeInfo = c.answer;
        // The fields are filled in for every row and only the flags differ. A value taken without
        // its flag therefore shows: with the tempo flag missing the context must say 120, although
        // the host's structure holds 97.5.
        fake.timeInfo.samplePos = 4410.0;
        fake.timeInfo.sampleRate = 96000.0;  // not used: the context carries the plug-in's rate
        fake.timeInfo.ppqPos = 8.5;
        fake.timeInfo.tempo = 97.5;
        fake.timeInfo.barStartPos = 8.0;
        fake.timeInfo.cycleStartPos = 4.0;
        fake.timeInfo.cycleEndPos = 12.0;
        fake.timeInfo.timeSigNumerator = 7;
        fake.timeInfo.timeSigDenominator = 8;
        fake.timeInfo.flags = c.flags;
        fake.process(buffers.inputs, buffers.outputs, 32);
        expectTransport(fake.plugin().lastContext, c.expected, c.what);
        EXPECT_EQ(fake.plugin().lastContext.sampleRate, 44100.0) << c.what;
        // The request goes out once per block whether or not the host answers it, and not at all
        // without a callback.
        EXPECT_EQ(fake.timeRequests, c.callback ? 1 : 0) << c.what;
        if (c.callback) {
            EXPECT_EQ(fake.lastTimeRequestMask, 0x3E00) << c.what;
        }
    }
}

// Every request names the record the host holds, so that a host serving several instances can tell them apart.
TEST_F(ProcessingWrapper, AsksForTransportEveryBlockNamingItsRecord) {
    run(16);
    run(16);
    EXPECT_EQ(host.timeRequests, 2);
    EXPECT_EQ(host.requestRecords, (std::vector<zel::vst2::AEffect*>{host.record(), host.record()}));
}

TEST_F(ProcessingWrapper, ContextCarriesTheBlock) {
    host.setSampleRate(96000.0f);
    run(48);
    const zel::ProcessContext& c = plugin->lastContext;
    // Compares the addresses of the channel arrays, not the samples: the plug-in works directly on
    // the host's buffers.
    EXPECT_EQ(c.inputs, buffers.inputs);
    EXPECT_EQ(c.outputs, buffers.outputs);
    EXPECT_EQ(c.numInputs, 2);
    EXPECT_EQ(c.numOutputs, 2);
    EXPECT_EQ(c.numFrames, 48);
    EXPECT_NE(c.midiEvents, nullptr);  // even without events
    EXPECT_EQ(c.sampleRate, 96000.0);
}

// --- Output buffers ---------------------------------------------------------------------------------

TEST_F(ProcessingWrapper, ClearsSeparateOutputsAndLeavesInPlaceBuffers) {
    // Channel 0 now runs in place, so clearing its output would erase the input before the plug-in
    // reads it. The snapshots taken on entry to process() show 0.5 still there, and zeros in the
    // separate channel 1.
    buffers.outputs[0] = buffers.inputs[0];
    run(64);
    ASSERT_EQ(plugin->outputsOnEntry.size(), 2u);
    EXPECT_EQ(plugin->outputsOnEntry[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(plugin->outputsOnEntry[1], std::vector<float>(64, 0.0f));
    EXPECT_EQ(buffers.out[1][64], 7.0f);  // nothing beyond the block is touched
    EXPECT_EQ(buffers.in[1][0], 1.5f);
}

TEST_F(ProcessingWrapper, SkipsNullOutputsAndClearsAllWithoutInputs) {
    buffers.outputs[0] = nullptr;
    buffers.outputs[1] = buffers.inputs[1];
    host.process(nullptr, buffers.outputs, 32);
    ASSERT_EQ(plugin->outputsOnEntry.size(), 2u);
    EXPECT_TRUE(plugin->outputsOnEntry[0].empty());
    // Without an input list nothing counts as in place, so even a pointer into input memory is cleared.
    EXPECT_EQ(plugin->outputsOnEntry[1], std::vector<float>(32, 0.0f));

    // A plug-in without inputs takes no output for an input either.
    FakeHost noInputs(kEntryWith<TestPluginOptions{.inputs = 0}>);
    // The first call cleared this memory, since the second output points into it. Without the
    // refill the next check would find zeros already there and prove nothing.
    buffers.in[1].assign(Buffers::kRoom, 1.5f);
    noInputs.process(buffers.inputs, buffers.outputs, 32);
    EXPECT_EQ(noInputs.plugin().outputsOnEntry[1], std::vector<float>(32, 0.0f));
}

// --- MIDI output ------------------------------------------------------------------------------------

constexpr zel::harness::EntryPoint kSender = kEntryWith<TestPluginOptions{.sendsMidi = true}>;

// Meant to be called from inside process(). Both the offsets and the messages differ, so a swapped
// order or a repeated event would be seen on the host's side.
void queueTwoEvents(zel::Plugin& plugin) {
    EXPECT_TRUE(plugin.queueMidiOut({3, {0x90, 60, 100}, 3}));
    EXPECT_TRUE(plugin.queueMidiOut({10, {0xB0, 7, 64}, 3}));
}

TEST_F(ProcessingWrapper, HandsQueuedMidiToTheHostAfterProcess) {
    FakeHost sender(kSender);
    sender.plugin().onProcess = [&sender](zel::ProcessContext&) { queueTwoEvents(sender.plugin()); };
    sender.process(buffers.inputs, buffers.outputs, 32);

    // The two events travel in one call with a list of two, not in a call each.
    ASSERT_EQ(sender.processEventsCalls, 1);
    EXPECT_EQ(sender.listSizes, std::vector<int32_t>{2});
    EXPECT_EQ(sender.lastListReserved, 0);
    ASSERT_EQ(sender.midiReceived.size(), 2u);
    const zel::vst2::VstMidiEvent& first = sender.midiReceived[0];
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.byteSize, 32);
    EXPECT_EQ(first.deltaFrames, 3);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.noteLength, 0);
    // The cast is needed because midiData holds plain char, which may be signed: 0x90 would then
    // read as -112.
    EXPECT_EQ(static_cast<uint8_t>(first.midiData[0]), 0x90);
    EXPECT_EQ(first.midiData[1], 60);
    EXPECT_EQ(first.midiData[2], 100);
    EXPECT_EQ(first.midiData[3], 0);
    EXPECT_EQ(sender.midiReceived[1].deltaFrames, 10);
    EXPECT_EQ(static_cast<uint8_t>(sender.midiReceived[1].midiData[0]), 0xB0);

    // The list points at the plug-in's own records, which stay readable once the block is over.
    ASSERT_EQ(sender.lastListEvents.size(), 2u);
    const auto* second = reinterpret_cast<const zel::vst2::VstMidiEvent*>(sender.lastListEvents[1]);
    EXPECT_EQ(second->deltaFrames, 10);
    EXPECT_EQ(second->midiData[1], 7);

    // A block that queues nothing makes no call at all, not one with an empty list, so the count
    // stays at 1.
    sender.plugin().onProcess = nullptr;
    sender.process(buffers.inputs, buffers.outputs, 32);
    EXPECT_EQ(sender.processEventsCalls, 1);
}

TEST_F(ProcessingWrapper, SendsNoMidiWithoutPermissionOrHost) {
    // sendsMidi is false: nothing goes out, and the queue starts empty again with every block.
    plugin->onProcess = [this](zel::ProcessContext&) {
        // Fills the queue to its capacity in both blocks. If unsent events stayed behind after the
        // first, the second would be refused from its first event.
        for (int i = 0; i < 1024; ++i) EXPECT_TRUE(plugin->queueMidiOut({0, {0x80, 1, 0}, 3})) << i;
    };
    run(32);
    run(32);
    EXPECT_EQ(host.processEventsCalls, 0);

    FakeHost noCallback(kSender, false);
    noCallback.plugin().onProcess = [&noCallback](zel::ProcessContext&) { queueTwoEvents(noCallback.plugin()); };
    noCallback.process(buffers.inputs, buffers.outputs, 32);
    // The plug-in may send MIDI but has nobody to send it to. The queued events must not lead to a
    // call through a missing callback, and the block still completes.
    EXPECT_EQ(noCallback.plugin().calls.back(), "process 32");
}

TEST_F(ProcessingWrapper, TheOutputQueueHoldsAtMost1024Events) {
    FakeHost sender(kSender);
    int accepted = 0;
    sender.plugin().onProcess = [&](zel::ProcessContext&) {
        // Of 1100 attempts the last 76 are refused, and queueMidiOut reports this by returning
        // false. The final event delivered is the one queued at i = 1023, offset 31, so earlier
        // events are not pushed out by later ones.
        for (int i = 0; i < 1100; ++i) accepted += sender.plugin().queueMidiOut({i % 32, {0x80, 1, 0}, 3}) ? 1 : 0;
    };
    sender.process(buffers.inputs, buffers.outputs, 32);
    EXPECT_EQ(accepted, 1024);
    EXPECT_EQ(sender.listSizes, std::vector<int32_t>{1024});
    EXPECT_EQ(sender.midiReceived.back().deltaFrames, 1023 % 32);
}

// --- Floating-point control word --------------------------------------------------------------------

// Puts the test's own floating-point environment back, whatever a test did to it.
class FloatingPointGuard {
public:
    FloatingPointGuard() : word_(zel::fpu::controlWord()), rounding_(std::fegetround()) {}
    ~FloatingPointGuard() {
        // The word is written last so that it ends up exactly as saved. The rounding mode is
        // restored separately because it is not always held in that word alone: on x86 the x87
        // unit keeps its own. As a destructor this also runs when an ASSERT leaves the test early.
        std::fesetround(rounding_);
        zel::fpu::setControlWord(word_);
    }

private:
    uint32_t word_;
    int rounding_;
};

#if defined(__arm__)
// FPSCR also holds the condition flags of the last floating-point comparison, which any code changes.
constexpr uint32_t kComparisonFlags = 0xF0000000u;
constexpr uint32_t kStatusFlags = 0x9Fu;  // cumulative exception flags
#else
constexpr uint32_t kComparisonFlags = 0;
constexpr uint32_t kStatusFlags = 0x3Fu;  // MXCSR exception flags
#endif

// Keeps the status flags, so it serves for checking an exact restore. The looser controlBits is
// for words read while arithmetic may already have raised flags.
uint32_t modeBits(uint32_t word) { return word & ~kComparisonFlags; }
// Without the status flags, which any arithmetic of the wrapper or the test may raise on the way in.
uint32_t controlBits(uint32_t word) { return modeBits(word) & ~kStatusFlags; }

struct Subnormals {
    bool productFlushed = false;
    bool inputReadAsZero = false;
};

// Records how subnormals behave inside process(), then optionally fails.
std::function<void(zel::ProcessContext&)> observe(Subnormals& seen, bool fail) {
    // The function keeps a reference to the caller's result, which must therefore outlive the
    // block it is used in.
    return [&seen, fail](zel::ProcessContext&) {
        // volatile keeps the compiler from working the product out in advance, which would ignore
        // the processor's mode. Both factors are normal floats, so this probes only the flushing
        // of results; the subnormal operand below probes how inputs are read.
        volatile float tiny = 1e-30f, small = 1e-10f;
        seen.productFlushed = tiny * small == 0.0f;  // 1e-40 is subnormal
        volatile float subnormal = std::numeric_limits<float>::denorm_min();
        seen.inputReadAsZero = subnormal == 0.0f;
        // Thrown after the observations are stored, so they can be checked in the failing case
        // too.
        if (fail) throw std::runtime_error("plug-in failure");
    };
}

TEST_F(ProcessingWrapper, FlushesSubnormalsInsideAndRestoresTheHostWordExactly) {
    FloatingPointGuard guard;
    // A host with a rounding mode of its own and clean status flags.
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    // Flags left over from earlier arithmetic would hide whether the block's own flags were
    // removed afterwards.
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint32_t hostWord = zel::fpu::controlWord();
    // If flushing were already on, the block would see it without the wrapper doing anything.
    ASSERT_EQ(hostWord & zel::fpu::kFlushSubnormals, 0u);

    Subnormals seen;
    plugin->onProcess = observe(seen, false);
    run(16);
    // Read straight after the block, before the checks below can do arithmetic that raises flags
    // again.
    const uint32_t after = zel::fpu::controlWord();

    // Flushing is the only control setting that may differ inside the block; the host's rounding
    // toward zero stays in force there.
    EXPECT_EQ(controlBits(plugin->controlWordOnEntry), controlBits(hostWord | zel::fpu::kFlushSubnormals));
    EXPECT_TRUE(seen.productFlushed);
    EXPECT_TRUE(seen.inputReadAsZero);
    // Exactly the host's word again: the status flags raised inside the block are gone too.
    EXPECT_EQ(modeBits(after), modeBits(hostWord));
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

TEST_F(ProcessingWrapper, RestoresTheHostWordWhenProcessThrows) {
    FloatingPointGuard guard;
    // A rounding mode other than the usual one, so that restoring a default word in place of the
    // saved one would fail.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint32_t hostWord = zel::fpu::controlWord();

    Subnormals seen;
    plugin->onProcess = observe(seen, true);
    run(16);
    EXPECT_EQ(modeBits(zel::fpu::controlWord()), modeBits(hostWord));
    EXPECT_TRUE(seen.productFlushed);
}

TEST_F(ProcessingWrapper, KeepsAHostWordThatAlreadyFlushes) {
    FloatingPointGuard guard;
    // Restoring means putting back the saved word, not switching flushing off: a wrapper that
    // merely cleared those bits on the way out would change this host's mode.
    const uint32_t hostWord = zel::fpu::controlWord() | zel::fpu::kFlushSubnormals;
    zel::fpu::setControlWord(hostWord);
    run(16);
    EXPECT_EQ(modeBits(zel::fpu::controlWord()), modeBits(hostWord));
}

}  // namespace
