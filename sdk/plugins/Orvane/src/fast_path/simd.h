// Which vector instructions the signal path uses: SSE2 on every x86-64, AVX2 where the processor has it
// (chosen once at run time), plain scalar code everywhere else. Every path computes the same float
// operations in the same order, so the choice changes the speed, never a sample.
#pragma once

#include <atomic>

#if defined(__x86_64__) || defined(_M_X64)
#define ORVANE_SSE2 1
#include <emmintrin.h>
// GCC for 64-bit Windows does not realign the stack for 32-byte spills, so AVX stays off there.
#if (defined(__GNUC__) || defined(__clang__)) && !(defined(_WIN32) && !defined(__clang__))
#define ORVANE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace orvane::simd {

enum class Path : int { Scalar = 0, Sse2 = 1, Avx2 = 2 };

inline bool hasAvx2() {
#if defined(ORVANE_AVX2)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The best path this processor runs.
inline Path detectedPath() {
#if defined(ORVANE_SSE2)
    return hasAvx2() ? Path::Avx2 : Path::Sse2;
#else
    return Path::Scalar;
#endif
}

// Tests force a path (no more than the processor has) to compare each with the plain model; -1 is no force.
inline std::atomic<int> forcedPath{-1};

inline void forcePath(int path) { forcedPath.store(path, std::memory_order_relaxed); }

// Detected once; a plain atomic rather than a function-local static, whose first use may take a lock.
inline std::atomic<int> detected{-1};

inline Path activePath() {
    int best = detected.load(std::memory_order_relaxed);
    if (best < 0) {
        best = static_cast<int>(detectedPath());
        detected.store(best, std::memory_order_relaxed);
    }
    const int forced = forcedPath.load(std::memory_order_relaxed);
    return static_cast<Path>(forced >= 0 && forced < best ? forced : best);
}

}  // namespace orvane::simd
