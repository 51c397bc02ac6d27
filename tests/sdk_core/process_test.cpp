// The processing wrapper: preparation and reset ordering, MIDI ordering, transport, output buffers, MIDI
// output and the floating-point control word.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_plugin.h"
#include "support/test_access.h"

namespace {

using namespace zel::test;
using Calls = std::vector<std::string>;

// Two input and two output channels of one block, with room behind each block to see overruns.
struct Buffers {
    static constexpr int kRoom = 2048;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];

    Buffers() {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kRoom, 0.5f + static_cast<float>(c));
            out[c].assign(kRoom, 7.0f);  // what a host may leave in an output buffer
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
};

class Frame : public ::testing::Test {
protected:
    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
    FakeHost host;
    Buffers buffers;

    // A block as the VST 2 binding runs it, transport query included.
    void run(int frames) { zel::Vst2Binding::process(*plugin, buffers.inputs, buffers.outputs, frames); }
};

// --- Preparation and reset --------------------------------------------------------------------------

TEST_F(Frame, PreparesOnceWithTheAnnouncedSizeAndTracksLargerBlocks) {
    run(512);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "process 512"}));
    EXPECT_TRUE(zel::TestAccess::prepared(*plugin));
    EXPECT_EQ(zel::TestAccess::maxBlockSize(*plugin), 512);

    run(512);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "process 512", "process 512"}));

    // The host changes the sample rate (which clears prepared) and switches processing on again.
    plugin->calls.clear();
    zel::TestAccess::sampleRate(*plugin) = 48000.0;
    zel::TestAccess::prepared(*plugin) = false;
    zel::TestAccess::internalResume(*plugin);
    run(64);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 48000 512", "reset", "process 64"}));
}

TEST_F(Frame, UsesTheBlockLengthWhenNoSizeWasAnnounced) {
    zel::TestAccess::maxBlockSize(*plugin) = 0;
    run(256);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 256", "process 256"}));
    EXPECT_EQ(zel::TestAccess::maxBlockSize(*plugin), 256);
}

TEST_F(Frame, ResumePreparesWhenDueAndAlwaysResets) {
    zel::TestAccess::maxBlockSize(*plugin) = 0;
    zel::TestAccess::internalResume(*plugin);
    zel::TestAccess::internalResume(*plugin);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 0", "reset", "reset"}));
}

TEST_F(Frame, APendingResetRunsOnceAfterPreparationAndBeforeProcess) {
    plugin->setProgram(1);
    run(32);
    run(32);
    EXPECT_EQ(plugin->calls, (Calls{"prepare 44100 128", "reset", "process 32", "process 32"}));
    EXPECT_FALSE(zel::TestAccess::resetPending(*plugin).load());

    plugin->calls.clear();
    plugin->setProgram(2);
    run(32);
    EXPECT_EQ(plugin->calls, (Calls{"reset", "process 32"}));
}

TEST_F(Frame, AnEmptyBlockDoesNothing) {
    plugin->setProgram(1);
    run(0);
    EXPECT_TRUE(plugin->calls.empty());
    EXPECT_TRUE(zel::TestAccess::resetPending(*plugin).load());
    EXPECT_EQ(buffers.out[0][0], 7.0f);
}

// --- MIDI input ordering ----------------------------------------------------------------------------

TEST_F(Frame, SortsMidiStablyAndMovesLateEventsToTheLastSample) {
    MidiInput input;
    input.add(70, 0x90, 1);
    input.add(10, 0x90, 2);
    input.add(10, 0x90, 3);
    input.add(5, 0x90, 4);
    zel::TestAccess::internalAddMidi(*plugin, input.events());
    run(64);

    ASSERT_EQ(plugin->lastContext.numMidiEvents, 4);
    ASSERT_EQ(plugin->lastMidi.size(), 4u);
    const int expectedOffsets[] = {5, 10, 10, 63};
    const int expectedNotes[] = {4, 2, 3, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plugin->lastMidi[i].deltaFrames, expectedOffsets[i]) << i;
        EXPECT_EQ(plugin->lastMidi[i].data[1], expectedNotes[i]) << i;
    }
    EXPECT_EQ(zel::TestAccess::midiInCount(*plugin), 0);

    run(64);  // consumed: the next block has none
    EXPECT_EQ(plugin->lastContext.numMidiEvents, 0);
}

TEST_F(Frame, EventsFromTheBlockLengthOnAreClamped) {
    for (int offset : {15, 16, 1000}) {
        MidiInput input;
        input.add(offset, 0x80);
        zel::TestAccess::internalAddMidi(*plugin, input.events());
        run(16);
        ASSERT_EQ(plugin->lastMidi.size(), 1u);
        EXPECT_EQ(plugin->lastMidi[0].deltaFrames, 15) << offset;
    }
}

TEST_F(Frame, InputEventsAreSpentEvenWhenProcessThrows) {
    MidiInput input;
    input.add(0, 0x90);
    zel::TestAccess::internalAddMidi(*plugin, input.events());
    plugin->onProcess = [](zel::ProcessContext&) { throw std::runtime_error("plug-in failure"); };
    EXPECT_THROW(run(16), std::runtime_error);
    EXPECT_EQ(zel::TestAccess::midiInCount(*plugin), 0);
}

// --- Transport --------------------------------------------------------------------------------------

struct Transport {
    bool hasTimeInfo = false, isPlaying = false, isRecording = false, isLooping = false;
    bool tempoValid = false, ppqValid = false;
    double tempo = 120.0, ppq = 0.0, barStart = 0.0, loopStart = 0.0, loopEnd = 0.0, samplePos = 0.0;
    int32_t numerator = 4, denominator = 4;
};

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

TEST_F(Frame, TransportFollowsTheHostFlags) {
    namespace v = zel::vst2;
    struct Case {
        const char* what;
        bool attach;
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
        plugin = std::make_unique<TestPlugin>();
        FakeHost fake;
        if (c.attach) fake.attach(*plugin);
        fake.answerTimeInfo = c.answer;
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
        run(32);
        expectTransport(plugin->lastContext, c.expected, c.what);
        EXPECT_EQ(plugin->lastContext.sampleRate, 44100.0) << c.what;
        EXPECT_EQ(fake.timeRequests, c.attach ? 1 : 0) << c.what;
        if (c.attach) {
            EXPECT_EQ(fake.lastTimeRequestMask, 0x3E00) << c.what;
        }
    }
}

TEST_F(Frame, AsksForTransportEveryBlockAndOnlyWithARecord) {
    host.attach(*plugin);
    run(16);
    run(16);
    EXPECT_EQ(host.timeRequests, 2);

    zel::TestAccess::effect(*plugin) = nullptr;
    run(16);
    EXPECT_EQ(host.timeRequests, 2);
    EXPECT_FALSE(plugin->lastContext.hasTimeInfo);
}

TEST_F(Frame, ContextCarriesTheBlock) {
    zel::TestAccess::sampleRate(*plugin) = 96000.0;
    run(48);
    const zel::ProcessContext& c = plugin->lastContext;
    EXPECT_EQ(c.inputs, buffers.inputs);
    EXPECT_EQ(c.outputs, buffers.outputs);
    EXPECT_EQ(c.numInputs, 2);
    EXPECT_EQ(c.numOutputs, 2);
    EXPECT_EQ(c.numFrames, 48);
    EXPECT_EQ(c.midiEvents, zel::TestAccess::midiIn(*plugin));
    EXPECT_EQ(c.sampleRate, 96000.0);
}

// --- Output buffers ---------------------------------------------------------------------------------

TEST_F(Frame, ClearsSeparateOutputsAndLeavesInPlaceBuffers) {
    buffers.outputs[0] = buffers.inputs[0];
    run(64);
    ASSERT_EQ(plugin->outputsOnEntry.size(), 2u);
    EXPECT_EQ(plugin->outputsOnEntry[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(plugin->outputsOnEntry[1], std::vector<float>(64, 0.0f));
    EXPECT_EQ(buffers.out[1][64], 7.0f);  // nothing beyond the block is touched
    EXPECT_EQ(buffers.in[1][0], 1.5f);
}

TEST_F(Frame, SkipsNullOutputsAndClearsAllWithoutInputs) {
    buffers.outputs[0] = nullptr;
    buffers.outputs[1] = buffers.inputs[1];
    zel::TestAccess::internalProcess(*plugin, nullptr, buffers.outputs, 32);
    ASSERT_EQ(plugin->outputsOnEntry.size(), 2u);
    EXPECT_TRUE(plugin->outputsOnEntry[0].empty());
    // Without an input list nothing counts as in place, so even a pointer into input memory is cleared.
    EXPECT_EQ(plugin->outputsOnEntry[1], std::vector<float>(32, 0.0f));

    plugin->numInputs = 0;
    buffers.in[1].assign(Buffers::kRoom, 1.5f);
    run(32);
    EXPECT_EQ(plugin->outputsOnEntry[1], std::vector<float>(32, 0.0f));
}

// --- MIDI output ------------------------------------------------------------------------------------

void queueTwoEvents(zel::Plugin& plugin) {
    EXPECT_EQ(zel::TestAccess::midiOutCount(plugin), 0);  // every block starts with an empty queue
    plugin.queueMidiOut({3, {0x90, 60, 100}, 3});
    plugin.queueMidiOut({10, {0xB0, 7, 64}, 3});
}

TEST_F(Frame, HandsQueuedMidiToTheHostAfterProcess) {
    plugin->sendsMidi = true;
    host.attach(*plugin);
    plugin->onProcess = [this](zel::ProcessContext&) { queueTwoEvents(*plugin); };
    run(32);

    ASSERT_EQ(host.processEventsCalls, 1);
    EXPECT_EQ(host.listSizes, std::vector<int32_t>{2});
    ASSERT_EQ(host.midiReceived.size(), 2u);
    const zel::vst2::VstMidiEvent& first = host.midiReceived[0];
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.byteSize, 32);
    EXPECT_EQ(first.deltaFrames, 3);
    EXPECT_EQ(first.flags, 0);
    EXPECT_EQ(first.noteLength, 0);
    EXPECT_EQ(static_cast<uint8_t>(first.midiData[0]), 0x90);
    EXPECT_EQ(first.midiData[1], 60);
    EXPECT_EQ(first.midiData[2], 100);
    EXPECT_EQ(first.midiData[3], 0);
    EXPECT_EQ(host.midiReceived[1].deltaFrames, 10);
    EXPECT_EQ(static_cast<uint8_t>(host.midiReceived[1].midiData[0]), 0xB0);
    EXPECT_EQ(zel::TestAccess::midiOutCount(*plugin), 0);

    // The list points at the plug-in's own records.
    EXPECT_EQ(zel::TestAccess::midiOutList(*plugin).numEvents, 2);
    EXPECT_EQ(zel::TestAccess::midiOutList(*plugin).reserved, 0);
    EXPECT_EQ(zel::TestAccess::midiOutList(*plugin).events[1],
              reinterpret_cast<zel::vst2::VstEvent*>(&zel::TestAccess::midiOutEvents(*plugin)[1]));

    plugin->onProcess = nullptr;
    run(32);
    EXPECT_EQ(host.processEventsCalls, 1);
}

TEST_F(Frame, SendsNoMidiWithoutPermissionOrHost) {
    plugin->onProcess = [this](zel::ProcessContext&) { queueTwoEvents(*plugin); };
    host.attach(*plugin);
    run(32);  // sendsMidi is false
    EXPECT_EQ(host.processEventsCalls, 0);
    EXPECT_EQ(zel::TestAccess::midiOutCount(*plugin), 2);  // dropped when the next block starts

    plugin->sendsMidi = true;
    zel::TestAccess::hostCallback(*plugin) = nullptr;
    run(32);
    EXPECT_EQ(host.processEventsCalls, 0);
}

TEST_F(Frame, TheOutputQueueHoldsAtMost1024Events) {
    plugin->sendsMidi = true;
    host.attach(*plugin);
    int accepted = 0;
    plugin->onProcess = [&](zel::ProcessContext&) {
        for (int i = 0; i < 1100; ++i) accepted += plugin->queueMidiOut({i % 32, {0x80, 1, 0}, 3}) ? 1 : 0;
    };
    run(32);
    EXPECT_EQ(accepted, 1024);
    EXPECT_EQ(host.listSizes, std::vector<int32_t>{1024});
}

// --- Floating-point control word --------------------------------------------------------------------

// Puts the test's own floating-point environment back, whatever a test did to it.
class FloatingPointGuard {
public:
    FloatingPointGuard() : word_(zel::fpu::controlWord()), rounding_(std::fegetround()) {}
    ~FloatingPointGuard() {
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

uint32_t modeBits(uint32_t word) { return word & ~kComparisonFlags; }
// Without the status flags, which any arithmetic of the wrapper or the test may raise on the way in.
uint32_t controlBits(uint32_t word) { return modeBits(word) & ~kStatusFlags; }

struct Subnormals {
    bool productFlushed = false;
    bool inputReadAsZero = false;
};

// Records how subnormals behave inside process(), then optionally fails.
std::function<void(zel::ProcessContext&)> observe(Subnormals& seen, bool fail) {
    return [&seen, fail](zel::ProcessContext&) {
        volatile float tiny = 1e-30f, small = 1e-10f;
        seen.productFlushed = tiny * small == 0.0f;  // 1e-40 is subnormal
        volatile float subnormal = std::numeric_limits<float>::denorm_min();
        seen.inputReadAsZero = subnormal == 0.0f;
        if (fail) throw std::runtime_error("plug-in failure");
    };
}

TEST_F(Frame, FlushesSubnormalsInsideAndRestoresTheHostWordExactly) {
    FloatingPointGuard guard;
    // A host with a rounding mode of its own and clean status flags.
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint32_t hostWord = zel::fpu::controlWord();
    ASSERT_EQ(hostWord & zel::fpu::kFlushSubnormals, 0u);

    Subnormals seen;
    plugin->onProcess = observe(seen, false);
    run(16);
    const uint32_t after = zel::fpu::controlWord();

    EXPECT_EQ(controlBits(plugin->controlWordOnEntry), controlBits(hostWord | zel::fpu::kFlushSubnormals));
    EXPECT_TRUE(seen.productFlushed);
    EXPECT_TRUE(seen.inputReadAsZero);
    // Exactly the host's word again: the status flags raised inside the block are gone too.
    EXPECT_EQ(modeBits(after), modeBits(hostWord));
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

TEST_F(Frame, RestoresTheHostWordWhenProcessThrows) {
    FloatingPointGuard guard;
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    const uint32_t hostWord = zel::fpu::controlWord();

    Subnormals seen;
    plugin->onProcess = observe(seen, true);
    EXPECT_THROW(run(16), std::runtime_error);
    EXPECT_EQ(modeBits(zel::fpu::controlWord()), modeBits(hostWord));
    EXPECT_TRUE(seen.productFlushed);
}

TEST_F(Frame, KeepsAHostWordThatAlreadyFlushes) {
    FloatingPointGuard guard;
    const uint32_t hostWord = zel::fpu::controlWord() | zel::fpu::kFlushSubnormals;
    zel::fpu::setControlWord(hostWord);
    run(16);
    EXPECT_EQ(modeBits(zel::fpu::controlWord()), modeBits(hostWord));
}

}  // namespace
