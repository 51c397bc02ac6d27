// The AVX2 kernels of the fast path: eight lanes per register, compiled for AVX2 alone and chosen at run
// time where the processor has it.
#pragma once

#include <cstdint>

#include "kernel_sse2.h"
#include "lane_grid.h"
#include "simd.h"

#if defined(ORVANE_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace orvane::lanes::avx2 {

struct Vec {
    using T = __m256;
    static constexpr int kWidth = 8;
    static T load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, T v) { _mm256_store_ps(p, v); }
    static T broadcast(float v) { return _mm256_set1_ps(v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm256_and_ps(a, b); }
    static T bitOr(T a, T b) { return _mm256_or_ps(a, b); }
    static T abs(T a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static T less(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static T lessEqual(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    static T setZero() { return _mm256_setzero_ps(); }
    static T select(T mask, T a, T b) { return _mm256_blendv_ps(b, a, mask); }
    // env < e (rising) ? env + attack : release, the peak envelope's step (see the SSE2 kernel's).
    static T attackOrRelease(T env, T e, T attack, T release) {
        return select(less(env, e), add(env, attack), release);
    }
    static T nonFinite(T v) {
        const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(v), _mm256_set1_epi32(int(kMagnitudeBits)));
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(int(kExponentBits - 1))));
    }
    static T clearWhere(T mask, T v) { return _mm256_andnot_ps(mask, v); }
    // The frame at pair in lanes 0, 1; lanes 0 .. 5 of last moved up to 2 .. 7.
    static T inject(const float* pair, T last) {
        const __m256 up = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(last), 0x90));
        const __m256 frame = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(pair)));
        return _mm256_blend_ps(up, frame, 0x03);
    }
    static void storeTopPair(float* pair, T v) {
        _mm_storeh_pi(reinterpret_cast<__m64*>(pair), _mm256_extractf128_ps(v, 1));
    }
    static T sumAndDifference(T v) {
        const T swapped = _mm256_permute_ps(v, 0xB1);
        return _mm256_blend_ps(_mm256_add_ps(v, swapped), _mm256_sub_ps(swapped, v), 0xAA);
    }
};

#include "detector_wave.inc"
#include "section_wave.inc"

// Eight frames at a time; returns the frames done.
inline int interleave(const float* in0, const float* in1, float* x, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 l = _mm256_loadu_ps(in0 + k), r = _mm256_loadu_ps(in1 + k);
        const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
        _mm256_storeu_ps(x + 2 * k, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(x + 2 * k + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return k;
}

// out0 = g * left, out1 (unless null) = g * right, eight frames at a time; returns the frames done.
inline int writeSteadyOutput(const float* x, float* out0, float* out1, float g, int n) {
    const __m256 gain = _mm256_set1_ps(g);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 a = _mm256_loadu_ps(x + 2 * k), b = _mm256_loadu_ps(x + 2 * k + 8);
        const __m256 l = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        _mm256_storeu_ps(out0 + k,
                         _mm256_mul_ps(gain, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(l), 0xD8))));
        if (out1) {
            const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm256_storeu_ps(out1 + k,
                             _mm256_mul_ps(gain, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), 0xD8))));
        }
    }
    return k;
}

// What the engine (engine.h) calls on this path. Frames the eight-wide loops leave over go four at a
// time through the SSE2 kernel before the scalar tail; the identity check is SSE2's.
struct Kernel : SectionKernels, DetectorKernels {
    static int interleaveFrames(const float* in0, const float* in1, float* x, int n) {
        const int k = interleave(in0, in1, x, n);
        return k + sse2::interleave(in0 + k, in1 + k, x + 2 * k, n - k);
    }
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        const int k = writeSteadyOutput(x, out0, out1, g, n);
        return k + sse2::writeSteadyOutput(x + 2 * k, out0 + k, out1 ? out1 + k : nullptr, g, n - k);
    }
    static int checkIdentity(const float* x, int count, uint32_t& bad) { return sse2::identityMisfits(x, count, bad); }
};

}  // namespace orvane::lanes::avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
