// The scalar kernels of the fast path: the plain order of every operation, run where no vector path is
// compiled or chosen, and the frames a vector kernel leaves over at the end of a sub-block.
#pragma once

#include <cstdint>

#include "band_design.h"
#include "lane_grid.h"
#include "mid_side.h"

namespace orvane::lanes::scalar {

inline void runChains(const Pass& pass, float* x, int n, int from, int to) {
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < pass.length[c] && i < to; ++i) {
            const Link& link = pass.chain[c][i];
            if (link.coeffs) runBiquad(*link.coeffs, link.memory[0], link.memory[1], x + c, n);
        }
}

// The plain order: each section over the whole sub-block of its channel, then the next.
inline void runPassPlain(const Pass& pass, float* x, int n) {
    if (pass.midSideAt < 0) {
        runChains(pass, x, n, 0, kMaxPositions);
        return;
    }
    runChains(pass, x, n, 0, pass.midSideAt);
    toMidSide(x, n);
    runChains(pass, x, n, pass.midSideAt, kMaxPositions);
    fromMidSide(x, n);
}

// Frames k .. n-1 of the input interleaved; a missing input reads as silence.
inline void interleaveFrom(int k, const float* in0, const float* in1, float* x, int n) {
    for (; k < n; ++k) {
        x[2 * k] = in0 ? in0[k] : 0.0f;
        x[2 * k + 1] = in1 ? in1[k] : 0.0f;
    }
}

// Frames k .. n-1 of the output, the gain stepping by step after each frame.
inline void writeOutputFrom(int k, const float* x, float* out0, float* out1, float g, float step, int n) {
    for (; k < n; ++k) {
        out0[k] = g * x[2 * k];
        if (out1) out1[k] = g * x[2 * k + 1];
        g = g + step;
    }
}

// Non-zero if a sample from k on is one an idle identity section would not pass bit for bit.
inline uint32_t identityMisfitsFrom(int k, const float* x, int count) {
    uint32_t bad = 0;
    for (; k < count; ++k) {
        const uint32_t u = bitsOf(x[k]);
        const uint32_t a = u & 0x7FFFFFFFu;
        bad |= static_cast<uint32_t>(u != 0 && (a < kSmallestNormalBits || a > kLargestPassedBits));
    }
    return bad;
}

// What the engine (engine.h) calls on the scalar path. It has no lanes (width 0): its engine runs every
// pass in the plain order and every detector by the plain step, and copies every frame here.
struct Kernel {
    static constexpr int kWidth = 0, kDetectorWidth = 0;
    static int interleaveFrames(const float* in0, const float* in1, float* x, int n) {
        interleaveFrom(0, in0, in1, x, n);
        return n;
    }
    static int writeSteadyFrames(const float* x, float* out0, float* out1, float g, int n) {
        writeOutputFrom(0, x, out0, out1, g, 0.0f, n);
        return n;
    }
    static int checkIdentity(const float* x, int count, uint32_t& bad) {
        bad = identityMisfitsFrom(0, x, count);
        return count;
    }
};

}  // namespace orvane::lanes::scalar
