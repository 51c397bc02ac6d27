// The detectors of the fast path as their lanes cache them between sub-blocks, for the engines whose lanes
// run all dynamic bands' detectors over a sub-block side by side (engine.h), and each band's gain step after
// them as the plain step computes it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "band_design.h"
#include "dynamics.h"
#include "lane_grid.h"
#include "layout.h"

namespace orvane::lanes {

// Detector time constants cached between sub-blocks, so that only changes cost an expf, and the knee bounds
// of the band's fixed threshold, so that a level plainly outside the knee costs no logarithm.
struct DetectorTimes {
    double attack = -1.0, release = -1.0, rate = -1.0;
    float attackStep = 0.0f, releaseFactor = 0.0f;
    KneeBounds knee;
};

// The band's attack step and release factor, recomputed only when its times or the rate moved; returns
// whether they were.
inline bool followTimes(DetectorTimes& t, const BandSettings& s, double fs) {
    if (t.attack == s.attack && t.release == s.release && t.rate == fs) return false;
    t.attack = s.attack;
    t.release = s.release;
    t.rate = fs;
    t.attackStep = 1.0f - attackCoefficient(s.attack, fs);
    t.releaseFactor = releaseCoefficient(s.release, fs);
    return true;
}

// The input of a band's lane: its detector's channel (detectorChannelOf), whose values the inputs share.
static_assert(int{kInputMid} == int{kDetectMid} && int{kInputSide} == int{kDetectSide} &&
              int{kInputLeft} == int{kDetectLeft} && int{kInputRight} == int{kDetectRight});
inline DetectorInput detectorInputOf(int32_t placement) { return DetectorInput(detectorChannelOf(placement)); }

// The detectors as the fast path caches them between sub-blocks: each band's time constants, the grid, and
// what its lanes were laid out for. Lanes and coefficients are written again only when that moved; the
// memory and envelopes go in and out in every sub-block.
struct DetectorBank {
    DetectorGrid grid;
    DetectorTimes times[kNumBands];
    AutoLevelStep autoLevel;
    uint32_t layout = ~0u;      // the dynamic bands and their inputs, kLayoutBits a band (see layoutOf)
    int width = 0;              // lanes per register the grid was laid out for; 0 none
    bool settingsMoved = true;  // the lanes must follow the settings again before the next sub-block

    // The owner's word that the settings, the rate or the detector designs (a reset) may have moved; until
    // then each sub-block only moves memory and envelopes in and out.
    void mayHaveMoved() { settingsMoved = true; }
    // Word that the lanes were not run for a while (another engine ran the detectors, and the plain step
    // designs them where the lanes do not see it): they are laid out again, with every band's design.
    void invalidateLanes() {
        width = 0;
        settingsMoved = true;
    }

    static constexpr int kLayoutBits = 3;

    // Each dynamic band's DetectorInput + 1 in its bits, 0 for a band that is not dynamic.
    static uint32_t layoutOf(const BandSettings (&settings)[kNumBands]) {
        uint32_t layout = 0;
        for (int b = 0; b < kNumBands; ++b)
            if (isDynamic(settings[b]))
                layout |= uint32_t(detectorInputOf(settings[b].stereo) + 1) << (kLayoutBits * b);
        return layout;
    }
    static int inputOf(uint32_t layout, int b) { return int((layout >> (kLayoutBits * b)) & 7u) - 1; }
};

// Every lane empty: zero coefficients, memory and masks, no band.
inline void clearDetectorGrid(DetectorGrid& g) {
    g = DetectorGrid{};
    for (int32_t& lane : g.laneOf) lane = -1;
}

inline void setLaneMasks(DetectorGrid& g, int lane, int input) {
    g.useL[lane] = input == kInputLeft ? allOnes() : 0.0f;
    g.useR[lane] = input == kInputRight ? allOnes() : 0.0f;
    g.useM[lane] = input == kInputMid ? allOnes() : 0.0f;
    g.useS[lane] = input == kInputSide ? allOnes() : 0.0f;
}

// Each register's input: the one channel all its bands listen to, or mixed.
inline void findRegisterInputs(DetectorGrid& g, uint32_t layout, int W) {
    for (int r = 0; r < g.registers; ++r) g.input[r] = -1;
    for (int b = 0; b < kNumBands; ++b) {
        const int input = DetectorBank::inputOf(layout, b);
        if (input < 0) continue;
        int32_t& shared = g.input[g.laneOf[b] / W];
        shared = shared < 0 || shared == input ? input : kInputMixed;
    }
}

// Lanes for the dynamic bands of layout: the bands of one channel side by side in band order, the channels
// in turn, each from a register of its own where the registers allow, so that as few registers as possible
// pick their input lane by lane.
inline void layOutDetectors(DetectorGrid& g, uint32_t layout, int W) {
    int count[kDetectorChannels] = {};
    for (int b = 0; b < kNumBands; ++b)
        if (DetectorBank::inputOf(layout, b) >= 0) ++count[DetectorBank::inputOf(layout, b)];
    int ownRegisters = 0;
    for (int c : count) ownRegisters += (c + W - 1) / W;
    const bool ownEach = ownRegisters <= kNumBands / W;
    clearDetectorGrid(g);
    int lane = 0;
    for (int c = 0; c < kDetectorChannels; ++c) {
        if (count[c] == 0) continue;
        if (ownEach && lane % W != 0) lane += W - lane % W;
        for (int b = 0; b < kNumBands; ++b) {
            if (DetectorBank::inputOf(layout, b) != c) continue;
            g.laneOf[b] = lane;
            setLaneMasks(g, lane++, c);
        }
    }
    g.registers = (lane + W - 1) / W;
    findRegisterInputs(g, layout, W);
}

inline void putDetectorCoefficients(DetectorGrid& g, int lane, const BiquadCoeffs& c) {
    g.b0[lane] = c.b0;
    g.b1[lane] = c.b1;
    g.b2[lane] = c.b2;
    g.a1[lane] = c.a1;
    g.a2[lane] = c.a2;
}

inline void putDetectorTimes(DetectorGrid& g, int lane, const DetectorTimes& t) {
    g.attackStep[lane] = t.attackStep;
    g.releaseFactor[lane] = t.releaseFactor;
}

// The plain gain step, with the knee position of a fixed threshold taken from the band's knee bounds.
inline void stepGain(const DynamicsRef& band, KneeBounds& knee, const BandSettings& s, float aAuto) {
    if (s.autoThr) {
        stepDynamicGain(band, s, aAuto);
        return;
    }
    moveDynamicGain(band, s, knee.position(band.envelope, s.threshold));
}

// The lanes after a change of settings, a reset or a new rate: laid out again if the dynamic bands, their
// inputs or the lane width moved, and each band's detector design and times where they moved.
inline void followSettings(DetectorBank& bank, const DynamicsBands& bands, const BandSettings (&settings)[kNumBands],
                           int W, double fs) {
    DetectorGrid& g = bank.grid;
    const uint32_t layout = DetectorBank::layoutOf(settings);
    const bool laidOut = layout != bank.layout || W != bank.width;
    if (laidOut) {
        layOutDetectors(g, layout, W);
        bank.layout = layout;
        bank.width = W;
    }
    for (int b = 0; b < kNumBands; ++b) {
        const int lane = g.laneOf[b];
        if (lane < 0) continue;
        const DynamicsRef band = bands.band(b);
        if (followDetectorDesign(band, settings[b], fs) || laidOut) putDetectorCoefficients(g, lane, band.detCoeffs);
        if (followTimes(bank.times[b], settings[b], fs) || laidOut) putDetectorTimes(g, lane, bank.times[b]);
    }
    bank.settingsMoved = false;
}

// The grid ready for the sub-block: its lanes as the settings want them, and every band's memory and
// envelope.
inline void loadDetectors(DetectorBank& bank, const DynamicsBands& bands, const BandSettings (&settings)[kNumBands],
                          int W, double fs) {
    if (bank.settingsMoved || W != bank.width) followSettings(bank, bands, settings, W, fs);
    DetectorGrid& g = bank.grid;
    for (int b = 0; b < kNumBands; ++b) {
        const int lane = g.laneOf[b];
        if (lane < 0) continue;
        g.z1[lane] = bands.detState[b][0];
        g.z2[lane] = bands.detState[b][1];
        g.env[lane] = bands.envelope[b];
    }
}

// Each band's memory and envelope back from the grid. Returns whether any is infinite or NaN: the largest
// magnitude among them, as bits, then reaches the exponent bits.
inline bool saveDetectors(const DetectorGrid& g, const DynamicsBands& bands) {
    uint32_t largest = 0;
    for (int b = 0; b < kNumBands; ++b) {
        const int lane = g.laneOf[b];
        if (lane < 0) continue;
        const float z1 = g.z1[lane], z2 = g.z2[lane], env = g.env[lane];
        largest =
            std::max({largest, bitsOf(z1) & kMagnitudeBits, bitsOf(z2) & kMagnitudeBits, bitsOf(env) & kMagnitudeBits});
        bands.detState[b][0] = z1;
        bands.detState[b][1] = z2;
        bands.envelope[b] = env;
    }
    return largest >= kExponentBits;
}

}  // namespace orvane::lanes
