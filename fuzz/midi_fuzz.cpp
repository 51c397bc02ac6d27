// MIDI event lists: effProcessEvents with events of any type, offset and bytes (more than the plug-in
// stores), then a block of a length from the input; repeated a few times.
#include <cstddef>

#include "fuzz_instance.h"

using namespace zel::vst2;

namespace {

constexpr int kMaxEvents = 1500;  // past the plug-in's store of 1024

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Input in(data, size);
    zelfuzz::Instance fx;
    fx.start(44100.0f, 256);
    std::vector<VstMidiEvent> events(kMaxEvents);
    std::vector<uint8_t> listMemory(sizeof(VstEvents) + kMaxEvents * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(listMemory.data());
    // The host's list runs on past the two entries the record declares.
    auto* slots = reinterpret_cast<VstEvent**>(listMemory.data() + offsetof(VstEvents, events));
    for (int round = 0; round < 4 && !in.empty(); ++round) {
        const int count = in.take<uint16_t>() % (kMaxEvents + 1);
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& e = events[static_cast<size_t>(i)];
            e = VstMidiEvent{};
            const uint8_t kind = in.take<uint8_t>();
            e.type = kind & 0x80 ? static_cast<int32_t>(kind) : kVstMidiType;  // mostly MIDI
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = in.take<int32_t>();
            for (int b = 0; b < 4; ++b) e.midiData[b] = static_cast<char>(in.take<uint8_t>());
            slots[i] = reinterpret_cast<VstEvent*>(&e);
        }
        list->numEvents = count;
        fx.dispatch(effProcessEvents, 0, 0, list);
        fx.processAndCheck(1 + in.take<uint16_t>() % 2048);
    }
    return 0;
}
