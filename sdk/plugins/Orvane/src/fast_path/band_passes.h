// The passes built from the equaliser's bands: the left/right bands of a sub-block as one pass, the
// mid/side bands as another, fused into one wavefront where the vector path runs both.
#pragma once

#include <cstdint>

#include "band_design.h"
#include "kernels.h"
#include "lane_grid.h"
#include "layout.h"
#include "simd.h"

namespace orvane::lanes {

// The passes of the running bands, built again only when a band's sections or placement change (the
// equaliser's layout count moves): left/right, mid/side, and both fused into one wavefront.
struct PassSet {
    uint32_t layout = ~0u;  // the layout count the passes were built for
    bool midSideWaiting = false;
    Pass leftRight, midSide, fused;
    WaveCache waves[3];  // the grids of the three passes, in that order
};

template <class Eq>
void buildPasses(Eq& eq, const BandSettings (&settings)[kNumBands], PassSet& set) {
    set.leftRight = Pass{};
    set.midSide = Pass{};
    set.midSideWaiting = false;
    for (int b = 0; b < kNumBands; ++b) {
        if (eq.stageCount[b] == 0) continue;
        auto add = [&](Pass& pass, int c) { pass.add(c, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]); };
        switch (settings[b].stereo) {
        case kMid: add(set.midSide, 0); break;
        case kSide: add(set.midSide, 1); break;
        case kLeft: add(set.leftRight, 0); break;
        case kRight: add(set.leftRight, 1); break;
        default:
            add(set.leftRight, 0);
            add(set.leftRight, 1);
            break;
        }
    }
    set.midSideWaiting = set.midSide.length[0] > 0 || set.midSide.length[1] > 0;
    Pass& fused = set.fused;
    fused = set.leftRight;
    fused.midSideAt = fused.longest();
    for (int c = 0; c < 2; ++c) {
        fused.padTo(c, fused.midSideAt);
        for (int i = 0; i < set.midSide.length[c]; ++i) fused.chain[c][fused.length[c]++] = set.midSide.chain[c][i];
    }
    set.layout = eq.layoutCount;
}

// Both passes in one wavefront when that runs at all: returns whether it ran (then nothing is left to do).
template <class Eq>
bool runFused(Eq& eq, PassSet& set, float* x, int n) {
    const simd::Path path = simd::activePath();
    if (path == simd::Path::Scalar || skippable(set.leftRight, x, n)) return false;
    bool ran = false;
    withVectorKernel(path, [&](auto kernel) {
        using K = decltype(kernel);
        if (!waveFits(set.fused, n, K::kWidth)) return;
        runPassWave(set.fused, x, n, K::kWidth, &K::runSections, set.waves[2], eq.layoutCount, eq.designCount);
        ran = true;
    });
    return ran;
}

// The left/right pass of the pipeline's bands; returns whether a mid/side band is waiting.
template <class Eq>
bool runLeftRightBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    PassSet& set = eq.passes;
    if (set.layout != eq.layoutCount) buildPasses(eq, settings, set);
    float* x = eq.scratch.data();
    if (set.midSideWaiting && runFused(eq, set, x, n)) return false;
    runPass(set.leftRight, x, n, set.waves[0], eq.layoutCount, eq.designCount);
    return set.midSideWaiting;
}

// The mid/side pass over a sub-block already turned into mid (even) and side (odd) samples.
template <class Eq>
void runMidSideBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    PassSet& set = eq.passes;
    if (set.layout != eq.layoutCount) buildPasses(eq, settings, set);
    runPass(set.midSide, eq.scratch.data(), n, set.waves[1], eq.layoutCount, eq.designCount);
}

}  // namespace orvane::lanes
