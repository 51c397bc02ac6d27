// Which vector instructions the signal path uses: SSE2 on every x86-64, AVX2 or AVX-512 where the
// processor has it, NEON on 32-bit ARM processors that have it (all chosen once at run time), plain scalar
// code everywhere else. Every path computes the same float operations in the same order, so the choice changes the speed,
// never a sample.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#define ORVANE_SSE2 1
#include <cpuid.h>
#include <emmintrin.h>
// GCC for 64-bit Windows does not realign the stack for 32- and 64-byte spills: AVX2 and AVX-512 there
// only with the assembler's unaligned vector moves (the build sets ORVANE_UNALIGNED_VECTOR_MOVES with that
// flag).
#if (defined(__GNUC__) || defined(__clang__)) &&                                                                       \
    !(defined(_WIN32) && !defined(__clang__) && !defined(ORVANE_UNALIGNED_VECTOR_MOVES))
#define ORVANE_AVX2 1
#define ORVANE_AVX512 1
#include <immintrin.h>
#endif
#elif defined(__arm__) && defined(__linux__) && defined(__GNUC__) && defined(__ARM_FP)
// Compiled for NEON in its own kernel (kernel_neon.h) whatever the build's -mfpu; used only where the
// kernel reports it.
#define ORVANE_NEON 1
#include <sys/auxv.h>
#endif

namespace orvane::simd {

enum class Path : int { Scalar = 0, Sse2 = 1, Avx2 = 2, Neon = 3, Avx512 = 4 };

#if defined(ORVANE_SSE2)
// The extended control register XCR0: which register states the operating system saves on a switch.
inline uint64_t enabledRegisterStates() {
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}
#endif

// Part of x86-64 itself.
constexpr bool hasSse2() {
#if defined(ORVANE_SSE2)
    return true;
#else
    return false;
#endif
}

// Asked of the processor itself (cpuid) rather than the compiler's runtime, which not every toolchain
// carries. AVX2 needs the instructions and an operating system that saves the 256-bit registers.
inline bool hasAvx2() {
#if defined(ORVANE_AVX2)
    constexpr uint32_t kOsSavesState = 1u << 27, kAvx = 1u << 28;  // cpuid leaf 1, ECX
    constexpr uint32_t kAvx2 = 1u << 5;                            // cpuid leaf 7, EBX
    constexpr uint64_t kXmmAndYmmState = 0x6;                      // XCR0 bits 1 and 2
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(1, 0, a, b, c, d);
    if ((c & kOsSavesState) == 0 || (c & kAvx) == 0) return false;
    if ((enabledRegisterStates() & kXmmAndYmmState) != kXmmAndYmmState) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & kAvx2) != 0;
#else
    return false;
#endif
}

// AVX-512 F, DQ, BW and VL (every processor with AVX-512 since the first servers), AVX2 beside them, and
// an operating system that saves the mask and 512-bit registers as well as the 128- and 256-bit ones.
inline bool hasAvx512() {
#if defined(ORVANE_AVX512)
    constexpr uint32_t kF = 1u << 16, kDq = 1u << 17, kBw = 1u << 30, kVl = 1u << 31;  // cpuid leaf 7, EBX
    constexpr uint64_t kVectorAndMaskState = 0xE6;  // XCR0 bits 1, 2 (XMM, YMM), 5, 6, 7 (masks, ZMM)
    if (!hasAvx2() || (enabledRegisterStates() & kVectorAndMaskState) != kVectorAndMaskState) return false;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr uint32_t kAll = kF | kDq | kBw | kVl;
    return (b & kAll) == kAll;
#else
    return false;
#endif
}

// The kernel's hardware capabilities of the process: NEON is bit 12 (HWCAP_NEON) on 32-bit ARM.
inline bool hasNeon() {
#if defined(ORVANE_NEON)
    constexpr unsigned long kHwcapNeon = 1ul << 12;
    return (getauxval(AT_HWCAP) & kHwcapNeon) != 0;
#else
    return false;
#endif
}

// The best path this processor runs.
inline Path detectedPath() {
#if defined(ORVANE_SSE2)
    if (hasAvx512()) return Path::Avx512;
    return hasAvx2() ? Path::Avx2 : Path::Sse2;
#elif defined(ORVANE_NEON)
    return hasNeon() ? Path::Neon : Path::Scalar;
#else
    return Path::Scalar;
#endif
}

// Every path the code knows.
constexpr Path kPaths[] = {Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512, Path::Neon};

inline const char* pathLabel(Path path) {
    switch (path) {
    case Path::Sse2: return "SSE2";
    case Path::Avx2: return "AVX2";
    case Path::Avx512: return "AVX512";
    case Path::Neon: return "NEON";
    default: return "scalar";
    }
}

// Whether this build has code for path and this processor runs it (what tests may force).
inline bool runs(Path path) {
    switch (path) {
    case Path::Scalar: return true;
    case Path::Sse2: return hasSse2();
    case Path::Avx2: return hasAvx2();
    case Path::Avx512: return hasAvx512();
    case Path::Neon: return hasNeon();
    }
    return false;
}

// Tests force a path (one the processor runs) to compare each with the plain model; -1 is no force.
inline std::atomic<int> forcedPath{-1};

inline void forcePath(int path) {
    const bool runnable = path >= 0 && path <= int(Path::Avx512) && runs(static_cast<Path>(path));
    forcedPath.store(runnable ? path : -1, std::memory_order_relaxed);
}

// Detected once; a plain atomic rather than a function-local static, whose first use may take a lock.
inline std::atomic<int> detected{-1};

inline Path activePath() {
    const int forced = forcedPath.load(std::memory_order_relaxed);
    if (forced >= 0) return static_cast<Path>(forced);
    int best = detected.load(std::memory_order_relaxed);
    if (best < 0) {
        best = static_cast<int>(detectedPath());
        detected.store(best, std::memory_order_relaxed);
    }
    return static_cast<Path>(best);
}

}  // namespace orvane::simd
