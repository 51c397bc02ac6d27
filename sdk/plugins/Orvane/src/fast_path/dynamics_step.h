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

// Detector time constants kept between sub-blocks, so that only changes cost an expf, and the knee bounds
// of the band's fixed threshold, so that a level plainly outside the knee costs no logarithm.
struct DetectorTimes {
    double attack = -1.0, release = -1.0, rate = -1.0;
    float attackStep = 0.0f, releaseFactor = 0.0f;
    KneeBounds knee;
};

// The band's attack step and release factor, recomputed only when its times or the rate moved.
inline const DetectorTimes& followTimes(DetectorTimes& t, const BandSettings& s, double fs) {
    if (t.attack != s.attack || t.release != s.release || t.rate != fs) {
        t.attack = s.attack;
        t.release = s.release;
        t.rate = fs;
        t.attackStep = 1.0f - attackCoefficient(s.attack, fs);
        t.releaseFactor = releaseCoefficient(s.release, fs);
    }
    return t;
}

// Lane b of the detector grid: the band's detector design, memory, envelope, times and input placement.
inline void loadDetectorLane(DetectorGrid& g, int b, const DynamicsRef& band, const DetectorTimes& t,
                             int32_t placement) {
    const BiquadCoeffs& c = band.detCoeffs;
    g.b0[b] = c.b0;
    g.b1[b] = c.b1;
    g.b2[b] = c.b2;
    g.a1[b] = c.a1;
    g.a2[b] = c.a2;
    g.z1[b] = band.detState[0];
    g.z2[b] = band.detState[1];
    g.env[b] = band.envelope;
    g.attackStep[b] = t.attackStep;
    g.releaseFactor[b] = t.releaseFactor;
    g.useL[b] = placement == kLeft ? allOnes() : 0.0f;
    g.useR[b] = placement == kRight ? allOnes() : 0.0f;
    g.useS[b] = placement == kSide ? allOnes() : 0.0f;
    g.useM[b] = placement != kLeft && placement != kRight && placement != kSide ? allOnes() : 0.0f;
}

inline void saveDetectorLane(const DetectorGrid& g, int b, const DynamicsRef& band) {
    band.detState[0] = g.z1[b];
    band.detState[1] = g.z2[b];
    band.envelope = g.env[b];
}

// The plain gain step, with the knee position of a fixed threshold taken from the band's knee bounds.
inline void stepGain(const DynamicsRef& band, KneeBounds& knee, const BandSettings& s, float aAuto) {
    if (s.autoThr) {
        stepDynamicGain(band, s, aAuto);
        return;
    }
    moveDynamicGain(band, s, knee.position(band.envelope, s.threshold));
}

// The dynamics step of every band for the interleaved sub-block x of n frames: the detectors of all dynamic
// bands over the sub-block together, then each band's level, threshold and gain as the plain step computes
// them; a band that is not dynamic gets gain 0. The plain step runs every band on the scalar path. The
// equaliser calls this only when some band is dynamic (it keeps that flag with the block's settings).
inline void updateAllDynamics(const DynamicsBands& bands, DetectorTimes (&times)[kNumBands],
                              const BandSettings (&settings)[kNumBands], const float* x, int n, double fs,
                              float aAuto) {
    const simd::Path path = simd::activePath();
    if (path == simd::Path::Scalar) {
        for (int b = 0; b < kNumBands; ++b) updateDynamics(bands.band(b), settings[b], x, n, fs, aAuto);
        return;
    }
    DetectorGrid g{};
    for (int b = 0; b < kNumBands; ++b) {
        if (!isDynamic(settings[b])) continue;
        followDetectorDesign(bands.band(b), settings[b], fs);
        loadDetectorLane(g, b, bands.band(b), followTimes(times[b], settings[b], fs), settings[b].stereo);
    }
    withVectorKernel(path, [&](auto kernel) { decltype(kernel)::runDetectors(g, x, n); });
    for (int b = 0; b < kNumBands; ++b) {
        if (!isDynamic(settings[b])) {
            bands.dynGainDb[b] = 0.0f;
            continue;
        }
        saveDetectorLane(g, b, bands.band(b));
        guardDetector(bands.band(b));
        stepGain(bands.band(b), times[b].knee, settings[b], aAuto);
    }
}

}  // namespace orvane::lanes
