// The AVX-512 kernels of the fast path, compiled for AVX-512 F, DQ, BW and VL alone and chosen at run time
// where the processor has them. The section and detector waves run eight lanes per register with the
// AVX-512VL instructions: one 512-bit register would hold all sixteen lanes of a pass of eight sections,
// but the rotation that moves them on in every step takes longer there than the section's own feedback
// (see docs/performance.md). The interleaving and the output go sixteen frames at a time.
#pragma once

#include <cstdint>

#include "kernel_avx2.h"
#include "kernel_sse2.h"
#include "lane_grid.h"
#include "simd.h"

#if defined(ORVANE_AVX512)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
// g++ 12's AVX-512 intrinsics start their unused source registers from themselves, which its own
// uninitialised-value warnings then report in every caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace orvane::lanes::avx512 {

// The AVX2 kernel's registers and operations, but for those AVX-512VL does in fewer instructions or with
// less on a feedback path.
struct Vec : avx2::Vec {
    // mask ? a : b, bit by bit in one instruction (the masks are all ones or zero in each lane).
    static T select(T mask, T a, T b) {
        constexpr int kMaskPicksAOrB = 0xCA;
        return _mm256_castsi256_ps(_mm256_ternarylogic_epi32(_mm256_castps_si256(mask), _mm256_castps_si256(a),
                                                             _mm256_castps_si256(b), kMaskPicksAOrB));
    }
    // env < e (rising) ? env + attack : release, the peak envelope's step: the comparison into a mask
    // register and one masked addition, so that the envelope's feedback path holds no select.
    static T attackOrRelease(T env, T e, T attack, T release) {
        return _mm256_mask_add_ps(release, _mm256_cmp_ps_mask(env, e, _CMP_LT_OS), env, attack);
    }
    // The frame at pair in lanes 0, 1; lanes 0 .. 5 of last moved up to 2 .. 7: one rotation by a frame
    // (64 bits) of the frame broadcast below last, in one instruction where AVX2 takes two.
    static T inject(const float* pair, T last) {
        const __m256i frame = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair)));
        return _mm256_castsi256_ps(_mm256_alignr_epi64(_mm256_castps_si256(last), frame, 3));
    }
    static T sumAndDifference(T v) {
        const T swapped = _mm256_permute_ps(v, 0xB1);
        return _mm256_mask_sub_ps(_mm256_add_ps(v, swapped), 0xAA, swapped, v);
    }
};

#include "detector_wave.inc"
#include "section_wave.inc"

// Sixteen frames at a time; returns the frames done.
inline int interleave(const float* in0, const float* in1, float* x, int n) {
    const __m512i low = _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
    const __m512i high = _mm512_set_epi32(31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512 l = _mm512_loadu_ps(in0 + k), r = _mm512_loadu_ps(in1 + k);
        _mm512_storeu_ps(x + 2 * k, _mm512_permutex2var_ps(l, low, r));
        _mm512_storeu_ps(x + 2 * k + 16, _mm512_permutex2var_ps(l, high, r));
    }
    return k;
}

// out0 = g * left, out1 (unless null) = g * right, sixteen frames at a time; returns the frames done.
inline int writeSteadyOutput(const float* x, float* out0, float* out1, float g, int n) {
    const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    const __m512 gain = _mm512_set1_ps(g);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512 a = _mm512_loadu_ps(x + 2 * k), b = _mm512_loadu_ps(x + 2 * k + 16);
        _mm512_storeu_ps(out0 + k, _mm512_mul_ps(gain, _mm512_permutex2var_ps(a, even, b)));
        if (out1) _mm512_storeu_ps(out1 + k, _mm512_mul_ps(gain, _mm512_permutex2var_ps(a, odd, b)));
    }
    return k;
}

// What the engine (engine.h) calls on this path. Frames the sixteen-wide loops leave over go through
// the AVX2 kernel's (eight, then four at a time) before the scalar tail; the identity check is SSE2's.
struct Kernel : SectionKernels, DetectorKernels {
    static int interleaveFrames(const float* in0, const float* in1, float* x, int n) {
        const int k = interleave(in0, in1, x, n);
        return k + avx2::Kernel::interleaveFrames(in0 + k, in1 + k, x + 2 * k, n - k);
    }
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        const int k = writeSteadyOutput(x, out0, out1, g, n);
        return k + avx2::Kernel::writeSteadyFrames(x + 2 * k, out0 + k, out1 ? out1 + k : nullptr, g, n - k);
    }
    static int checkIdentity(const float* x, int count, uint32_t& bad) { return sse2::identityMisfits(x, count, bad); }
};

}  // namespace orvane::lanes::avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif
#endif
