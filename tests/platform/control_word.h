// The processor's floating-point control register, read and written without the SDK's helpers so that
// tests check the register itself.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace platformtest {

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
constexpr uint32_t kExpectedFlushBits = 0x8000u | 0x0040u;  // MXCSR FTZ and DAZ
constexpr uint32_t kStatusBits = 0x3Fu;                     // sticky exception flags
constexpr uint32_t kRoundTowardZero = 0x6000u;
inline uint32_t readControlWord() { return _mm_getcsr(); }
inline void writeControlWord(uint32_t word) { _mm_setcsr(word); }
#elif defined(__arm__)
constexpr uint32_t kExpectedFlushBits = 1u << 24;  // FPSCR FZ
constexpr uint32_t kStatusBits = 0xF000009Fu;      // NZCV and cumulative exception flags
constexpr uint32_t kRoundTowardZero = 3u << 22;    // RMode = RZ
inline uint32_t readControlWord() {
    uint32_t word;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(word));
    return word;
}
inline void writeControlWord(uint32_t word) { __asm__ volatile("vmsr fpscr, %0" : : "r"(word)); }
#elif defined(__aarch64__)
constexpr uint32_t kExpectedFlushBits = 1u << 24;  // FPCR FZ
constexpr uint32_t kStatusBits = 0;
constexpr uint32_t kRoundTowardZero = 3u << 22;
inline uint32_t readControlWord() {
    uint64_t word;
    __asm__ volatile("mrs %0, fpcr" : "=r"(word));
    return static_cast<uint32_t>(word);
}
inline void writeControlWord(uint32_t word) { __asm__ volatile("msr fpcr, %0" : : "r"(static_cast<uint64_t>(word))); }
#endif

// The mode bits: without the status flags that any arithmetic raises.
inline uint32_t controlBits(uint32_t word) { return word & ~kStatusBits; }

}  // namespace platformtest
