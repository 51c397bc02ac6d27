// The fast path's one map from the running instruction set to its kernels, and the kernel operations the
// pipeline calls on an interleaved sub-block. Adding an instruction set: a kernel_<set>.h with a Kernel
// like kernel_sse2.h's, its include and one case in withVectorKernel below.
//
// The fast path gives the same samples as running every section over the whole sub-block in turn, with the
// sections' feedback loops overlapped in vector lanes. A section's recurrence lets it take one sample only
// after the one before, and run one after another the sections of a pass spend most of their time waiting
// on it. Here all running sections of a pass advance together, each one frame behind the one before it in
// its channel (a wavefront), left and right (or mid and side) side by side; the detectors of all dynamic
// bands run together the same way. Every lane does the section runner's float operations in its order, so
// each sample is bit for bit what the plain path gives: the overlap changes when an operation runs, never
// which one. A pass whose sections are all at 0 dB with silent memory is skipped while every sample is one
// such a section hands on unchanged.
#pragma once

#include <cstdint>

#include "kernel_avx2.h"
#include "kernel_neon.h"
#include "kernel_scalar.h"
#include "kernel_sse2.h"
#include "lane_grid.h"
#include "simd.h"

namespace orvane::lanes {

// Calls use with the Kernel of path and returns true; returns false, calling nothing, where path has no
// vector kernel in this build (the scalar path).
template <class Use>
bool withVectorKernel(simd::Path path, [[maybe_unused]] Use&& use) {  // unused where no vector path is compiled
    switch (path) {
#if defined(ORVANE_AVX2)
    case simd::Path::Avx2: use(avx2::Kernel{}); return true;
#endif
#if defined(ORVANE_SSE2)
    case simd::Path::Sse2: use(sse2::Kernel{}); return true;
#endif
#if defined(ORVANE_NEON)
    case simd::Path::Neon: use(neon::Kernel{}); return true;
#endif
    default: return false;
    }
}

// A section that hands every sample on unchanged while its memory is +0: b0 = 1, b1 = a1, b2 = a2 (a band at
// 0 dB), memory exactly +0, and moderate coefficients so that a1*x - a1*x stays an exact +0.
inline bool isIdleIdentity(const Link& link) {
    const BiquadCoeffs& c = *link.coeffs;
    return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && std::fabs(c.a1) <= 4.0f && std::fabs(c.a2) <= 4.0f &&
           bitsOf(link.memory[0]) == 0 && bitsOf(link.memory[1]) == 0;
}

// Whether an idle identity section passes every one of the count samples at x bit for bit (see lane_grid.h).
inline bool passesIdentity(const float* x, int count) {
    int k = 0;
    uint32_t bad = 0;
    withVectorKernel(simd::activePath(), [&](auto kernel) { k = decltype(kernel)::checkIdentity(x, count, bad); });
    bad |= scalar::identityMisfitsFrom(k, x, count);
    return bad == 0;
}

inline bool skippable(const Pass& pass, const float* x, int n) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pass.length[c]; ++i)
            if (!isIdleIdentity(pass.chain[c][i])) return false;
    return passesIdentity(x, 2 * n);
}

using WaveRunner = void (*)(Grid&, float*, int, int, bool);

// The wavefront over a sub-block, W lanes per register; sub-blocks shorter than the wave take the plain order.
inline void runPassWave(const Pass& pass, float* x, int n, int W, WaveRunner wave) {
    const int segments = W / 2;
    const int D = (pass.longest() + segments - 1) / segments;
    const int P = segments * D;
    if (n < P) {
        scalar::runPassPlain(pass, x, n);
        return;
    }
    Grid g;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) {
            const int at = (p % D) * W + 2 * (p / D) + c;
            const BiquadCoeffs* k = p < pass.length[c] ? pass.chain[c][p].coeffs : nullptr;
            g.b0[at] = k ? k->b0 : 0.0f;
            g.b1[at] = k ? k->b1 : 0.0f;
            g.b2[at] = k ? k->b2 : 0.0f;
            g.a1[at] = k ? k->a1 : 0.0f;
            g.a2[at] = k ? k->a2 : 0.0f;
            g.s1[at] = k ? pass.chain[c][p].memory[0] : 0.0f;
            g.s2[at] = k ? pass.chain[c][p].memory[1] : 0.0f;
            g.live[at] = k ? allOnes() : 0.0f;
            g.first[at] = float(p);
            g.end[at] = float(p + n);
            g.toMidSide[at] = p == pass.midSideAt ? allOnes() : 0.0f;
        }
    g.midSideRegister = pass.midSideAt >= 0 ? pass.midSideAt % D : -1;
    g.fromMidSide = pass.midSideAt >= 0;
    bool masked = false;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) masked = masked || p >= pass.length[c] || !pass.chain[c][p].coeffs;
    wave(g, x, n, D, masked);
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < pass.length[c]; ++p) {
            if (!pass.chain[c][p].coeffs) continue;
            const int at = (p % D) * W + 2 * (p / D) + c;
            float s1 = g.s1[at], s2 = g.s2[at];
            guardMemory(s1, s2);
            pass.chain[c][p].memory[0] = s1;
            pass.chain[c][p].memory[1] = s2;
        }
}

// Whether a sub-block of n frames is long enough for the wavefront of pass at W lanes per register.
inline bool waveFits(const Pass& pass, int n, int W) {
    const int segments = W / 2;
    return n >= segments * ((pass.longest() + segments - 1) / segments);
}

// Runs one pass (see Pass) over the interleaved sub-block x of n frames, on the fastest path available.
inline void runPass(const Pass& pass, float* x, int n) {
    if (pass.length[0] == 0 && pass.length[1] == 0) return;
    if (skippable(pass, x, n)) return;
    const bool ran = withVectorKernel(simd::activePath(), [&](auto kernel) {
        using K = decltype(kernel);
        runPassWave(pass, x, n, K::kWidth, &K::runSections);
    });
    if (!ran) scalar::runPassPlain(pass, x, n);
}

// The sub-block's input as frames of two samples; a missing input reads as silence.
inline void interleave(const float* in0, const float* in1, float* x, int n) {
    int k = 0;
    if (in0 && in1)
        withVectorKernel(simd::activePath(),
                         [&](auto kernel) { k = decltype(kernel)::interleaveFrames(in0, in1, x, n); });
    scalar::interleaveFrom(k, in0, in1, x, n);
}

// out0 = g * left, out1 (unless null) = g * right, g stepping by step after each frame. A constant gain
// (step 0, so g + step is g again) is applied several frames at a time.
inline void writeOutput(const float* x, float* out0, float* out1, float g, float step, int n) {
    int k = 0;
    if (step == 0.0f)
        withVectorKernel(simd::activePath(),
                         [&](auto kernel) { k = decltype(kernel)::writeSteadyFrames(x, out0, out1, g, n); });
    scalar::writeOutputFrom(k, x, out0, out1, g, step, n);
}

}  // namespace orvane::lanes
