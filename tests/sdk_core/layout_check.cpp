// Compile-time checks of the SDK's host-facing layouts beyond those in the headers themselves. This file
// is also compiled for the 32-bit ARM and Windows x86-64 targets by the layout tests, so every static
// assertion in the SDK is evaluated for both word sizes.
#include <cstddef>
#include <cstdint>

#include <zel/plugin.h>

namespace {

using namespace zel;

constexpr bool k64 = sizeof(void*) == 8;

static_assert(sizeof(intptr_t) == sizeof(void*), "pointer-sized record fields are intptr_t");
static_assert(sizeof(vst2::AEffect) == (k64 ? 192 : 144));
static_assert(offsetof(vst2::AEffect, object) == (k64 ? 96 : 64));

// The list handed to the host is a VstEvents header followed by room for 1024 more event pointers.
static_assert(offsetof(MidiOutList, numEvents) == offsetof(vst2::VstEvents, numEvents));
static_assert(offsetof(MidiOutList, reserved) == offsetof(vst2::VstEvents, reserved));
static_assert(sizeof(MidiOutList::events) / sizeof(MidiOutList::events[0]) == 2 + kMidiCapacity);
static_assert(sizeof(MidiEvent) == 8 && offsetof(MidiEvent, data) == 4 && offsetof(MidiEvent, size) == 7);

// Every MIDI store holds kMidiCapacity entries; the host sees them filled to the last (process_test.cpp).
static_assert(kMidiCapacity == 1024);

#if defined(__x86_64__) || defined(_M_X64)
static_assert(fpu::kFlushSubnormals == 0x8040u, "MXCSR flush-to-zero (bit 15) and denormals-are-zero (bit 6)");
#elif defined(__arm__)
static_assert(fpu::kFlushSubnormals == 0x01000000u, "FPSCR flush-to-zero (bit 24)");
#endif

static_assert(vst2::kTimeInfoRequestMask == 0x3E00);
static_assert(vst2::fourCC('V', 's', 't', 'P') == 0x56737450);

}  // namespace
