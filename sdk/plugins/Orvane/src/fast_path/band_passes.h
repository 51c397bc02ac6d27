// The passes built from the equaliser's bands: the left/right bands of a sub-block as one pass, the
// mid/side bands as another, and both fused into one wavefront for the engines whose lanes run it.
#pragma once

#include <cmath>
#include <cstdint>

#include "band_design.h"
#include "filter_memory.h"
#include "lane_grid.h"
#include "layout.h"

namespace orvane::lanes {

// The band filters the passes are built from, as the equaliser keeps them: per band its section count and
// its sections, the filter memory of all of them, and the counts of changes to any band's sections or
// placement (layout) and of band designs that tell the passes and their grids when to build again.
struct BandSections {
    const int32_t (&stageCount)[kNumBands];
    const BiquadCoeffs (&coeffs)[kNumBands][kMaxStages];
    FilterMemory& memory;
    uint32_t layoutCount;
    uint32_t designCount;

    // Band b's sections on chain c (0 the left or mid samples, 1 the right or side ones).
    void addTo(Pass& pass, int c, int b) const { pass.add(c, coeffs[b], memory.ofBand(b), stageCount[b]); }
};

// The passes of the running bands, built again only when the layout count moves: left/right, mid/side, and
// both fused into one wavefront, each run on the grid of the same index (kLeftRightGrid, ...).
struct PassSet {
    uint32_t layout = ~0u;  // the layout count the passes were built for
    bool midSideWaiting = false;
    Pass leftRight, midSide, fused;
    // Per pass: whether all its sections are at 0 dB, found for these layout and design counts.
    struct Identity {
        uint32_t layout = ~0u, designs = 0;
        bool all = false;
    } identity[kNumGrids];
};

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

// A section that hands every sample on unchanged while its memory is +0: b0 = 1, b1 = a1, b2 = a2 (a band at
// 0 dB), and moderate coefficients so that a1*x - a1*x stays an exact +0.
inline bool isIdentity(const BiquadCoeffs& c) {
    return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && std::fabs(c.a1) <= 4.0f && std::fabs(c.a2) <= 4.0f;
}

// Whether every section of pass (the pass of grid which) is at 0 dB (see isIdentity), cached until the
// layout or design count moves.
inline bool allIdentity(const Pass& pass, PassSet& set, int which, uint32_t layout, uint32_t designs) {
    PassSet::Identity& known = set.identity[which];
    if (known.layout != layout || known.designs != designs) {
        known = {layout, designs, true};
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pass.length[c]; ++i) known.all = known.all && isIdentity(*pass.chain[c][i].coeffs);
    }
    return known.all;
}

}  // namespace orvane::lanes
