// The NEON kernels of the fast path: four lanes per register, compiled for NEON alone and chosen at run
// time on 32-bit ARM processors that have it. NEON flushes subnormals like the FPSCR mode the processing
// wrapper sets and returns the default NaN, so every finite sample is the plain path's; a NaN may differ in
// its payload.
#pragma once

#include <cstdint>

#include "lane_grid.h"
#include "simd.h"

#if defined(ORVANE_NEON)
// One form for both compilers, on their generic vectors: Clang accepts the types of arm_neon.h only where
// the whole build has NEON. Only the target pragma differs, and the few operations GCC does not turn into
// NEON from generic vectors (below). Clang's target names what NEON builds on too, as a build that names its
// floating-point unit (VFPv3-D16) has the rest switched off explicitly.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("neon,vfp3,vfp3sp,d32"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#include <arm_neon.h>
#endif
namespace orvane::lanes::neon {

using Floats = float __attribute__((vector_size(16)));
using Words = uint32_t __attribute__((vector_size(16)));

inline Words bits(Floats v) { return __builtin_bit_cast(Words, v); }
template <class V>
Floats floats(V v) {
    return __builtin_bit_cast(Floats, v);
}

#if defined(__clang__)
inline Floats plus(Floats a, Floats b) { return a + b; }
inline Floats minus(Floats a, Floats b) { return a - b; }
inline Floats times(Floats a, Floats b) { return a * b; }
inline Words isLess(Floats a, Floats b) { return __builtin_bit_cast(Words, a < b); }
inline Words isLessEqual(Floats a, Floats b) { return __builtin_bit_cast(Words, a <= b); }
// (pair[0], pair[1], low[0], low[1]), and v[2], v[3] stored to pair
inline Floats pairThenLowHalf(const float* pair, Floats low) {
    return __builtin_shufflevector(Floats{pair[0], pair[1]}, low, 0, 1, 4, 5);
}
inline void storeHighHalf(float* pair, Floats v) {
    pair[0] = v[2];
    pair[1] = v[3];
}
#else
// GCC gives float arithmetic on generic vectors to NEON only under -funsafe-math-optimizations, as NEON
// flushes subnormals, and makes scalar code of it otherwise; float comparisons it makes scalar even through
// arm_neon.h (GCC 12), and it joins or splits register halves through the stack or a table lookup. So here
// they are NEON's own instructions, exact as the processing wrapper flushes subnormals too.
inline Floats plus(Floats a, Floats b) { return vaddq_f32(a, b); }
inline Floats minus(Floats a, Floats b) { return vsubq_f32(a, b); }
inline Floats times(Floats a, Floats b) { return vmulq_f32(a, b); }
inline Words isLess(Floats a, Floats b) {
    Words r;
    __asm__("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(b), "w"(a));
    return r;
}
inline Words isLessEqual(Floats a, Floats b) {
    Words r;
    __asm__("vcge.f32 %q0, %q1, %q2" : "=w"(r) : "w"(b), "w"(a));
    return r;
}
inline Floats pairThenLowHalf(const float* pair, Floats low) { return vcombine_f32(vld1_f32(pair), vget_low_f32(low)); }
inline void storeHighHalf(float* pair, Floats v) { vst1_f32(pair, vget_high_f32(v)); }
#endif

struct Vec {
    using T = Floats;
    static constexpr int kWidth = 4;
    static T load(const float* p) {
        T v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, T v) { __builtin_memcpy(p, &v, sizeof v); }
    static T broadcast(float v) { return T{v, v, v, v}; }
    static T add(T a, T b) { return plus(a, b); }
    static T sub(T a, T b) { return minus(a, b); }
    static T mul(T a, T b) { return times(a, b); }
    static T bitAnd(T a, T b) { return floats(bits(a) & bits(b)); }
    static T bitOr(T a, T b) { return floats(bits(a) | bits(b)); }
    static T abs(T a) { return floats(bits(a) & kMagnitudeBits); }
    static T less(T a, T b) { return floats(isLess(a, b)); }
    static T lessEqual(T a, T b) { return floats(isLessEqual(a, b)); }
    static T setZero() { return T{}; }
    // mask ? a : b, lane by lane
    static T select(T mask, T a, T b) { return floats((bits(mask) & bits(a)) | (~bits(mask) & bits(b))); }
    // env < e (rising) ? env + attack : release, the peak envelope's step (see the SSE2 kernel's).
    static T attackOrRelease(T env, T e, T attack, T release) {
        return select(less(env, e), add(env, attack), release);
    }
    // All ones in the lanes holding an infinity or NaN.
    static T nonFinite(T v) { return floats((bits(v) & kMagnitudeBits) > kExponentBits - 1); }
    // +0 in the lanes of mask, v elsewhere.
    static T clearWhere(T mask, T v) { return floats(bits(v) & ~bits(mask)); }
    // The frame at pair (its left and right sample) in lanes 0, 1, and lanes 0, 1 of last moved up to 2, 3.
    static T inject(const float* pair, T last) { return pairThenLowHalf(pair, last); }
    static void storeTopPair(float* pair, T v) { storeHighHalf(pair, v); }
    // Each pair of lanes (a, b) becomes (a + b, a - b), each with a as the left operand as in the plain
    // conversions: the even lanes of v + swapped and of v - swapped, interleaved (one transposition).
    static T sumAndDifference(T v) {
        const T swapped = __builtin_shufflevector(v, v, 1, 0, 3, 2);
        return __builtin_shufflevector(add(v, swapped), sub(v, swapped), 0, 4, 2, 6);
    }
};

#include "detector_wave.inc"
#include "section_wave.inc"

// What the engine (engine.h) calls on this path.
struct Kernel : SectionKernels, DetectorKernels {
    // Four frames at a time; returns the frames done.
    static int interleaveFrames(const float* in0, const float* in1, float* x, int n) {
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const Floats left = Vec::load(in0 + k), right = Vec::load(in1 + k);
            Vec::store(x + 2 * k, __builtin_shufflevector(left, right, 0, 4, 1, 5));
            Vec::store(x + 2 * k + 4, __builtin_shufflevector(left, right, 2, 6, 3, 7));
        }
        return k;
    }

    // out0 = g * left, out1 (unless null) = g * right, four frames at a time; returns the frames done.
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        const Floats gain = Vec::broadcast(g);
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const Floats first = Vec::load(x + 2 * k), second = Vec::load(x + 2 * k + 4);
            Vec::store(out0 + k, Vec::mul(gain, __builtin_shufflevector(first, second, 0, 2, 4, 6)));
            if (out1) Vec::store(out1 + k, Vec::mul(gain, __builtin_shufflevector(first, second, 1, 3, 5, 7)));
        }
        return k;
    }

    // The identity check of lane_grid.h four samples at a time: sets bad non-zero on a misfit, returns the
    // samples done.
    static int checkIdentity(const float* x, int count, uint32_t& bad) {
        Words any{};
        int k = 0;
        for (; k + 4 <= count; k += 4) {
            const Words u = bits(Vec::load(x + k));
            const Words a = u & 0x7FFFFFFFu;
            const Words subnormal = (a < kSmallestNormalBits) & ~(a == 0u);
            any |= subnormal | (a > kLargestPassedBits) | (u == 0x80000000u);
        }
        bad = any[0] | any[1] | any[2] | any[3];
        return k;
    }
};

}  // namespace orvane::lanes::neon
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
