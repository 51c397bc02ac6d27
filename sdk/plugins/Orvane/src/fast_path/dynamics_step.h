// The dynamics step of the fast path: the detectors of all dynamic bands over a sub-block side by side in
// vector lanes, then each band's level, threshold and gain as the plain step computes them.
#pragma once

#include <cstdint>

#include "band_design.h"
#include "dynamics.h"
#include "kernels.h"
#include "lane_grid.h"
#include "layout.h"
#include "simd.h"

namespace orvane::lanes {

// Detector designs and time constants kept between sub-blocks, so that only changes cost an expf.
struct DetectorTimes {
    double attack = -1.0, release = -1.0, rate = -1.0;
    float attackStep = 0.0f, releaseFactor = 0.0f;
};

inline bool anyDynamic(const BandSettings (&settings)[kNumBands]) {
    for (int b = 0; b < kNumBands; ++b)
        if (isDynamic(settings[b])) return true;
    return false;
}

// Brings band b's detector design and time constants up to its settings; only changes cost a design.
template <class Eq>
void refreshDetector(Eq& eq, DetectorTimes& t, const BandSettings& s, int b) {
    if (s.freq != eq.detFreq[b] || s.q != eq.detQ[b]) {
        eq.detCoeffs[b] = designDetector(s.freq, s.q, eq.designRate);
        eq.detFreq[b] = s.freq;
        eq.detQ[b] = s.q;
    }
    if (t.attack != s.attack || t.release != s.release || t.rate != eq.designRate) {
        t = {s.attack, s.release, eq.designRate, 1.0f - timeCoefficient(s.attack, 0.1, 100.0, eq.designRate),
             timeCoefficient(s.release, 5.0, 2000.0, eq.designRate)};
    }
}

// Lane b of the detector grid: band b's detector, its memory, envelope, time constants and placement.
template <class Eq>
void loadDetectorLane(const Eq& eq, const DetectorTimes& t, int32_t placement, int b, DetectorGrid& g) {
    const BiquadCoeffs& c = eq.detCoeffs[b];
    g.b0[b] = c.b0;
    g.b1[b] = c.b1;
    g.b2[b] = c.b2;
    g.a1[b] = c.a1;
    g.a2[b] = c.a2;
    g.z1[b] = eq.detState[b][0];
    g.z2[b] = eq.detState[b][1];
    g.env[b] = eq.envelope[b];
    g.attackStep[b] = t.attackStep;
    g.releaseFactor[b] = t.releaseFactor;
    g.useL[b] = placement == kLeft ? allOnes() : 0.0f;
    g.useR[b] = placement == kRight ? allOnes() : 0.0f;
    g.useS[b] = placement == kSide ? allOnes() : 0.0f;
    g.useM[b] = placement != kLeft && placement != kRight && placement != kSide ? allOnes() : 0.0f;
}

template <class Eq>
void saveDetectorLane(Eq& eq, const DetectorGrid& g, int b) {
    eq.detState[b][0] = g.z1[b];
    eq.detState[b][1] = g.z2[b];
    eq.envelope[b] = g.env[b];
}

// The dynamics step of every band for one sub-block: the detectors of all dynamic bands over the sub-block
// together, then each band's level, threshold and gain as the plain step computes them.
template <class Eq>
void updateAllDynamics(Eq& eq, DetectorTimes (&times)[kNumBands], const BandSettings (&settings)[kNumBands], int n,
                       float aAuto) {
    const simd::Path path = simd::activePath();
    if (!anyDynamic(settings)) {  // a band that is not dynamic only has its gain set to 0
        for (int b = 0; b < kNumBands; ++b) eq.dynGainDb[b] = 0.0f;
        return;
    }
    if (path == simd::Path::Scalar) {
        for (int b = 0; b < kNumBands; ++b) eq.updateDynamics(b, settings[b], n, aAuto);
        return;
    }
    DetectorGrid g{};
    for (int b = 0; b < kNumBands; ++b) {
        if (!isDynamic(settings[b])) continue;
        refreshDetector(eq, times[b], settings[b], b);
        loadDetectorLane(eq, times[b], settings[b].stereo, b, g);
    }
    const float* x = eq.scratch.data();
    withVectorKernel(path, [&](auto kernel) { decltype(kernel)::runDetectors(g, x, n); });
    for (int b = 0; b < kNumBands; ++b) {
        if (isDynamic(settings[b])) saveDetectorLane(eq, g, b);
        // With the sub-block measured, the plain step over no frames does the rest: guard, level, gain.
        eq.updateDynamics(b, settings[b], 0, aAuto);
    }
}

}  // namespace orvane::lanes
