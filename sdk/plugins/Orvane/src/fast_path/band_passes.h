// The passes built from the equaliser's bands: the left/right bands of a sub-block as one pass, the
// mid/side bands as another, fused into one wavefront where the vector path runs both.
#pragma once

#include "band_design.h"
#include "kernels.h"
#include "lane_grid.h"
#include "layout.h"
#include "simd.h"

namespace orvane::lanes {

// The left/right pass of the pipeline's bands; returns whether a mid/side band is waiting.
template <class Eq>
void addMidSideBands(Eq& eq, const BandSettings (&settings)[kNumBands], Pass& pass) {
    for (int b = 0; b < kNumBands; ++b) {
        if (eq.stageCount[b] == 0) continue;
        if (settings[b].stereo == kMid)
            pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
        else if (settings[b].stereo == kSide)
            pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
    }
}

// Both passes in one wavefront when that runs at all: returns whether it ran (then nothing is left to do).
inline bool runFused(const Pass& leftRight, const Pass& midSide, float* x, int n) {
    const simd::Path path = simd::activePath();
    if (path == simd::Path::Scalar || skippable(leftRight, x, n)) return false;
    Pass fused = leftRight;
    fused.midSideAt = fused.longest();
    for (int c = 0; c < 2; ++c) {
        fused.padTo(c, fused.midSideAt);
        for (int i = 0; i < midSide.length[c]; ++i) fused.chain[c][fused.length[c]++] = midSide.chain[c][i];
    }
    bool ran = false;
    withVectorKernel(path, [&](auto kernel) {
        using K = decltype(kernel);
        if (!waveFits(fused, n, K::kWidth)) return;
        runPassWave(fused, x, n, K::kWidth, &K::runSections);
        ran = true;
    });
    return ran;
}

template <class Eq>
bool runLeftRightBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    Pass pass;
    bool midSide = false;
    for (int b = 0; b < kNumBands; ++b) {
        if (eq.stageCount[b] == 0) continue;
        switch (settings[b].stereo) {
        case kMid:
        case kSide: midSide = true; break;
        case kLeft: pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]); break;
        case kRight: pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]); break;
        default:
            pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
            pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
            break;
        }
    }
    if (midSide) {
        Pass second;
        addMidSideBands(eq, settings, second);
        if (runFused(pass, second, eq.scratch.data(), n)) return false;
    }
    runPass(pass, eq.scratch.data(), n);
    return midSide;
}

// The mid/side pass over a sub-block already turned into mid (even) and side (odd) samples.
template <class Eq>
void runMidSideBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    Pass pass;
    addMidSideBands(eq, settings, pass);
    runPass(pass, eq.scratch.data(), n);
}

}  // namespace orvane::lanes
