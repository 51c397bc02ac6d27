// The processing wrapper's parts: the block a plug-in's process() sees, the floating-point mode around it
// and the block's MIDI and transport. Plugin::internalProcess (plugin_impl.h) runs one host block with them.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zel {

// One incoming or outgoing MIDI message and its frame within the block.
struct MidiEvent {
    int32_t deltaFrames;
    uint8_t data[3];
    uint8_t size;
};
static_assert(sizeof(MidiEvent) == 8);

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
    ScopedFlushDenormals()
        : saved_(fpu::controlWord()), changed_((saved_ & fpu::kFlushSubnormals) != fpu::kFlushSubnormals) {
        if (changed_) fpu::setControlWord(saved_ | fpu::kFlushSubnormals);
    }
    ~ScopedFlushDenormals() {
        if (changed_) fpu::setControlWord(saved_);
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    uint32_t saved_;
    bool changed_;  // whether the constructor wrote the register, so the destructor puts it back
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

inline bool isInputBuffer(const float* buffer, float* const* inputs, int numInputs) {
    if (!inputs) return false;
    for (int i = 0; i < numInputs; ++i)
        if (inputs[i] == buffer) return true;
    return false;
}

}  // namespace detail

}  // namespace zel
