// A small plug-in and a fake host for driving the SDK in-process.
//
// TestPlugin has one parameter of every kind, programs, both lock groups and the four MPE indices, so
// every path of the base class can be reached. It records the calls it receives. FakeHost makes one
// through the SDK's entry function and drives it through its record with the project's host harness
// (tools/harness), as a host drives the built library; it answers the transport request from a record
// the test fills, and keeps what the plug-in sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zel/vst2/binding.h>

#include "harness/instance.h"

namespace zel::test {

// Parameter indices of TestPlugin.
enum TestParam : int {
    kGain,        // Float -24..24 dB, linear, decimals 1; formatted by the plug-in itself
    kFreq,        // Float 20..20000 Hz, logarithmic
    kSteps,       // Int 0..10
    kSwitch,      // Bool
    kSlope,       // Choice of three labels
    kMpeOn,       // Bool: MPE on/off, also the toggle of lock group 1
    kMpeZone,     // Choice lower/upper, lock group 1
    kMpeMembers,  // Int 1..15, lock group 1
    kMpeBend,     // Int 0..96, lock group 1
    kLock2,       // Bool: toggle of lock group 2
    kTone,        // Float 0..1, skew 2, lock group 2
    kTail,        // Float 0..100, beyond the end of the lock group list
    kParamCount
};

struct TestPluginOptions {
    bool programs = true;
    bool mpe = true;  // false: the lock group toggles exist but the plug-in declares no MPE support
    bool sendsMidi = false;
    int32_t inputs = 2;
};

class TestPlugin : public Plugin {
public:
    explicit TestPlugin(TestPluginOptions options = {}) {
        name = "Test";
        vendor = "Zel";
        uniqueId = vst2::fourCC('Z', 't', 's', 't');
        version = 1;
        addParams();
        lockGroup1Param = kMpeOn;
        lockGroup2Param = kLock2;
        if (options.mpe) {
            mpeEnabledParam = kMpeOn;
            mpeZoneParam = kMpeZone;
            mpeMemberChannelsParam = kMpeMembers;
            mpePitchBendRangeParam = kMpeBend;
        }
        paramLockGroups.assign(kTone + 1, 0);
        for (int i : {kMpeZone, kMpeMembers, kMpeBend}) paramLockGroups[static_cast<size_t>(i)] = 1;
        paramLockGroups[kTone] = 2;
        if (options.programs) addPrograms();
        sendsMidi = options.sendsMidi;
        numInputs = options.inputs;
    }

    // What the plug-in saw, in order: "prepare <rate> <size>", "reset", "process <frames>".
    std::vector<std::string> calls;
    // Every parameterChanged call.
    std::vector<std::pair<int, float>> changes;

    // The floating-point control word as process() found it.
    uint32_t controlWordOnEntry = 0;
    // Copies of the last block's context and MIDI events, taken when process() starts.
    ProcessContext lastContext;
    std::vector<MidiEvent> lastMidi;
    // Output buffers as process() found them (before writing anything).
    std::vector<std::vector<float>> outputsOnEntry;

    // Extra work for process(), run after the observations above.
    std::function<void(ProcessContext&)> onProcess;

    void prepare(double rate, int blockSize) override {
        calls.push_back("prepare " + std::to_string(static_cast<long long>(rate)) + " " + std::to_string(blockSize));
    }
    void reset() override { calls.push_back("reset"); }
    void process(ProcessContext& context) override {
        controlWordOnEntry = fpu::controlWord();
        calls.push_back("process " + std::to_string(context.numFrames));
        lastContext = context;
        lastMidi.assign(context.midiEvents, context.midiEvents + context.numMidiEvents);
        outputsOnEntry.clear();
        for (int j = 0; j < context.numOutputs; ++j) {
            const float* out = context.outputs ? context.outputs[j] : nullptr;
            outputsOnEntry.emplace_back(out ? std::vector<float>(out, out + context.numFrames) : std::vector<float>{});
        }
        if (onProcess) onProcess(context);
    }
    void parameterChanged(int index, float plainValue) override { changes.emplace_back(index, plainValue); }
    bool formatValue(int index, float plainValue, std::string& text) override {
        if (index != kGain) return false;
        text = "gain " + fixedText(plainValue, 1);
        return true;
    }

private:
    void addParams() {
        Param gain;
        gain.id = "gain";
        gain.name = "Gain";
        gain.unit = "dB";
        gain.min = -24.0f;
        gain.max = 24.0f;
        gain.decimals = 1;
        addParam(gain);

        Param freq;
        freq.id = "freq";
        freq.name = "Frequency";
        freq.unit = "Hz";
        freq.min = 20.0f;
        freq.max = 20000.0f;
        freq.defaultValue = 1000.0f;
        freq.log = true;
        addParam(freq);

        Param steps;
        steps.kind = Param::Int;
        steps.id = "steps";
        steps.name = "Steps";
        steps.max = 10.0f;
        steps.defaultValue = 5.0f;
        addParam(steps);

        addParam(toggle("switch", "Switch"));
        addParam(choiceParam("slope", "Slope", {"12 dB/oct", "24 dB/oct", "48 dB/oct"}, 1));
        addParam(toggle("mpe", "MPE"));
        addParam(choiceParam("mpeZone", "MPE Zone", {"Lower", "Upper"}, 0));
        addParam(integer("mpeMembers", "MPE Members", 1.0f, 15.0f, 15.0f));
        addParam(integer("mpeBend", "MPE Bend", 0.0f, 96.0f, 48.0f));
        addParam(toggle("lock2", "Lock 2"));

        Param tone;
        tone.id = "tone";
        tone.name = "Tone";
        tone.skew = 2.0f;
        tone.defaultValue = 0.5f;
        addParam(tone);

        Param tail;
        tail.id = "tail";
        tail.name = "Tail";
        tail.max = 100.0f;
        tail.defaultValue = 10.0f;
        addParam(tail);
    }

    static Param toggle(const char* id, const char* label) { return zel::boolParam(id, label, false); }

    static Param integer(const char* id, const char* label, float min, float max, float defaultValue) {
        Param p;
        p.kind = Param::Int;
        p.id = id;
        p.name = label;
        p.min = min;
        p.max = max;
        p.defaultValue = defaultValue;
        return p;
    }

    void addPrograms() {
        std::vector<float> defaults;
        for (const Param& p : params) defaults.push_back(p.defaultValue);
        programs.push_back({"Init", defaults});
        // Every value differs from its default, the MPE toggle included.
        programs.push_back({"Wide", {6.0f, 5000.0f, 8.0f, 1.0f, 2.0f, 1.0f, 1.0f, 7.0f, 24.0f, 1.0f, 0.9f, 50.0f}});
        // Shorter than the parameter list: only the first two values.
        programs.push_back({"Short", {-3.0f, 100.0f}});
    }
};

// A VstEvents list with room for many events, laid out as hosts pass them.
struct HostEventList {
    static constexpr int kMaxEvents = 2048;
    int32_t numEvents = 0;
    intptr_t reserved = 0;
    vst2::VstEvent* events[kMaxEvents]{};

    const vst2::VstEvents* get() const { return reinterpret_cast<const vst2::VstEvents*>(this); }
};
static_assert(offsetof(HostEventList, events) == offsetof(vst2::VstEvents, events));

// Owns the events and the list that point at them.
class MidiInput {
public:
    explicit MidiInput(size_t capacity = 64) : list_(std::make_unique<HostEventList>()) { midi_.reserve(capacity); }

    // A MIDI event; returns its position in the list.
    int add(int32_t deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
        vst2::VstMidiEvent e{};
        e.type = vst2::kVstMidiType;
        e.byteSize = static_cast<int32_t>(sizeof e);
        e.deltaFrames = deltaFrames;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        return append(store(e));
    }

    // An event of another kind (SysEx is type 6).
    int addOther(int32_t type, int32_t deltaFrames) {
        vst2::VstMidiEvent e{};
        e.type = type;
        e.byteSize = static_cast<int32_t>(sizeof e);
        e.deltaFrames = deltaFrames;
        e.midiData[0] = static_cast<char>(0x90);
        return append(store(e));
    }

    int addNull() { return append(nullptr); }

    const vst2::VstEvents* events() const { return list_->get(); }
    HostEventList& list() { return *list_; }

private:
    // The list points into midi_, so it must never reallocate.
    vst2::VstEvent* store(const vst2::VstMidiEvent& e) {
        if (midi_.size() == midi_.capacity()) throw std::logic_error("MidiInput capacity exceeded");
        midi_.push_back(e);
        return reinterpret_cast<vst2::VstEvent*>(&midi_.back());
    }

    int append(vst2::VstEvent* e) {
        if (list_->numEvents >= HostEventList::kMaxEvents) throw std::logic_error("MidiInput list full");
        list_->events[list_->numEvents] = e;
        return list_->numEvents++;
    }

    std::vector<vst2::VstMidiEvent> midi_;  // reserved up front
    std::unique_ptr<HostEventList> list_;
};

// TestPlugin built with other options, for an entry function (which constructs with the default one).
template <TestPluginOptions Options>
class TestPluginWith : public TestPlugin {
public:
    TestPluginWith() : TestPlugin(Options) {}
};

template <TestPluginOptions Options = TestPluginOptions{}>
constexpr harness::EntryPoint kEntryWith = &detail::createEffect<TestPluginWith<Options>>;

// A host driving one TestPlugin (or a class derived from it) through its record: it answers the version
// and transport requests and records what the plug-in sends. Without a callback the entry function gets
// none, as from a host that passes null.
class FakeHost {
public:
    explicit FakeHost(harness::EntryPoint entry = kEntryWith<>, bool withCallback = true)
        : instance_(harness::Instance::create(entry, withCallback ? hostFunction() : harness::HostFunction{})) {
        if (!instance_) throw std::logic_error("the entry function refused the test plug-in");
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    bool answerTimeInfo = true;
    vst2::VstTimeInfo timeInfo{};

    int timeRequests = 0;
    intptr_t lastTimeRequestMask = 0;
    int processEventsCalls = 0;
    std::vector<vst2::VstMidiEvent> midiReceived;  // copies of every event handed over
    std::vector<int32_t> listSizes;                // numEvents of every list handed over
    intptr_t lastListReserved = -1;
    std::vector<const vst2::VstEvent*> lastListEvents;  // the entries of the last list, as handed over
    std::vector<vst2::AEffect*> requestRecords;         // the record every request after creation named
    std::vector<std::pair<int, float>> automated;

    vst2::AEffect* record() const { return instance_->record(); }
    TestPlugin& plugin() const { return *static_cast<TestPlugin*>(static_cast<Plugin*>(record()->object)); }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return instance_->dispatch(opcode, index, value, ptr, opt);
    }
    void setSampleRate(float rate) { dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(intptr_t size) { dispatch(vst2::effSetBlockSize, 0, size); }
    void resume() { dispatch(vst2::effMainsChanged, 0, 1); }
    void sendEvents(const vst2::VstEvents* events) {
        dispatch(vst2::effProcessEvents, 0, 0, const_cast<vst2::VstEvents*>(events));
    }
    void process(float** inputs, float** outputs, int32_t frames) {
        instance_->processReplacing(inputs, outputs, frames);
    }
    // One block of silence in the harness's own buffers.
    void processBlock(int32_t frames = 16) {
        instance_->buffers(frames).clear();
        instance_->processBlock();
    }

private:
    harness::HostFunction hostFunction() {
        return [this](vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt) -> intptr_t {
            if (opcode == vst2::audioMasterVersion) return vst2::kVstVersion;  // asked before the record exists
            requestRecords.push_back(effect);
            return answer(opcode, index, value, ptr, opt);
        };
    }

    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        switch (opcode) {
        case vst2::audioMasterGetTime:
            ++timeRequests;
            lastTimeRequestMask = value;
            return answerTimeInfo ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
        case vst2::audioMasterProcessEvents: {
            ++processEventsCalls;
            const auto* list = static_cast<const vst2::VstEvents*>(ptr);
            listSizes.push_back(list->numEvents);
            lastListReserved = list->reserved;
            vst2::VstEvent* const* entries = list->events;
            lastListEvents.assign(entries, entries + list->numEvents);
            for (int32_t i = 0; i < list->numEvents; ++i)
                midiReceived.push_back(*reinterpret_cast<const vst2::VstMidiEvent*>(entries[i]));
            return 1;
        }
        case vst2::audioMasterAutomate: automated.emplace_back(index, opt); return 1;
        default: return 0;
        }
    }

    std::unique_ptr<harness::Instance> instance_;  // closed before the records above go
};

// A VST 2 callback hung on a plug-in that another format's binding drives, which no real host arranges:
// it counts every request that reaches it, so that a test shows that binding asks the VST 2 side nothing.
class Vst2CallbackSpy {
public:
    int requests = 0;

    void attach(Plugin& plugin) {
        record_.magic = vst2::kEffectMagic;
        record_.object = &plugin;
        record_.user = this;
        Vst2Binding::attach(plugin, &record_, &Vst2CallbackSpy::callback);
    }

private:
    static intptr_t callback(vst2::AEffect* effect, int32_t, int32_t, intptr_t, void*, float) {
        if (effect && effect->user) ++static_cast<Vst2CallbackSpy*>(effect->user)->requests;
        return 0;
    }

    vst2::AEffect record_{};
};

}  // namespace zel::test
