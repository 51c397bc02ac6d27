// The plug-in base class: identity, parameter store, programs with lock groups, MIDI stores and the
// operations the host binding calls. Members longer than a few lines (the processing wrapper, the state
// chunk, the tool requests and the MPE extension) are defined in plugin_impl.h, included at the end of
// this one. The internal operations and the stores are private: only the format bindings (friends, listed
// once in the class) reach them.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mpe.h"
#include "param.h"
#include "param_rules.h"
#include "process.h"
#include "vst2/abi.h"

namespace zel {

// One diagnostic line on standard error: "[plugin] ", the message, a newline. The line goes out in one
// write where it fits, so lines of instances running side by side do not interleave.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
log(const char* format, ...) {
    static constexpr char kPrefix[] = "[plugin] ";
    constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    char line[1024];
    std::memcpy(line, kPrefix, kPrefixLength);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const size_t room = sizeof line - kPrefixLength - 1;  // keeps one byte for the newline
    const int length = std::vsnprintf(line + kPrefixLength, room, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < room) {
        line[kPrefixLength + static_cast<size_t>(length)] = '\n';
        std::fwrite(line, 1, kPrefixLength + static_cast<size_t>(length) + 1, stderr);
    } else {
        std::fputs(kPrefix, stderr);
        std::vfprintf(stderr, format, again);
        std::fputc('\n', stderr);
    }
    va_end(again);
}

constexpr int kMidiCapacity = 1024;

// Value cells are shared between the host's threads without a lock.
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// The VstEvents list handed to the host: the published header with room for every queued event.
struct MidiOutList {
    int32_t numEvents;
    intptr_t reserved;
    vst2::VstEvent* events[2 + kMidiCapacity];
};
static_assert(offsetof(MidiOutList, events) == offsetof(vst2::VstEvents, events));

// Size of a MIDI message from its status byte.
inline uint8_t midiMessageSize(uint8_t status) {
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

// The privileged readers of a plug-in's internals, friends of Plugin below: the LV2 and CLAP bindings'
// instances (lv2/binding.h, clap/binding.h) and the tests' one look inside (tests/support/test_access.h). The VST 2
// binding's Vst2Binding (vst2/binding.h) needs no declaration here.
namespace lv2 {
class Instance;
}
namespace clap {
class Instance;
}
struct TestAccess;

class Plugin {
public:
    using HostCallback = vst2::HostCallback;

private:
    // Who may call the internal operations and touch the stores: each format binding, one line each, and the
    // tests' access point.
    friend struct Vst2Binding;    // vst2/binding.h
    friend class lv2::Instance;   // lv2/binding.h
    friend class clap::Instance;  // clap/binding.h
    friend struct TestAccess;

    vst2::AEffect* effect = nullptr;
    HostCallback hostCallback = nullptr;

public:
    const char* name = "";
    const char* vendor = "";
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isInstrument = false;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    bool receivesMidi = false;
    bool sendsMidi = false;
    // The plug-in's word that every block writes every frame of every output the host gives it; the
    // processing wrapper then clears none of them first.
    bool writesEveryOutput = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 1;
    std::vector<Param> params;

private:
    std::vector<std::atomic<float>*> paramValues;
    // Beside each value cell: a cache of the plain value its last store worked out, packed with the normalised
    // bits it belongs to, so that a reader on another thread uses it only for the value it read.
    std::vector<std::atomic<uint64_t>*> storedPlains;
    static uint64_t packedPlain(float n, float plainValue) {
        return uint64_t{std::bit_cast<uint32_t>(n)} << 32 | std::bit_cast<uint32_t>(plainValue);
    }

public:
    std::vector<Program> programs;
    int32_t lockGroup1Param = -1;
    int32_t mpeEnabledParam = -1;
    int32_t mpeZoneParam = -1;
    int32_t mpeMemberChannelsParam = -1;
    int32_t mpePitchBendRangeParam = -1;
    int32_t lockGroup2Param = -1;
    std::vector<uint8_t> paramLockGroups;
    int32_t currentProgram = 0;

private:
    // Processing settings and the stores, set by the binding and the processing wrapper.
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;
    std::atomic<bool> resetPending{false};
    std::vector<uint8_t> stateBuffer;
    std::string sdkToolText;
    MidiEvent midiIn[kMidiCapacity]{};
    int32_t midiInCount = 0;
    MidiEvent midiOut[kMidiCapacity]{};
    vst2::VstMidiEvent midiOutEvents[kMidiCapacity]{};
    vst2::VstEvent* midiOutEventPointers[kMidiCapacity]{};
    MidiOutList midiOutList{};
    int32_t midiOutCount = 0;

public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    virtual ~Plugin() {
        for (std::atomic<float>* cell : paramValues) delete cell;
        for (std::atomic<uint64_t>* cell : storedPlains) delete cell;
    }
    virtual void prepare(double /*sampleRate*/, int /*maxBlockSize*/) {}
    virtual void reset() {}
    virtual void process(ProcessContext& context) = 0;
    virtual void parameterChanged(int /*index*/, float /*plainValue*/) {}
    virtual void saveExtraState(std::vector<uint8_t>& /*data*/) {}
    virtual void loadExtraState(const uint8_t* /*data*/, size_t /*size*/) {}
    virtual bool formatValue(int /*index*/, float /*plainValue*/, std::string& /*text*/) { return false; }

    // Parameter store.
    int numParams() const { return static_cast<int>(params.size()); }
    bool isValidParam(int index) const { return index >= 0 && index < numParams(); }
    float normalised(int index) const {
        return paramValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
    }
    float plain(int index) const { return plainOf(index, normalised(index)); }

    // The plain value of index for the normalised value n: the one its last store worked out when that store
    // was of n, otherwise converted again. Either way exactly params[index].toPlain(n).
    float plainOf(int index, float n) const {
        const size_t i = static_cast<size_t>(index);
        const uint64_t stored = storedPlains[i]->load(std::memory_order_relaxed);
        if (static_cast<uint32_t>(stored >> 32) == std::bit_cast<uint32_t>(n))
            return std::bit_cast<float>(static_cast<uint32_t>(stored));
        return params[i].toPlain(n);
    }

    int addParam(const Param& param) {
        // Both lists have room before anything is added, so that no push_back below can throw.
        if (paramValues.size() == paramValues.capacity()) paramValues.reserve(paramValues.size() * 2 + 16);
        if (storedPlains.capacity() < paramValues.capacity()) storedPlains.reserve(paramValues.capacity());
        const float n = param.toNormalised(param.defaultValue);
        auto cell = std::make_unique<std::atomic<float>>(n);
        auto plainCell = std::make_unique<std::atomic<uint64_t>>(packedPlain(n, param.toPlain(n)));
        params.push_back(param);
        params.back().cacheRangePowers();
        paramValues.push_back(cell.release());
        storedPlains.push_back(plainCell.release());
        return numParams() - 1;
    }

    // Every path that changes a value ends here: clamp, store, tell the plug-in.
    void storeNormalised(int index, float normalisedValue) {
        const size_t i = static_cast<size_t>(index);
        const float n = clamp01(normalisedValue);
        const float plainValue = params[i].toPlain(n);
        paramValues[i]->store(n, std::memory_order_relaxed);
        storedPlains[i]->store(packedPlain(n, plainValue), std::memory_order_relaxed);
        parameterChanged(index, plainValue);
    }

    void set(int index, float plainValue) {
        if (!isValidParam(index)) return;
        storeNormalised(index, params[static_cast<size_t>(index)].toNormalised(plainValue));
    }

    // Bit set of the lock groups whose protecting toggle is on (never set without MPE support).
    uint8_t lockMask() const {
        if (mpeEnabledParam < 0) return 0;
        uint8_t mask = 0;
        if (isValidParam(lockGroup1Param) && plain(lockGroup1Param) >= 0.5f) mask |= 1;
        if (isValidParam(lockGroup2Param) && plain(lockGroup2Param) >= 0.5f) mask |= 2;
        return mask;
    }

    bool isLocked(int index, uint8_t mask) const {
        return mask != 0 && static_cast<size_t>(index) < paramLockGroups.size() &&
               (paramLockGroups[static_cast<size_t>(index)] & mask) != 0;
    }

    void setProgram(int program) {
        if (programs.empty() || program < 0 || program >= static_cast<int>(programs.size())) return;
        currentProgram = program;
        const uint8_t mask = lockMask();
        const Program& p = programs[static_cast<size_t>(program)];
        const size_t count = std::min(params.size(), p.values.size());
        for (size_t i = 0; i < count; ++i) {
            const int index = static_cast<int>(i);
            if (isLocked(index, mask)) continue;
            storeNormalised(index, params[i].toNormalised(p.values[i]));
        }
        resetPending.store(true, std::memory_order_release);
    }

    std::string displayText(int index) {
        const float value = plain(index);
        std::string text;
        if (!formatValue(index, value, text)) text = params[static_cast<size_t>(index)].display(value);
        return text;
    }

    // Queues one MIDI event for the host; the processing wrapper hands the queue over after process().
    // False when the queue is full.
    bool queueMidiOut(const MidiEvent& event) {
        if (midiOutCount < 0 || midiOutCount >= kMidiCapacity) return false;
        midiOut[midiOutCount++] = event;
        return true;
    }

    // Requests to the host once the instance exists (the version query before that belongs to the entry
    // point). Each goes out only when the host passed a callback and the record exists.
    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        if (!hostCallback || !effect) return 0;
        return hostCallback(effect, opcode, index, value, ptr, opt);
    }

    // Copies the host's transport record, which is only valid right after the request. False when the
    // host gives none.
    bool hostTimeInfo(vst2::VstTimeInfo& info) {
        const intptr_t answer = callHost(vst2::audioMasterGetTime, 0, vst2::kTimeInfoRequestMask, nullptr, 0.0f);
        if (answer == 0) return false;
        std::memcpy(&info, reinterpret_cast<const void*>(answer), sizeof info);
        return true;
    }

    void hostProcessEvents(vst2::VstEvents* events) { callHost(vst2::audioMasterProcessEvents, 0, 0, events, 0.0f); }

    // Tells the host that a parameter changed, with its new normalised value.
    void hostAutomate(int index, float normalisedValue) {
        callHost(vst2::audioMasterAutomate, index, 0, nullptr, normalisedValue);
    }

    MpeSettings mpe() const;
    void setMpe(const MpeSettings& settings);

private:
    // ---- The internal operations: what the format bindings call -----------------------------------------

    void internalResume() {
        if (!prepared) {
            prepare(sampleRate, maxBlockSize);
            prepared = true;
        }
        reset();
        midiInCount = 0;
    }

    void internalAddMidi(const vst2::VstEvents* events) {
        if (!events || events->numEvents <= 0) return;
        // The host's list is longer than the two entries the record declares.
        vst2::VstEvent* const* list = events->events;
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const vst2::VstEvent* e = list[i];
            if (!e || e->type != vst2::kVstMidiType) continue;
            if (midiInCount >= kMidiCapacity) return;
            const auto* m = reinterpret_cast<const vst2::VstMidiEvent*>(e);
            MidiEvent& stored = midiIn[midiInCount++];
            stored.deltaFrames = m->deltaFrames < 0 ? 0 : m->deltaFrames;
            for (int b = 0; b < 3; ++b) stored.data[b] = static_cast<uint8_t>(m->midiData[b]);
            stored.size = midiMessageSize(stored.data[0]);
        }
    }

    // How a binding reads its own host's transport for one block into the context's transport fields: any
    // callable as `queryTransport(plugin, context)`, called once a block. A binding that reads none passes
    // kNoTransport (the context keeps its defaults).
    struct NoTransport {
        void operator()(Plugin&, ProcessContext&) const {}
    };
    static constexpr NoTransport kNoTransport{};
    template <class TransportQuery>
    void internalProcess(float** inputs, float** outputs, int numFrames, const TransportQuery& queryTransport);
    std::vector<uint8_t>& internalSaveState();
    bool internalLoadState(const uint8_t* data, size_t size);
    int internalSdkTool(int command, void* data);
    int internalMpeExtension(int type, void* record);

    void writeMpeParam(int index, float target);
    void flushMidiOut();
};

}  // namespace zel

namespace zel::detail {

// A parameter list that would lose values in the state chunk or in its own mapping stops the plug-in
// where its author sees it, in every format binding: one log line names the parameter and the rule.
inline bool keepsParamRules(const Plugin& plugin) {
    const ParamListFault fault = findParamListFault(plugin.params);
    if (fault.rule == ParamRule::None) return true;
    log("%s: refused to start: %s", plugin.name ? plugin.name : "", describeFault(fault, plugin.params).c_str());
    return false;
}

}  // namespace zel::detail

#include "plugin_impl.h"
