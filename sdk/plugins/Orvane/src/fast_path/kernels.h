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

#include <algorithm>
#include <cstdint>

#include "kernel_avx2.h"
#include "kernel_avx512.h"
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
#if defined(ORVANE_AVX512)
    case simd::Path::Avx512: use(avx512::Kernel{}); return true;
#endif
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
// 0 dB), and moderate coefficients so that a1*x - a1*x stays an exact +0.
inline bool isIdentity(const BiquadCoeffs& c) {
    return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && std::fabs(c.a1) <= 4.0f && std::fabs(c.a2) <= 4.0f;
}

inline bool isSilent(const Link& link) { return bitsOf(link.memory[0]) == 0 && bitsOf(link.memory[1]) == 0; }

// Whether an idle identity section passes every one of the count samples at x bit for bit (see lane_grid.h).
inline bool passesIdentity(const float* x, int count) {
    int k = 0;
    uint32_t bad = 0;
    withVectorKernel(simd::activePath(), [&](auto kernel) { k = decltype(kernel)::checkIdentity(x, count, bad); });
    bad |= scalar::identityMisfitsFrom(k, x, count);
    return bad == 0;
}

// The live sections' memory into the grid's lanes, and back.
inline void loadMemory(WaveCache& cache) {
    Grid& g = cache.grid;
    for (int i = 0; i < cache.liveCount; ++i) {
        g.s1[cache.liveAt[i]] = cache.liveMemory[i][0];
        g.s2[cache.liveAt[i]] = cache.liveMemory[i][1];
    }
}

inline void storeMemory(const WaveCache& cache) {
    const Grid& g = cache.grid;
    for (int i = 0; i < cache.liveCount; ++i) {
        cache.liveMemory[i][0] = g.s1[cache.liveAt[i]];
        cache.liveMemory[i][1] = g.s2[cache.liveAt[i]];
    }
}

// The memory the holding grid keeps goes back to the sections, before anything but that grid uses it.
inline void settleMemory(GridSet& grids) {
    if (grids.holder < 0) return;
    storeMemory(grids.waves[grids.holder]);
    grids.holder = -1;
}

// Whether every section of pass (the pass of grid which) is an idle identity (see isIdentity) and hands on
// every sample of x. Whether its coefficients are is kept until the layout or design count moves.
inline bool skippable(const Pass& pass, const float* x, int n, GridSet& grids, int which, uint32_t layout,
                      uint32_t designs) {
    GridSet::Identity& known = grids.identity[which];
    if (known.layout != layout || known.designs != designs) {
        known = {layout, designs, true};
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pass.length[c]; ++i) known.all = known.all && isIdentity(*pass.chain[c][i].coeffs);
    }
    if (!known.all) return false;
    settleMemory(grids);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pass.length[c]; ++i)
            if (!isSilent(pass.chain[c][i])) return false;
    return passesIdentity(x, 2 * n);
}

using WaveRunner = void (*)(Grid&, float*, int, int, bool);

// Where position p of chain c sits in a grid of D registers of W lanes.
inline int laneOf(int p, int c, int D, int W) { return (p % D) * W + 2 * (p / D) + c; }

// One lane of the grid: the section at position p (null for a lane that passes its input on).
inline void layOutLane(Grid& g, int at, int p, const BiquadCoeffs* k, bool toMidSide) {
    const BiquadCoeffs none{};
    const BiquadCoeffs& c = k ? *k : none;
    g.b0[at] = c.b0;
    g.b1[at] = c.b1;
    g.b2[at] = c.b2;
    g.a1[at] = c.a1;
    g.a2[at] = c.a2;
    g.s1[at] = 0.0f;
    g.s2[at] = 0.0f;
    g.live[at] = k ? allOnes() : 0.0f;
    g.first[at] = float(p);
    g.toMidSide[at] = toMidSide ? allOnes() : 0.0f;
}

// Lays the grid out for pass: every lane's coefficients, masks and steps, and the list of linked lanes.
inline void layOut(WaveCache& cache, const Pass& pass, int W, uint32_t layout, uint32_t designs) {
    const int segments = W / 2;
    const int D = (pass.longest() + segments - 1) / segments;
    const int P = segments * D;
    Grid& g = cache.grid;
    cache.liveCount = 0;
    cache.masked = false;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) {
            const int at = laneOf(p, c, D, W);
            const Link* link = p < pass.length[c] && pass.chain[c][p].coeffs ? &pass.chain[c][p] : nullptr;
            layOutLane(g, at, p, link ? link->coeffs : nullptr, p == pass.midSideAt);
            cache.masked = cache.masked || !link;
            if (!link) continue;
            cache.liveAt[cache.liveCount] = at;
            cache.liveCoeffs[cache.liveCount] = link->coeffs;
            cache.liveMemory[cache.liveCount++] = link->memory;
        }
    g.midSideRegister = pass.midSideAt >= 0 ? pass.midSideAt % D : -1;
    cache.layout = layout;
    cache.width = W;
    cache.depth = D;
    cache.designs = designs;
    cache.frames = -1;
}

// Coefficients again where a band was designed since the grid took them; the layout stands.
inline void refreshCoefficients(WaveCache& cache, uint32_t designs) {
    Grid& g = cache.grid;
    for (int i = 0; i < cache.liveCount; ++i) {
        const BiquadCoeffs& k = *cache.liveCoeffs[i];
        const int at = cache.liveAt[i];
        g.b0[at] = k.b0;
        g.b1[at] = k.b1;
        g.b2[at] = k.b2;
        g.a1[at] = k.a1;
        g.a2[at] = k.a2;
    }
    cache.designs = designs;
}

// The wavefront over a sub-block, W lanes per register, on grid which of grids; sub-blocks shorter than the
// wave take the plain order. layout and designs are the equaliser's counts of pass changes and band designs,
// which tell the grid when to lay its lanes out again or take new coefficients.
inline void runPassWave(const Pass& pass, float* x, int n, int W, WaveRunner wave, GridSet& grids, int which,
                        uint32_t layout, uint32_t designs) {
    WaveCache& cache = grids.waves[which];
    if (cache.layout != layout || cache.width != W) {
        settleMemory(grids);
        layOut(cache, pass, W, layout, designs);
    } else if (cache.designs != designs) {
        refreshCoefficients(cache, designs);
    }
    const int D = cache.depth, P = (W / 2) * D;
    if (n < P) {
        settleMemory(grids);
        scalar::runPassPlain(pass, x, n);
        return;
    }
    if (grids.holder != which) {
        settleMemory(grids);
        loadMemory(cache);
        grids.holder = which;
    }
    Grid& g = cache.grid;
    if (cache.frames != n) {
        for (int c = 0; c < 2; ++c)
            for (int p = 0; p < P; ++p) g.end[laneOf(p, c, D, W)] = float(p + n);
        cache.frames = n;
    }
    wave(g, x, n, D, cache.masked);
}

// Whether a sub-block of n frames is long enough for the wavefront of pass at W lanes per register.
inline bool waveFits(const Pass& pass, int n, int W) {
    const int segments = W / 2;
    return n >= segments * ((pass.longest() + segments - 1) / segments);
}

// Runs one pass (see Pass) over the interleaved sub-block x of n frames on the fastest path available, its
// wave on grid which of grids.
inline void runPass(const Pass& pass, float* x, int n, GridSet& grids, int which, uint32_t layout, uint32_t designs) {
    if (pass.length[0] == 0 && pass.length[1] == 0) return;
    if (skippable(pass, x, n, grids, which, layout, designs)) return;
    const bool ran = withVectorKernel(simd::activePath(), [&](auto kernel) {
        using K = decltype(kernel);
        runPassWave(pass, x, n, K::kWidth, &K::runSections, grids, which, layout, designs);
    });
    if (ran) return;
    settleMemory(grids);
    scalar::runPassPlain(pass, x, n);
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
