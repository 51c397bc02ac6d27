// Dynamic band gain: a band-pass detector at the band's frequency, a peak envelope with the band's attack
// and release, and a gain in dB that moves towards its range as the level rises above the threshold.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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
    const zel::maths::SineCosine sc = zel::maths::sinCos(w);
    const double alpha = sc.sin / (2.0 * detectorQ(q));
    return design::bandPass(sc.cos, alpha).normalised();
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

// The one entry to the detector design: redesigns the band's detector when its frequency or Q moved, and
// returns whether it did.
inline bool followDetectorDesign(DynamicsRef band, const BandSettings& s, double fs) {
    if (s.freq == band.detFreq && s.q == band.detQ) return false;
    band.detCoeffs = designDetector(s.freq, s.q, fs);
    band.detFreq = s.freq;
    band.detQ = s.q;
    return true;
}

// The channel a band's detector listens to. The one rule from placement to channel, for the plain step and
// the fast path's lanes: a stereo band listens to the mid, as a mid band does.
enum DetectorChannel : int32_t { kDetectMid, kDetectSide, kDetectLeft, kDetectRight };

inline DetectorChannel detectorChannelOf(int32_t placement) {
    switch (placement) {
    case kRight: return kDetectRight;
    case kLeft: return kDetectLeft;
    case kSide: return kDetectSide;
    default: return kDetectMid;
    }
}

// Detector input of one frame on the channel.
inline float detectorInput(DetectorChannel channel, float L, float R) {
    switch (channel) {
    case kDetectRight: return R;
    case kDetectLeft: return L;
    case kDetectSide: return sideOf(L, R);
    default: return midOf(L, R);
    }
}

// A NaN input leaves the envelope finite (it never compares greater) but the memory NaN for good, so the
// memory is checked too.
inline void guardDetector(DynamicsRef band) {
    if (!std::isfinite(band.envelope) || !std::isfinite(band.detState[0]) || !std::isfinite(band.detState[1]))
        band.envelope = band.detState[0] = band.detState[1] = 0.0f;
}

// Where a level lies in the knee above the threshold: 0 at or below it, 1 at the knee's top or above.
inline double kneePosition(double levelDb, double thresholdDb) {
    return design::clamp((levelDb - thresholdDb) / kDynamicKneeDb, 0.0, 1.0);
}

inline double envelopeLevelDb(float envelope) { return 20.0 * zel::maths::log10(double(envelope) + kLevelFloor); }

// Moves the dynamic gain its step of the way to the band's range times the knee position.
inline void moveDynamicGain(DynamicsRef band, const BandSettings& s, double knee) {
    const float target = float(s.dynRange * knee);
    band.dynGainDb = band.dynGainDb + kDynamicStep * (target - band.dynGainDb);
}

// The gain step after a measured sub-block: the envelope's level, the threshold (following the running
// average of the level where it is automatic), the knee position and the gain's move.
inline void stepDynamicGain(DynamicsRef band, const BandSettings& s, float aAuto) {
    const double levelDb = envelopeLevelDb(band.envelope);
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
    moveDynamicGain(band, s, kneePosition(levelDb, thr));
}

// The envelopes that lie plainly outside the knee of a fixed threshold, as bounds on envelope + kLevelFloor:
// below `below` the level is under the threshold, above `above` over the knee's top, so the knee position
// is 0 or 1 without a logarithm. The bounds keep a relative margin of kKneeBoundMargin (about 1e-5 dB), far
// beyond the rounding of the level (below 1e-13 dB), so a position known from them is the very one the
// logarithm gives; envelopes between them take the logarithm.
struct KneeBounds {
    static constexpr double kKneeBoundMargin = 1e-6;
    double threshold = std::numeric_limits<double>::quiet_NaN();
    double below = 0.0, above = std::numeric_limits<double>::infinity();

    // The knee position of the envelope at the threshold: 0 or 1 where the bounds tell, otherwise from its
    // level. The bounds follow the threshold.
    double position(float envelope, double thresholdDb) {
        if (!zel::maths::sameBits(thresholdDb, threshold)) follow(thresholdDb);
        const double x = double(envelope) + kLevelFloor;
        if (x < below) return 0.0;
        if (x > above) return 1.0;
        return kneePosition(envelopeLevelDb(envelope), thresholdDb);
    }

private:
    void follow(double thresholdDb) {
        threshold = thresholdDb;
        below = zel::maths::exp10(thresholdDb / 20.0) * (1.0 - kKneeBoundMargin);
        above = zel::maths::exp10((thresholdDb + kDynamicKneeDb) / 20.0) * (1.0 + kKneeBoundMargin);
    }
};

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
    const DetectorChannel channel = detectorChannelOf(s.stereo);
    for (int k = 0; k < n; ++k) {
        const float x = detectorInput(channel, interleaved[2 * k], interleaved[2 * k + 1]);
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        const float e = std::fabs(y);
        if (env < e)
            env = env + (1.0f - kA) * (e - env);
        else
            env = kR * env;
    }
    band.detState[0] = z1;
    band.detState[1] = z2;
    band.envelope = env;
    guardDetector(band);
    stepDynamicGain(band, s, aAuto);
}

// Step of the automatic threshold's running average for a sub-block of n frames (2 s time constant).
inline float autoLevelCoefficient(int n, double fs) {
    return 1.0f - zel::maths::expf(-float(n) / float(kAutoLevelSeconds * fs));
}

// The running average's step cached for the sub-block length and rate it was worked out for: a host's
// sub-blocks mostly keep their length, so most cost no expf.
struct AutoLevelStep {
    int frames = -1;
    double rate = -1.0;
    float step = 0.0f;

    float at(int n, double fs) {
        if (n != frames || fs != rate) {
            frames = n;
            rate = fs;
            step = autoLevelCoefficient(n, fs);
        }
        return step;
    }
};

}  // namespace orvane
