// The processing frame: one host block from the audio call to the plug-in's process() and back.
#pragma once

#include <atomic>
#include <cstdint>

#include "plugin.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zel {

struct ProcessContext {
    float** inputs = nullptr;
    float** outputs = nullptr;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numFrames = 0;
    MidiEvent* midiEvents = nullptr;
    int32_t numMidiEvents = 0;
    double sampleRate = 44100.0;
    bool hasTimeInfo = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPpq = 0.0;
    double loopStartPpq = 0.0;
    double loopEndPpq = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

// The processor's floating-point control register: read, write, and the bits that flush subnormals.
namespace fpu {
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
constexpr uint32_t kFlushSubnormals = 0x8000u | 0x0040u;  // MXCSR flush-to-zero and denormals-are-zero
inline uint32_t controlWord() { return _mm_getcsr(); }
inline void setControlWord(uint32_t word) { _mm_setcsr(word); }
#elif defined(__arm__)
constexpr uint32_t kFlushSubnormals = 1u << 24;  // FPSCR flush-to-zero
inline uint32_t controlWord() {
    uint32_t word;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(word) : : "memory");
    return word;
}
inline void setControlWord(uint32_t word) { __asm__ volatile("vmsr fpscr, %0" : : "r"(word) : "memory"); }
#elif defined(__aarch64__)
constexpr uint32_t kFlushSubnormals = 1u << 24;  // FPCR flush-to-zero
inline uint32_t controlWord() {
    uint64_t word;
    __asm__ volatile("mrs %0, fpcr" : "=r"(word) : : "memory");
    return static_cast<uint32_t>(word);
}
inline void setControlWord(uint32_t word) {
    __asm__ volatile("msr fpcr, %0" : : "r"(static_cast<uint64_t>(word)) : "memory");
}
#else
#error "no floating-point control register support for this processor"
#endif
}  // namespace fpu

// Flushes subnormals for its lifetime and puts the host's control word back on every way out.
class ScopedFlushDenormals {
public:
    // Writing the control register costs more than reading it: where the host flushes already, neither write.
    ScopedFlushDenormals() : saved_(fpu::controlWord()) {
        if ((saved_ & fpu::kFlushSubnormals) != fpu::kFlushSubnormals)
            fpu::setControlWord(saved_ | fpu::kFlushSubnormals);
    }
    ~ScopedFlushDenormals() {
        if ((saved_ & fpu::kFlushSubnormals) != fpu::kFlushSubnormals) fpu::setControlWord(saved_);
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    uint32_t saved_;
};

namespace detail {

// Stable insertion sort by offset: hosts deliver short, nearly sorted lists.
inline void sortMidiByOffset(MidiEvent* events, int count) {
    for (int i = 1; i < count; ++i) {
        const MidiEvent e = events[i];
        int j = i - 1;
        while (j >= 0 && events[j].deltaFrames > e.deltaFrames) {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = e;
    }
}

inline void fillTransport(ProcessContext& context, const vst2::VstTimeInfo& info) {
    const int32_t flags = info.flags;
    context.hasTimeInfo = true;
    context.isPlaying = (flags & vst2::kVstTransportPlaying) != 0;
    context.isLooping = (flags & vst2::kVstTransportCycleActive) != 0;
    context.isRecording = (flags & vst2::kVstTransportRecording) != 0;
    context.ppqValid = (flags & vst2::kVstPpqPosValid) != 0;
    context.tempoValid = (flags & vst2::kVstTempoValid) != 0;
    if (context.tempoValid) context.tempo = info.tempo;
    if (context.ppqValid) context.ppqPosition = info.ppqPos;
    if (flags & vst2::kVstBarsValid) context.barStartPpq = info.barStartPos;
    if (flags & vst2::kVstCyclePosValid) {
        context.loopStartPpq = info.cycleStartPos;
        context.loopEndPpq = info.cycleEndPos;
    }
    context.samplePosition = info.samplePos;
    if (flags & vst2::kVstTimeSigValid) {
        context.timeSigNumerator = info.timeSigNumerator;
        context.timeSigDenominator = info.timeSigDenominator;
    }
}

inline bool isInputBuffer(const float* buffer, float* const* inputs, int numInputs) {
    if (!inputs) return false;
    for (int i = 0; i < numInputs; ++i)
        if (inputs[i] == buffer) return true;
    return false;
}

}  // namespace detail

inline void Plugin::internalProcess(float** inputs, float** outputs, int numFrames) {
    if (numFrames <= 0) return;  // nothing to play; late MIDI would otherwise get a negative offset
    ScopedFlushDenormals flushDenormals;

    if (!prepared) {
        prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : numFrames);
        prepared = true;
    }
    // Read before it is taken: most blocks find nothing pending and need no locked exchange.
    if (resetPending.load(std::memory_order_relaxed) && resetPending.exchange(false, std::memory_order_acq_rel))
        reset();
    if (numFrames > maxBlockSize) maxBlockSize = numFrames;

    ProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.numInputs = numInputs;
    context.numOutputs = numOutputs;
    context.numFrames = numFrames;

    if (midiInCount >= 2) detail::sortMidiByOffset(midiIn, midiInCount);
    for (int i = 0; i < midiInCount; ++i)
        if (midiIn[i].deltaFrames >= numFrames) midiIn[i].deltaFrames = numFrames - 1;
    context.midiEvents = midiIn;
    context.numMidiEvents = midiInCount;
    context.sampleRate = sampleRate;

    vst2::VstTimeInfo timeInfo;
    if (hostTimeInfo(timeInfo)) detail::fillTransport(context, timeInfo);

    if (outputs && !writesEveryOutput) {
        for (int j = 0; j < numOutputs; ++j) {
            float* out = outputs[j];
            if (!out || detail::isInputBuffer(out, inputs, numInputs)) continue;
            for (int k = 0; k < numFrames; ++k) out[k] = 0.0f;
        }
    }

    midiOutCount = 0;
    try {
        process(context);
    } catch (...) {
        // The block's events are spent either way; replaying them with the next block would be wrong.
        midiInCount = 0;
        midiOutCount = 0;
        throw;
    }
    midiInCount = 0;
    flushMidiOut();
}

inline void Plugin::flushMidiOut() {
    if (midiOutCount <= 0 || !hostCallback || !effect || !sendsMidi) return;
    const int count = midiOutCount > kMidiCapacity ? kMidiCapacity : midiOutCount;
    for (int i = 0; i < count; ++i) {
        vst2::VstMidiEvent& e = midiOutEvents[i];
        e = vst2::VstMidiEvent{};
        e.type = vst2::kVstMidiType;
        e.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent));
        e.deltaFrames = midiOut[i].deltaFrames;
        for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(midiOut[i].data[b]);
        midiOutEventPointers[i] = reinterpret_cast<vst2::VstEvent*>(&e);
    }
    midiOutList.numEvents = count;
    midiOutList.reserved = 0;
    for (int i = 0; i < count; ++i) midiOutList.events[i] = midiOutEventPointers[i];
    hostProcessEvents(reinterpret_cast<vst2::VstEvents*>(&midiOutList));
    midiOutCount = 0;
}

}  // namespace zel
