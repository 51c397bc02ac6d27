// The NEON kernels of the fast path: four lanes per register, compiled for NEON alone and chosen at run
// time on 32-bit ARM processors that have it. NEON flushes subnormals like the FPSCR mode the processing
// wrapper sets and returns the default NaN, so every finite sample is the plain path's; a NaN may differ in
// its payload.
#pragma once

#include <cstdint>

#include "lane_grid.h"
#include "simd.h"

#if defined(ORVANE_NEON) && defined(__clang__)
// Clang accepts NEON's types of arm_neon.h only where the whole build has NEON; for NEON in these functions
// alone (the attribute below) it takes its generic vectors, which it turns into the same NEON instructions.
// The attribute names what NEON builds on too, as a build that names its floating-point unit (VFPv3-D16)
// has the rest switched off explicitly.
#pragma clang attribute push(__attribute__((target("neon,vfp3,vfp3sp,d32"))), apply_to = function)
namespace orvane::lanes::neon {

using Floats = float __attribute__((vector_size(16)));
using Words = uint32_t __attribute__((vector_size(16)));

inline Words bits(Floats v) { return __builtin_bit_cast(Words, v); }
template <class V>
Floats floats(V v) {
    return __builtin_bit_cast(Floats, v);
}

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
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T bitAnd(T a, T b) { return floats(bits(a) & bits(b)); }
    static T bitOr(T a, T b) { return floats(bits(a) | bits(b)); }
    static T abs(T a) { return floats(bits(a) & kMagnitudeBits); }
    static T less(T a, T b) { return floats(a < b); }
    static T lessEqual(T a, T b) { return floats(a <= b); }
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
    static T inject(const float* pair, T last) {
        return __builtin_shufflevector(T{pair[0], pair[1]}, last, 0, 1, 4, 5);
    }
    static void storeTopPair(float* pair, T v) {
        pair[0] = v[2];
        pair[1] = v[3];
    }
    // Each pair of lanes (a, b) becomes (a + b, a - b), each with a as the left operand as in the plain
    // conversions.
    static T sumAndDifference(T v) {
        const T swapped = __builtin_shufflevector(v, v, 1, 0, 3, 2);
        return __builtin_shufflevector(v + swapped, swapped - v, 0, 5, 2, 7);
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
            Vec::store(out0 + k, gain * __builtin_shufflevector(first, second, 0, 2, 4, 6));
            if (out1) Vec::store(out1 + k, gain * __builtin_shufflevector(first, second, 1, 3, 5, 7));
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
#pragma clang attribute pop

#elif defined(ORVANE_NEON)
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#include <arm_neon.h>
namespace orvane::lanes::neon {

struct Vec {
    using T = float32x4_t;
    static constexpr int kWidth = 4;
    static T load(const float* p) { return vld1q_f32(p); }
    static void store(float* p, T v) { vst1q_f32(p, v); }
    static T broadcast(float v) { return vdupq_n_f32(v); }
    static T add(T a, T b) { return vaddq_f32(a, b); }
    static T sub(T a, T b) { return vsubq_f32(a, b); }
    static T mul(T a, T b) { return vmulq_f32(a, b); }
    static T bitAnd(T a, T b) {
        return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
    }
    static T bitOr(T a, T b) {
        return vreinterpretq_f32_u32(vorrq_u32(vreinterpretq_u32_f32(a), vreinterpretq_u32_f32(b)));
    }
    static T abs(T a) { return vabsq_f32(a); }
    static T less(T a, T b) { return vreinterpretq_f32_u32(vcltq_f32(a, b)); }
    static T lessEqual(T a, T b) { return vreinterpretq_f32_u32(vcleq_f32(a, b)); }
    static T setZero() { return vdupq_n_f32(0.0f); }
    // mask ? a : b, lane by lane
    static T select(T mask, T a, T b) { return vbslq_f32(vreinterpretq_u32_f32(mask), a, b); }
    // env < e (rising) ? env + attack : release, the peak envelope's step (see the SSE2 kernel's).
    static T attackOrRelease(T env, T e, T attack, T release) {
        return select(less(env, e), add(env, attack), release);
    }
    // All ones in the lanes holding an infinity or NaN.
    static T nonFinite(T v) {
        const uint32x4_t magnitude = vandq_u32(vreinterpretq_u32_f32(v), vdupq_n_u32(kMagnitudeBits));
        return vreinterpretq_f32_u32(vcgtq_u32(magnitude, vdupq_n_u32(kExponentBits - 1)));
    }
    // +0 in the lanes of mask, v elsewhere.
    static T clearWhere(T mask, T v) {
        return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(v), vreinterpretq_u32_f32(mask)));
    }
    // The frame at pair (its left and right sample) in lanes 0, 1, and lanes 0, 1 of last moved up to 2, 3.
    static T inject(const float* pair, T last) { return vcombine_f32(vld1_f32(pair), vget_low_f32(last)); }
    static void storeTopPair(float* pair, T v) { vst1_f32(pair, vget_high_f32(v)); }
    // Each pair of lanes (a, b) becomes (a + b, a - b), each with a as the left operand as in the plain
    // conversions.
    static T sumAndDifference(T v) {
        const T swapped = vrev64q_f32(v);
        const uint32x4_t even = vreinterpretq_u32_u64(vdupq_n_u64(0x00000000FFFFFFFFull));
        return vbslq_f32(even, vaddq_f32(v, swapped), vsubq_f32(swapped, v));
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
            const float32x4x2_t frames = {{vld1q_f32(in0 + k), vld1q_f32(in1 + k)}};
            vst2q_f32(x + 2 * k, frames);
        }
        return k;
    }

    // out0 = g * left, out1 (unless null) = g * right, four frames at a time; returns the frames done.
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        const float32x4_t gain = vdupq_n_f32(g);
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const float32x4x2_t frames = vld2q_f32(x + 2 * k);
            vst1q_f32(out0 + k, vmulq_f32(gain, frames.val[0]));
            if (out1) vst1q_f32(out1 + k, vmulq_f32(gain, frames.val[1]));
        }
        return k;
    }

    // The identity check of lane_grid.h four samples at a time: sets bad non-zero on a misfit, returns the
    // samples done.
    static int checkIdentity(const float* x, int count, uint32_t& bad) {
        const uint32x4_t magnitude = vdupq_n_u32(0x7FFFFFFFu), signOnly = vdupq_n_u32(0x80000000u);
        const uint32x4_t belowNormal = vdupq_n_u32(kSmallestNormalBits);
        const uint32x4_t aboveLargest = vdupq_n_u32(kLargestPassedBits), zero = vdupq_n_u32(0);
        uint32x4_t any = zero;
        int k = 0;
        for (; k + 4 <= count; k += 4) {
            const uint32x4_t u = vreinterpretq_u32_f32(vld1q_f32(x + k));
            const uint32x4_t a = vandq_u32(u, magnitude);
            const uint32x4_t subnormal = vbicq_u32(vcltq_u32(a, belowNormal), vceqq_u32(a, zero));
            any = vorrq_u32(any, vorrq_u32(vorrq_u32(subnormal, vcgtq_u32(a, aboveLargest)), vceqq_u32(u, signOnly)));
        }
        const uint32x2_t half = vorr_u32(vget_low_u32(any), vget_high_u32(any));
        bad = vget_lane_u32(half, 0) | vget_lane_u32(half, 1);
        return k;
    }
};

}  // namespace orvane::lanes::neon
#pragma GCC pop_options
#endif
