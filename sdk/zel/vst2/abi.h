// VST 2 record layouts, written from the field offsets of the published binary interface.
// Only the records and constants this SDK and its tools touch are declared here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../four_cc.h"

namespace zel::vst2 {

// Declares the binary contract between a VST 2 host and the plug-in: the effect record, the
// request numbers, and the event, transport, pin and parameter records passed through untyped
// pointers. The host gets an AEffect from the entry point and then calls the function pointers
// stored in it, sending an Opcode to the dispatcher with arguments whose meaning depends on that
// opcode. Calls in the other direction go through HostCallback with a HostOpcode. Both sides read
// the same raw memory, so field order, width and padding are part of the contract, and the
// assertions at the end pin them for 32-bit and 64-bit builds.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

using zel::fourCC;

// Goes into AEffect::magic, where a host looks to recognise the record as a VST 2 effect.
constexpr int32_t kEffectMagic = fourCC('V', 's', 't', 'P');

// The binding allocates this zero-filled, so a field that fillEffect does not set reads as 0 or
// null. The host keeps the pointer until effClose, which deletes the plug-in and frees the record,
// leaving that pointer dangling.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating process, obsolete: always null
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Holds the Plugin pointer that each of the four host entry functions casts back; a null here
    // makes them return without doing anything.
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    // Stays null in the binding, which matches its answer to effSetProcessPrecision: 1 for value 0
    // (single precision) and 0 for anything else.
    ProcessDoubleProc processDoubleReplacing;
    // Tail padding that brings the record to its fixed size: 136 + 56 = 192 bytes with 8-byte
    // pointers, 88 + 56 = 144 with 4-byte ones. A field added before it would have to take its
    // bytes from here.
    char future[56];
};

// Effect flags.
constexpr int32_t effFlagsCanReplacing = 0x10;
// Tells the host to save and restore state as one opaque block through effGetChunk and effSetChunk
// instead of parameter by parameter.
constexpr int32_t effFlagsProgramChunks = 0x20;
constexpr int32_t effFlagsIsSynth = 0x100;

// Dispatcher opcodes (plug-in side).
enum Opcode : int32_t {
    // The binding's dispatcher accepts opcodes from effClose up, so this one returns 0 without
    // reaching the plug-in; createEffect has already built the instance by then.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    // The rate arrives in the float argument opt, unlike the block size, which arrives in value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // A non-zero value resumes the plug-in; the binding does nothing on zero.
    effMainsChanged = 12,
    // Here ptr is the address of a pointer that receives the start of the data, and the return
    // value is its size in bytes. The buffer still belongs to the plug-in, so the host must not
    // free it.
    effGetChunk = 23,
    // The byte count comes in value and the data in ptr; the binding refuses a negative count
    // before converting it to an unsigned size.
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    // The index argument carries the vendor's own code, which selects the handler, and value and
    // ptr are passed on to it.
    effVendorSpecific = 50,
    // The capability name comes as a string in ptr. The answer has three states: 1 for yes, -1 for
    // no and 0 for unknown.
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};
// Upper bound of the dispatcher's range check. An opcode added above 79 is answered with 0 before
// any switch sees it unless this is raised as well.
constexpr int32_t kLastOpcode = 79;

// Host callback opcodes.
enum HostOpcode : int32_t {
    audioMasterAutomate = 0,
    // Sent with a null effect, because it is asked before the record exists; a reply of 0 makes
    // createEffect give up and return null.
    audioMasterVersion = 1,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
};

constexpr intptr_t kPlugCategEffect = 1;
constexpr intptr_t kPlugCategSynth = 2;
constexpr intptr_t kVstVersion = 2400;

// Events.
constexpr int32_t kVstMidiType = 1;

// The generic view of an event. Its first four fields match those of VstMidiEvent and both take 32
// bytes, so a reader checks type first and only then casts to the specific record.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A variable-length list, so loops must be bounded by numEvents, not by the declared array size. A
// list of n events needs offsetof(events) + n pointers: for five events on 64-bit that is 16 + 5 *
// 8 = 56 bytes, more than sizeof gives.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];  // the host's list continues past the declared two entries
};

// Transport.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    // Holds both transport state and validity bits. A musical field such as tempo or ppqPos may be
    // stale or unset unless its valid bit is on, so fillTransport tests the bit before copying;
    // samplePos has no such bit and is copied regardless.
    int32_t flags;
};

constexpr int32_t kVstTransportPlaying = 0x2;
constexpr int32_t kVstTransportCycleActive = 0x4;
constexpr int32_t kVstTransportRecording = 0x8;
constexpr int32_t kVstPpqPosValid = 0x200;
constexpr int32_t kVstTempoValid = 0x400;
constexpr int32_t kVstBarsValid = 0x800;
constexpr int32_t kVstCyclePosValid = 0x1000;
constexpr int32_t kVstTimeSigValid = 0x2000;
// Only validity bits belong here, since they name fields the host may have to compute. The
// playing, cycle and recording bits are state and are read from the reply without being requested.
constexpr intptr_t kTimeInfoRequestMask =
    kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;  // 0x3E00

// Pin and parameter properties.
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

constexpr int32_t kVstPinIsActive = 0x1;
// Set on the first channel of a pair only: with three outputs, index 0 gets it, index 1 is the
// second half of that pair, and index 2 has no partner.
constexpr int32_t kVstPinIsStereo = 0x2;

struct VstParameterProperties {
    // The three float steps are in the normalised 0 to 1 range of setParameter, not in plain
    // units: a choice with five entries has a step of 1 / 4 = 0.25.
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

constexpr int32_t kVstParameterIsSwitch = 0x1;
constexpr int32_t kVstParameterUsesIntegerMinMax = 0x2;
// Left off for a whole-number parameter with a single value, where the step would be a division by
// zero.
constexpr int32_t kVstParameterUsesFloatStep = 0x4;
constexpr int32_t kVstParameterUsesIntStep = 0x8;

// The layouts are fixed by the binary interface; any drift is a build error.
constexpr bool kIs64Bit = sizeof(void*) == 8;
// The layout checks below treat anything that is not 64-bit as having 4-byte pointers, so other
// widths must stop here.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);

static_assert(offsetof(AEffect, magic) == 0);
// On 64-bit, four bytes of padding follow magic so that the pointer is aligned; the same happens
// between flags and resvd1, where 56 + 4 is rounded up to 64.
static_assert(offsetof(AEffect, dispatcher) == (kIs64Bit ? 8 : 4));
static_assert(offsetof(AEffect, process) == (kIs64Bit ? 16 : 8));
static_assert(offsetof(AEffect, setParameter) == (kIs64Bit ? 24 : 12));
static_assert(offsetof(AEffect, getParameter) == (kIs64Bit ? 32 : 16));
static_assert(offsetof(AEffect, numPrograms) == (kIs64Bit ? 40 : 20));
static_assert(offsetof(AEffect, numParams) == (kIs64Bit ? 44 : 24));
static_assert(offsetof(AEffect, numInputs) == (kIs64Bit ? 48 : 28));
static_assert(offsetof(AEffect, numOutputs) == (kIs64Bit ? 52 : 32));
static_assert(offsetof(AEffect, flags) == (kIs64Bit ? 56 : 36));
static_assert(offsetof(AEffect, resvd1) == (kIs64Bit ? 64 : 40));
static_assert(offsetof(AEffect, resvd2) == (kIs64Bit ? 72 : 44));
static_assert(offsetof(AEffect, initialDelay) == (kIs64Bit ? 80 : 48));
static_assert(offsetof(AEffect, realQualities) == (kIs64Bit ? 84 : 52));
static_assert(offsetof(AEffect, offQualities) == (kIs64Bit ? 88 : 56));
static_assert(offsetof(AEffect, ioRatio) == (kIs64Bit ? 92 : 60));
static_assert(offsetof(AEffect, object) == (kIs64Bit ? 96 : 64));
static_assert(offsetof(AEffect, user) == (kIs64Bit ? 104 : 68));
static_assert(offsetof(AEffect, uniqueID) == (kIs64Bit ? 112 : 72));
static_assert(offsetof(AEffect, version) == (kIs64Bit ? 116 : 76));
static_assert(offsetof(AEffect, processReplacing) == (kIs64Bit ? 120 : 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == (kIs64Bit ? 128 : 84));
static_assert(offsetof(AEffect, future) == (kIs64Bit ? 136 : 88));
static_assert(sizeof(AEffect) == (kIs64Bit ? 192 : 144));

static_assert(offsetof(VstEvent, type) == 0);
static_assert(offsetof(VstEvent, byteSize) == 4);
static_assert(offsetof(VstEvent, deltaFrames) == 8);
static_assert(offsetof(VstEvent, flags) == 12);
static_assert(offsetof(VstEvent, data) == 16);
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstMidiEvent, type) == 0);
static_assert(offsetof(VstMidiEvent, byteSize) == 4);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, flags) == 12);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, noteOffset) == 20);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == (kIs64Bit ? 8 : 4));
static_assert(offsetof(VstEvents, events) == (kIs64Bit ? 16 : 8));
static_assert(sizeof(VstEvents) == (kIs64Bit ? 32 : 16));

static_assert(offsetof(VstTimeInfo, samplePos) == 0);
static_assert(offsetof(VstTimeInfo, sampleRate) == 8);
static_assert(offsetof(VstTimeInfo, nanoSeconds) == 16);
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, cycleStartPos) == 48);
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, timeSigDenominator) == 68);
static_assert(offsetof(VstTimeInfo, smpteOffset) == 72);
static_assert(offsetof(VstTimeInfo, smpteFrameRate) == 76);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstTimeInfo) == 88);

static_assert(offsetof(VstPinProperties, label) == 0);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);
static_assert(sizeof(VstPinProperties) == 128);

static_assert(offsetof(VstParameterProperties, stepFloat) == 0);
static_assert(offsetof(VstParameterProperties, smallStepFloat) == 4);
static_assert(offsetof(VstParameterProperties, largeStepFloat) == 8);
static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, minInteger) == 80);
static_assert(offsetof(VstParameterProperties, maxInteger) == 84);
static_assert(offsetof(VstParameterProperties, stepInteger) == 88);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, category) == 106);
static_assert(offsetof(VstParameterProperties, numParametersInCategory) == 108);
// The unchecked reserved field fills bytes 110 and 111, between numParametersInCategory and this
// label.
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
static_assert(sizeof(VstParameterProperties) == 152);

}  // namespace zel::vst2
