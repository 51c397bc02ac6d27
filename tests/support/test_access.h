// The tests' one look inside a plug-in: a friend of zel::Plugin and of OrvaneEq that reads the stores,
// flags and signal-path state no host sees, and calls the internal operations the way a binding does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zel/plugin.h>

// Names one member of the plug-in (or of the equaliser) for the tests, as the plug-in declares it.
#define ZEL_TEST_MEMBER(member)                                                                                        \
    template <class Object>                                                                                            \
    static auto& member(Object& object) {                                                                              \
        return object.member;                                                                                          \
    }

namespace zel {

struct TestAccess {
    // zel::Plugin: the record and callback, the processing settings and the stores.
    ZEL_TEST_MEMBER(effect)
    ZEL_TEST_MEMBER(hostCallback)
    ZEL_TEST_MEMBER(paramValues)
    ZEL_TEST_MEMBER(sampleRate)
    ZEL_TEST_MEMBER(maxBlockSize)
    ZEL_TEST_MEMBER(prepared)
    ZEL_TEST_MEMBER(resetPending)
    ZEL_TEST_MEMBER(sdkToolText)
    ZEL_TEST_MEMBER(midiIn)
    ZEL_TEST_MEMBER(midiInCount)
    ZEL_TEST_MEMBER(midiOutEvents)
    ZEL_TEST_MEMBER(midiOutList)
    ZEL_TEST_MEMBER(midiOutCount)

    // The store sizes the host sees.
    static constexpr size_t kMidiInEntries = sizeof(Plugin::midiIn) / sizeof(MidiEvent);
    static constexpr size_t kMidiOutEntries = sizeof(Plugin::midiOut) / sizeof(MidiEvent);
    static constexpr size_t kMidiOutEventEntries = sizeof(Plugin::midiOutEvents) / sizeof(vst2::VstMidiEvent);
    static constexpr size_t kMidiOutPointerEntries = sizeof(Plugin::midiOutEventPointers) / sizeof(vst2::VstEvent*);

    // zel::Plugin: the internal operations.
    static void internalResume(Plugin& plugin) { plugin.internalResume(); }
    static void internalAddMidi(Plugin& plugin, const vst2::VstEvents* events) { plugin.internalAddMidi(events); }
    static void internalProcess(Plugin& plugin, float** inputs, float** outputs, int frames) {
        plugin.internalProcess(inputs, outputs, frames, Plugin::kNoTransport);
    }
    static std::vector<uint8_t>& internalSaveState(Plugin& plugin) { return plugin.internalSaveState(); }
    static bool internalLoadState(Plugin& plugin, const uint8_t* data, size_t size) {
        return plugin.internalLoadState(data, size);
    }
    static int internalSdkTool(Plugin& plugin, int command, void* data) {
        return plugin.internalSdkTool(command, data);
    }

    // OrvaneEq: its signal-path state.
    ZEL_TEST_MEMBER(designRate)
    ZEL_TEST_MEMBER(scratch)
    ZEL_TEST_MEMBER(cachedSettings)
    ZEL_TEST_MEMBER(stageCount)
    ZEL_TEST_MEMBER(coeffs)
    ZEL_TEST_MEMBER(detCoeffs)
    ZEL_TEST_MEMBER(envelope)
    ZEL_TEST_MEMBER(dynGainDb)
    ZEL_TEST_MEMBER(appliedDynDb)
};

}  // namespace zel

#undef ZEL_TEST_MEMBER
