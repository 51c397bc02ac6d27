// Dynamic band gain: a band-pass detector at the band's frequency, a peak envelope with the band's attack
// and release, and a gain in dB that moves towards its range as the level rises above the threshold.
#pragma once

#include <cmath>
#include <cstdint>

#include "band_design.h"
#include "layout.h"
#include "mid_side.h"

namespace orvane {

// Bell, shelves and tilt can follow the level; the other shapes have no gain to move.
inline bool isDynamic(const BandSettings& s) {
    return s.on && s.dynRange != 0.0 &&
           (s.shape == kBell || s.shape == kLowShelf || s.shape == kHighShelf || s.shape == kTilt);
}

// The detector sits at the band's frequency, limited to its own range and, so that it stays a real
// band-pass at low sample rates, to the same ceiling as the band filters.
inline double detectorFrequency(double freq, double fs) {
    const double fd = freq < kDetectorMinHz ? kDetectorMinHz : std::fmin(freq, kDetectorMaxHz);
    return std::fmin(fd, kMaxDesignShareOfRate * fs);
}

inline double detectorQ(double q) { return q < kDetectorQMin ? kDetectorQMin : std::fmin(q, kDetectorQMax); }

// Constant-peak band-pass section of the detector.
inline BiquadCoeffs designDetector(double freq, double q, double fs) {
    const double w = kTwoPi * detectorFrequency(freq, fs) / fs;
    const double alpha = zel::maths::sin(w) / (2.0 * detectorQ(q));
    return design::bandPass(zel::maths::cos(w), alpha).normalised();
}

// Per-sample smoothing factor of a time constant given in ms: expf(-1 / samples).
inline float timeCoefficient(double ms, double lo, double hi, double fs) {
    const float samples = float(design::clamp(ms, lo, hi) * fs / 1000.0);
    return zel::maths::expf(-1.0f / samples);
}

// The envelope's smoothing factors for the band's attack and release, each held to its parameter range.
inline float attackCoefficient(double ms, double fs) { return timeCoefficient(ms, kAttackMinMs, kAttackMaxMs, fs); }
inline float releaseCoefficient(double ms, double fs) { return timeCoefficient(ms, kReleaseMinMs, kReleaseMaxMs, fs); }

// One band's dynamics data as the pipeline keeps it (each in its own per-band array).
struct DynamicsRef {
    BiquadCoeffs& detCoeffs;
    float (&detState)[2];
    double& detFreq;
    double& detQ;
    float& envelope;
    float& dynGainDb;
    float& autoLevelDb;
    bool& autoPrimed;
};

// The dynamics data of all eight bands as the pipeline keeps it, one per-band array each.
struct DynamicsBands {
    BiquadCoeffs (&detCoeffs)[kNumBands];
    float (&detState)[kNumBands][2];
    double (&detFreq)[kNumBands];
    double (&detQ)[kNumBands];
    float (&envelope)[kNumBands];
    float (&dynGainDb)[kNumBands];
    float (&autoLevelDb)[kNumBands];
    bool (&autoPrimed)[kNumBands];

    DynamicsRef band(int b) const {
        return {detCoeffs[b], detState[b],  detFreq[b],     detQ[b],
                envelope[b],  dynGainDb[b], autoLevelDb[b], autoPrimed[b]};
    }
};

// The one entry to the detector design: redesigns the band's detector when its frequency or Q moved.
inline void followDetectorDesign(DynamicsRef band, const BandSettings& s, double fs) {
    if (s.freq == band.detFreq && s.q == band.detQ) return;
    band.detCoeffs = designDetector(s.freq, s.q, fs);
    band.detFreq = s.freq;
    band.detQ = s.q;
}

// Detector input of one frame for the band's placement.
inline float detectorInput(int32_t stereo, float L, float R) {
    switch (stereo) {
    case kRight: return R;
    case kLeft: return L;
    case kSide: return sideOf(L, R);
    default: return midOf(L, R);
    }
}

// Measures the band over one interleaved sub-block of n frames and moves its dynamic gain 70 % of the way
// to the target. aAuto is the sub-block's step of the 2 s running average used by the automatic threshold.
inline void updateDynamics(DynamicsRef band, const BandSettings& s, const float* interleaved, int n, double fs,
                           float aAuto) {
    if (!isDynamic(s)) {
        band.dynGainDb = 0.0f;
        return;
    }
    followDetectorDesign(band, s, fs);
    const float kA = attackCoefficient(s.attack, fs);
    const float kR = releaseCoefficient(s.release, fs);

    const BiquadCoeffs& c = band.detCoeffs;
    float z1 = band.detState[0], z2 = band.detState[1];
    float env = band.envelope;
    for (int k = 0; k < n; ++k) {
        const float x = detectorInput(s.stereo, interleaved[2 * k], interleaved[2 * k + 1]);
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        const float e = std::fabs(y);
        if (env < e)
            env = env + (1.0f - kA) * (e - env);
        else
            env = kR * env;
    }
    // A NaN input leaves the envelope finite (it never compares greater) but the memory NaN for good,
    // so the memory is checked too.
    if (!std::isfinite(env) || !std::isfinite(z1) || !std::isfinite(z2)) env = z1 = z2 = 0.0f;
    band.detState[0] = z1;
    band.detState[1] = z2;
    band.envelope = env;

    const double levelDb = 20.0 * zel::maths::log10(double(env) + kLevelFloor);
    double thr = s.threshold;
    if (s.autoThr) {
        if (levelDb > kAutoLevelFloorDb) {
            if (band.autoPrimed) {
                band.autoLevelDb = band.autoLevelDb + (float(levelDb) - band.autoLevelDb) * aAuto;
            } else {
                band.autoLevelDb = float(levelDb);
                band.autoPrimed = true;
            }
        }
        thr = s.threshold + double(band.autoLevelDb);
    }
    const float target = float(s.dynRange * design::clamp((levelDb - thr) / kDynamicKneeDb, 0.0, 1.0));
    band.dynGainDb = band.dynGainDb + kDynamicStep * (target - band.dynGainDb);
}

// Step of the automatic threshold's running average for a sub-block of n frames (2 s time constant).
inline float autoLevelCoefficient(int n, double fs) {
    return 1.0f - zel::maths::expf(-float(n) / float(kAutoLevelSeconds * fs));
}

}  // namespace orvane
