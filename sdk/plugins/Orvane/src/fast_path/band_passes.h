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

// The band filters the passes are built from, as the equaliser keeps them: per band its section count, its
// sections and their memory (left s1, left s2, right s1, right s2), with the counts of changes to any band's
// sections or placement (layout) and of band designs that tell the passes and their grids when to build again.
struct BandSections {
    const int32_t (&stageCount)[kNumBands];
    const BiquadCoeffs (&coeffs)[kNumBands][kMaxStages];
    float (&filterState)[kNumBands][kMaxStages][4];
    uint32_t layoutCount;
    uint32_t designCount;

    // Band b's sections on chain c (0 the left or mid samples, 1 the right or side ones).
    void addTo(Pass& pass, int c, int b) const { pass.add(c, coeffs[b], filterState[b], stageCount[b]); }
};

// The passes of the running bands, built again only when the layout count moves: left/right, mid/side, and
// both fused into one wavefront.
struct PassSet {
    uint32_t layout = ~0u;  // the layout count the passes were built for
    bool midSideWaiting = false;
    Pass leftRight, midSide, fused;
    GridSet grids;  // the grids of the three passes, in that order
};

constexpr int kLeftRightGrid = 0, kMidSideGrid = 1, kFusedGrid = 2;

// The memory a grid keeps between sub-blocks goes back to the bands: before a reset or a band update
// writes it.
inline void settleMemory(PassSet& set) { settleMemory(set.grids); }

inline void addBandTo(PassSet& set, const BandSections& bands, int32_t placement, int b) {
    switch (placement) {
    case kMid: bands.addTo(set.midSide, 0, b); break;
    case kSide: bands.addTo(set.midSide, 1, b); break;
    case kLeft: bands.addTo(set.leftRight, 0, b); break;
    case kRight: bands.addTo(set.leftRight, 1, b); break;
    default:
        bands.addTo(set.leftRight, 0, b);
        bands.addTo(set.leftRight, 1, b);
        break;
    }
}

inline void buildPasses(const BandSections& bands, const BandSettings (&settings)[kNumBands], PassSet& set) {
    settleMemory(set);  // the grids' links are about to go
    set.leftRight = Pass{};
    set.midSide = Pass{};
    for (int b = 0; b < kNumBands; ++b)
        if (bands.stageCount[b] != 0) addBandTo(set, bands, settings[b].stereo, b);
    set.midSideWaiting = set.midSide.length[0] > 0 || set.midSide.length[1] > 0;
    Pass& fused = set.fused;
    fused = set.leftRight;
    fused.midSideAt = fused.longest();
    for (int c = 0; c < 2; ++c) {
        fused.padTo(c, fused.midSideAt);
        for (int i = 0; i < set.midSide.length[c]; ++i) fused.chain[c][fused.length[c]++] = set.midSide.chain[c][i];
    }
    set.layout = bands.layoutCount;
}

// Both passes in one wavefront when that runs at all: returns whether it ran (then nothing is left to do).
inline bool runFused(const BandSections& bands, PassSet& set, float* x, int n) {
    const simd::Path path = simd::activePath();
    if (path == simd::Path::Scalar ||
        skippable(set.leftRight, x, n, set.grids, kLeftRightGrid, bands.layoutCount, bands.designCount))
        return false;
    bool ran = false;
    withVectorKernel(path, [&](auto kernel) {
        using K = decltype(kernel);
        if (!waveFits(set.fused, n, K::kWidth)) return;
        runPassWave(set.fused, x, n, K::kWidth, &K::runSections, set.grids, kFusedGrid, bands.layoutCount,
                    bands.designCount);
        ran = true;
    });
    return ran;
}

// The left/right pass of the bands over the interleaved sub-block x of n frames, fused with the mid/side
// pass where the vector path runs both; returns whether a mid/side pass is still waiting.
inline bool runLeftRightBands(const BandSections& bands, PassSet& set, const BandSettings (&settings)[kNumBands],
                              float* x, int n) {
    if (set.layout != bands.layoutCount) buildPasses(bands, settings, set);
    if (set.midSideWaiting && runFused(bands, set, x, n)) return false;
    runPass(set.leftRight, x, n, set.grids, kLeftRightGrid, bands.layoutCount, bands.designCount);
    return set.midSideWaiting;
}

// The mid/side pass over a sub-block already turned into mid (even) and side (odd) samples.
inline void runMidSideBands(const BandSections& bands, PassSet& set, const BandSettings (&settings)[kNumBands],
                            float* x, int n) {
    if (set.layout != bands.layoutCount) buildPasses(bands, settings, set);
    runPass(set.midSide, x, n, set.grids, kMidSideGrid, bands.layoutCount, bands.designCount);
}

}  // namespace orvane::lanes
