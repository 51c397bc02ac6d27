// The SSE2 kernels of the fast path: four lanes per register, on every x86-64 processor.
#pragma once

#include <cstdint>

#include "lane_grid.h"
#include "simd.h"

#if defined(ORVANE_SSE2)
namespace orvane::lanes::sse2 {

struct Vec {
    using T = __m128;
    static constexpr int kWidth = 4;
    static T load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, T v) { _mm_store_ps(p, v); }
    static T broadcast(float v) { return _mm_set1_ps(v); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm_and_ps(a, b); }
    static T bitOr(T a, T b) { return _mm_or_ps(a, b); }
    // With the magnitude mask as the second operand the compiler may clear the sign in a's own register.
    static T abs(T a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static T less(T a, T b) { return _mm_cmplt_ps(a, b); }
    static T lessEqual(T a, T b) { return _mm_cmple_ps(a, b); }
    static T setZero() { return _mm_setzero_ps(); }
    // mask ? a : b, lane by lane
    static T select(T mask, T a, T b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // env < e (rising) ? env + attack : release, for the peak envelope: env is never below +0 (or NaN),
    // attack is the step toward the rectified output e and release a factor below 1 times env. Where
    // rising, env + attack is at or above env and so above the release: maxps takes it (for equal values
    // its second operand, the same bits). Elsewhere attack is at most -0 (or NaN), so +0 + attack is at most
    // +0 (or NaN), and maxps answers the release, which is +0 or more (or NaN), as its second operand.
    // Against a select, one operation fewer, and one fewer on the envelope's feedback path.
    static T attackOrRelease(T env, T e, T attack, T release) {
        return _mm_max_ps(_mm_add_ps(_mm_and_ps(less(env, e), env), attack), release);
    }
    // All ones in the lanes holding an infinity or NaN: magnitudes as signed integers compare like the floats.
    static T nonFinite(T v) {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(int(kMagnitudeBits)));
        return _mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(int(kExponentBits - 1))));
    }
    // +0 in the lanes of mask, v elsewhere.
    static T clearWhere(T mask, T v) { return _mm_andnot_ps(mask, v); }
    // The frame at pair (its left and right sample) in lanes 0, 1, and lanes 0, 1 of last moved up to 2, 3.
    static T inject(const float* pair, T last) {
        return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pair))), last);
    }
    static void storeTopPair(float* pair, T v) { _mm_storeh_pi(reinterpret_cast<__m64*>(pair), v); }
    // Each pair of lanes (a, b) becomes (a + b, a - b), each with a as the left operand as in the plain
    // conversions (that order decides which NaN comes through).
    static T sumAndDifference(T v) {
        const T swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
        const T even = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
        return select(even, _mm_add_ps(v, swapped), _mm_sub_ps(swapped, v));
    }
};

#include "detector_wave.inc"
#include "section_wave.inc"

// Four frames at a time; returns the frames done.
inline int interleave(const float* in0, const float* in1, float* x, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 l = _mm_loadu_ps(in0 + k), r = _mm_loadu_ps(in1 + k);
        _mm_storeu_ps(x + 2 * k, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(x + 2 * k + 4, _mm_unpackhi_ps(l, r));
    }
    return k;
}

// out0 = g * left, out1 (unless null) = g * right, four frames at a time; returns the frames done.
inline int writeSteadyOutput(const float* x, float* out0, float* out1, float g, int n) {
    const __m128 gain = _mm_set1_ps(g);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_loadu_ps(x + 2 * k), b = _mm_loadu_ps(x + 2 * k + 4);
        _mm_storeu_ps(out0 + k, _mm_mul_ps(gain, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
        if (out1) _mm_storeu_ps(out1 + k, _mm_mul_ps(gain, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    return k;
}

// The identity check of lane_grid.h four samples at a time: sets bad non-zero on a misfit, returns the
// samples done.
inline int identityMisfits(const float* x, int count, uint32_t& bad) {
    // Magnitudes as signed integers compare like the floats; -0 is the one value with only the sign set.
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF), signOnly = _mm_set1_epi32(int(0x80000000u));
    const __m128i belowNormal = _mm_set1_epi32(int(kSmallestNormalBits));
    const __m128i aboveLargest = _mm_set1_epi32(int(kLargestPassedBits));
    __m128i any = _mm_setzero_si128();
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i a = _mm_and_si128(u, magnitude);
        const __m128i subnormal =
            _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), _mm_cmplt_epi32(a, belowNormal));
        any = _mm_or_si128(
            any, _mm_or_si128(_mm_or_si128(subnormal, _mm_cmpgt_epi32(a, aboveLargest)), _mm_cmpeq_epi32(u, signOnly)));
    }
    bad = static_cast<uint32_t>(_mm_movemask_epi8(any));
    return k;
}

// What the engine (engine.h) calls on this path.
struct Kernel : SectionKernels, DetectorKernels {
    static int interleaveFrames(const float* in0, const float* in1, float* x, int n) {
        return interleave(in0, in1, x, n);
    }
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        return writeSteadyOutput(x, out0, out1, g, n);
    }
    static int checkIdentity(const float* x, int count, uint32_t& bad) { return identityMisfits(x, count, bad); }
};

}  // namespace orvane::lanes::sse2
#endif
