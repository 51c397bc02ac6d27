// A plain model of the equaliser's whole signal path: straightforward loops in the order the processing
// is defined, with its own state, its own update rule, detector and section runner. Only the band designs
// and the elementary functions (zel/maths.h, the same on every platform) and the layout (parameter fields,
// limits and constants) are shared with the plug-in. A faster plug-in path is held to this model bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <zel/maths.h>

#include "band_design.h"
#include "layout.h"

namespace reference {

using namespace orvane;  // the layout's names: fields, placements, limits

// Audio passes through eight bands of cascaded second-order sections and a ramped output gain, cut
// into sub-blocks. prepare sets the rate and the sub-block length and ends in reset; process then
// takes one parameter snapshot per call. In each sub-block, dynamics first measures the unfiltered
// input for the bands and leaves a gain offset in gainDb, update turns settings and offset into
// coefficients, and run filters the channels in place. The Band records carry filter memory,
// envelope and cached design from one sub-block to the next, so splitting the same audio
// differently can change the result.
constexpr int kBands = kNumBands;

// One band's settings; the same record the plug-in fills, from the same plain values.
using Settings = orvane::BandSettings;

// Plain values of the 97 parameters -> the eight band settings and the output gain in dB.
struct Snapshot {
    Settings bands[kBands];
    float outputDb = 0.0f;
};

inline Snapshot snapshotOf(const float* plain) {
    Snapshot s;
    s.outputDb = plain[kOutputParam];
    for (int b = 0; b < kBands; ++b) {
        const float* p = plain + paramIndex(b, kFieldOn);
        Settings& t = s.bands[b];
        t.on = p[kFieldOn] >= 0.5f;
        t.shape = static_cast<int32_t>(std::lround(p[kFieldShape]));
        t.freq = p[kFieldFreq];
        t.gain = p[kFieldGain];
        t.q = p[kFieldQ];
        // The slope choice is a power-of-two step: index 0 gives 12, 1 gives 24 and 2 gives 48.
        t.slope = 12 << static_cast<int>(std::lround(p[kFieldSlope]));
        t.dynRange = p[kFieldDynRange];
        t.threshold = p[kFieldThreshold];
        t.attack = p[kFieldAttack];
        t.release = p[kFieldRelease];
        t.stereo = static_cast<int32_t>(std::lround(p[kFieldStereo]));
        t.autoThr = p[kFieldAutoThr] >= 0.5f;
    }
    return s;
}

// Coefficients are already divided by a0, which is why it has no field. A default section is all
// zeros and would output silence, so stages must count only sections that have been filled.
struct Section {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct Band {
    // The settings as of the last design or switch-off; update compares against them, and they
    // mean nothing while valid is false.
    Settings cached{};
    bool valid = false;
    int stages = 0;
    Section sections[4];
    float memory[4][4] = {};  // section, then left s1, left s2, right s1, right s2
    float applied = kNeverAppliedDb;
    // detector
    Section det;
    float detMemory[2] = {};
    // A negative frequency marks the detector as not designed, because it will not equal a real
    // band frequency.
    double detFreq = -1, detQ = -1;
    float envelope = 0, gainDb = 0, autoLevel = kAutoLevelStartDb;
    // False until autoLevel has taken its first measured level; from then on the level is
    // averaged.
    bool primed = false;
};

class ReferenceEq {
public:
    double rate = kDefaultRate;
    // Has to stay at least 1, since process advances its offset by this amount.
    int frames = kDefaultBlockFrames;  // per sub-block
    Band bands[kBands];
    float outGain = 1.0f;

    void prepare(double sampleRate, int maxBlockSize, float outputDb) {
        rate = sampleRate > 0 ? sampleRate : kDefaultRate;
        // An announced size beyond the cap still runs in sub-blocks of the cap.
        frames = maxBlockSize >= 1 ? std::min(maxBlockSize, int(kMaxSubBlockFrames)) : kDefaultBlockFrames;
        reset(outputDb);
    }

    // Drops filter memories, envelopes and cached designs. The detector coefficients survive, but
    // detFreq returns to -1, so they are computed again before their next use. The output gain
    // jumps straight to its value, so the first block after a reset does not ramp up from 1.0.
    void reset(float outputDb) {
        for (Band& b : bands) {
            const Section keepDet = b.det;
            b = Band{};
            b.det = keepDet;
        }
        outGain = zel::maths::exp10f(outputDb / 20.0f);
    }

    // One host block. Inputs and outputs may be null, and may be the same memory.
    void process(const float* in0, const float* in1, float* out0, float* out1, int count, double contextRate,
                 const float* plain) {
        // A new rate makes the designs stale, not the measured levels: envelope, autoLevel and
        // gainDb carry on. Clearing valid also makes update wipe the filter memory.
        if (contextRate > 0 && contextRate != rate) {
            rate = contextRate;
            for (Band& b : bands) {
                b.valid = false;
                b.detFreq = -1;
            }
        }
        const Snapshot snap = snapshotOf(plain);
        const float target = zel::maths::exp10f(snap.outputDb / 20.0f);
        // An empty block has still taken over a changed rate by now, but leaves the gain ramp
        // where it was.
        if (count <= 0) return;
        std::vector<float> left, right;
        // With frames at 32, a count of 100 runs as 32, 32, 32 and 4.
        for (int offset = 0; offset < count; offset += frames) {
            const int n = std::min(frames, count - offset);
            // Working on copies lets the outputs overlay the inputs, and a null input stays
            // silent.
            left.assign(size_t(n), 0.0f);
            right.assign(size_t(n), 0.0f);
            for (int k = 0; k < n; ++k) {
                if (in0) left[size_t(k)] = in0[offset + k];
                if (in1) right[size_t(k)] = in1[offset + k];
            }
            // The averaging weight grows with the sub-block length, so a short last piece moves
            // the automatic level less and the time constant stays the same in seconds.
            const float aAuto = 1.0f - zel::maths::expf(-float(n) / float(kAutoLevelSeconds * rate));
            // All detectors must run before any filtering: they listen to the input of the
            // sub-block, not to the output of earlier bands.
            for (int b = 0; b < kBands; ++b) dynamics(bands[b], snap.bands[b], left, right, aAuto);
            for (int b = 0; b < kBands; ++b) update(bands[b], snap.bands[b]);

            // Left, right and stereo bands run first, mid and side bands in a second pass. With
            // band 0 on mid and band 1 on stereo, band 1 therefore filters first.
            bool needMidSide = false;
            for (int b = 0; b < kBands; ++b) {
                const int placement = snap.bands[b].stereo;
                if (bands[b].stages == 0) continue;
                if (placement == kMid || placement == kSide)
                    needMidSide = true;
                else if (placement == kLeft)
                    run(bands[b], 0, left);
                else if (placement == kRight)
                    run(bands[b], 2, right);
                else {
                    run(bands[b], 0, left);
                    run(bands[b], 2, right);
                }
            }
            // The conversion is skipped when no active band needs it, because the round trip may
            // alter the last bits. For L = 1 and R = 0.5 it gives M = 0.75 and S = 0.25, and back
            // again 1 and 0.5.
            if (needMidSide) {
                for (int k = 0; k < n; ++k) {
                    const float L = left[size_t(k)], R = right[size_t(k)];
                    left[size_t(k)] = (L + R) * 0.5f;
                    right[size_t(k)] = (L - R) * 0.5f;
                }
                for (int b = 0; b < kBands; ++b) {
                    if (bands[b].stages == 0) continue;
                    if (snap.bands[b].stereo == kMid) run(bands[b], 0, left);
                    if (snap.bands[b].stereo == kSide) run(bands[b], 2, right);
                }
                for (int k = 0; k < n; ++k) {
                    const float M = left[size_t(k)], S = right[size_t(k)];
                    left[size_t(k)] = M + S;
                    right[size_t(k)] = M - S;
                }
            }
            // The ramp spans one sub-block and reaches the target only at the start of the next.
            // From 1 to 0.5 over 4 samples the factors are 1, 0.875, 0.75 and 0.625; storing the
            // target itself then discards the rounding of the summed steps.
            float g = outGain;
            const float step = (target - g) / float(n);
            for (int k = 0; k < n; ++k) {
                out0[offset + k] = g * left[size_t(k)];
                // If both outputs are the same buffer, it keeps the left channel.
                if (out1 != out0) out1[offset + k] = g * right[size_t(k)];
                g = g + step;
            }
            outGain = target;
        }
    }

private:
    // Infinity minus infinity and any arithmetic on NaN give NaN, which compares unequal to zero.
    static bool finite(float v) { return v - v == 0.0f; }

    static void clearMemory(Band& band) {
        for (auto& m : band.memory) m[0] = m[1] = m[2] = m[3] = 0.0f;
    }

    // Redesigns a band only when its settings or its dynamic gain have moved. Threshold, attack
    // and the other detector settings are not compared, since they reach the filter only through
    // gainDb.
    void update(Band& band, const Settings& s) {
        const float dynDb = band.gainDb;
        if (!s.on) {
            if (band.stages != 0) clearMemory(band);
            band.stages = 0;
            band.cached = s;
            band.valid = true;
            return;
        }
        const Settings& c = band.cached;
        // Changes of frequency, gain or Q keep the memory so that the sound continues through a
        // sweep; a new shape, slope or placement starts from silence.
        const bool clear = !band.valid || !c.on || s.shape != c.shape || s.slope != c.slope || s.stereo != c.stereo;
        if (band.valid && c.on && s.shape == c.shape && s.freq == c.freq && s.gain == c.gain && s.q == c.q &&
            s.slope == c.slope && s.stereo == c.stereo) {
            // Measured against the gain last designed for, not the previous sub-block's, so a slow
            // drift adds up until it triggers a redesign.
            float diff = band.applied - dynDb;
            if (diff < 0) diff = -diff;
            if (diff < kRedesignStepDb) return;
        }
        if (clear) clearMemory(band);
        band.cached = s;
        band.valid = true;
        band.applied = dynDb;
        const orvane::BandDesign d = orvane::designBand(s, double(dynDb), rate);
        band.stages = d.stageCount;
        for (int i = 0; i < d.stageCount; ++i) {
            band.sections[i].b0 = d.sections[i].b0;
            band.sections[i].b1 = d.sections[i].b1;
            band.sections[i].b2 = d.sections[i].b2;
            band.sections[i].a1 = d.sections[i].a1;
            band.sections[i].a2 = d.sections[i].a2;
        }
    }

    // Runs the band's sections over one channel; pair 0 is the left memory, 2 the right.
    static void run(Band& band, int pair, std::vector<float>& x) {
        for (int i = 0; i < band.stages; ++i) {
            const Section& c = band.sections[i];
            float& s1 = band.memory[i][pair];
            float& s2 = band.memory[i][pair + 1];
            for (float& sample : x) {
                const float in = sample;
                const float y = c.b0 * in + s1;
                // s1 needs the old s2, so this line must come before the update of s2.
                s1 = c.b1 * in - c.a1 * y + s2;
                s2 = c.b2 * in - c.a2 * y;
                sample = y;
            }
            if (!finite(s1) || !finite(s2)) {
                s1 = 0.0f;
                s2 = 0.0f;
            }
        }
    }

    void dynamics(Band& band, const Settings& s, const std::vector<float>& left, const std::vector<float>& right,
                  float aAuto) {
        const bool gainShape = s.shape == kBell || s.shape == kLowShelf || s.shape == kHighShelf || s.shape == kTilt;
        const bool dynamic = s.on && s.dynRange != 0.0 && gainShape;
        // The offset drops to zero at once, while envelope, detector memory and automatic level
        // keep their values for when the band becomes dynamic again.
        if (!dynamic) {
            band.gainDb = 0.0f;
            return;
        }
        if (s.freq != band.detFreq || s.q != band.detQ) {
            double fd = s.freq < kDetectorMinHz ? kDetectorMinHz : (s.freq > kDetectorMaxHz ? kDetectorMaxHz : s.freq);
            // Applied after the fixed limits, so at low sample rates this cap wins even over the
            // lower one.
            if (fd > kMaxDesignShareOfRate * rate) fd = kMaxDesignShareOfRate * rate;
            const double w = kTwoPi * fd / rate;
            const double qd = s.q < kDetectorQMin ? kDetectorQMin : (s.q > kDetectorQMax ? kDetectorQMax : s.q);
            const double alpha = zel::maths::sin(w) / (2.0 * qd);
            // A band-pass with unity gain at its centre, so the envelope reads the level around
            // the band's frequency directly.
            band.det.b0 = float(alpha / (1.0 + alpha));
            band.det.b1 = float(0.0 / (1.0 + alpha));
            band.det.b2 = float(-alpha / (1.0 + alpha));
            band.det.a1 = float(-2.0 * zel::maths::cos(w) / (1.0 + alpha));
            band.det.a2 = float((1.0 - alpha) / (1.0 + alpha));
            band.detFreq = s.freq;
            band.detQ = s.q;
        }
        const double attack =
            s.attack < kAttackMinMs ? kAttackMinMs : (s.attack > kAttackMaxMs ? kAttackMaxMs : s.attack);
        const double release =
            s.release < kReleaseMinMs ? kReleaseMinMs : (s.release > kReleaseMaxMs ? kReleaseMaxMs : s.release);
        // Milliseconds become samples: 10 ms at 48000 Hz is 480 samples, giving a per-sample
        // factor of exp(-1/480).
        const float kA = zel::maths::expf(-1.0f / float(attack * rate / 1000.0));
        const float kR = zel::maths::expf(-1.0f / float(release * rate / 1000.0));
        for (size_t k = 0; k < left.size(); ++k) {
            const float L = left[k], R = right[k];
            float x;
            // The detector hears the channel the band works on; stereo bands share the mid signal.
            if (s.stereo == kRight)
                x = R;
            else if (s.stereo == kLeft)
                x = L;
            else if (s.stereo == kSide)
                x = (L - R) * 0.5f;
            else
                x = (L + R) * 0.5f;
            const Section& c = band.det;
            const float y = c.b0 * x + band.detMemory[0];
            band.detMemory[0] = c.b1 * x - c.a1 * y + band.detMemory[1];
            band.detMemory[1] = c.b2 * x - c.a2 * y;
            const float e = std::fabs(y);
            // A rise moves towards the rectified sample; otherwise the envelope decays by a fixed
            // factor, whatever the sample's size.
            if (band.envelope < e)
                band.envelope = band.envelope + (1.0f - kA) * (e - band.envelope);
            else
                band.envelope = kR * band.envelope;
        }
        if (!finite(band.envelope) || !finite(band.detMemory[0]) || !finite(band.detMemory[1])) {
            band.envelope = 0.0f;
            band.detMemory[0] = 0.0f;
            band.detMemory[1] = 0.0f;
        }
        // The small floor keeps the logarithm finite when the envelope is zero.
        const double levelDb = 20.0 * zel::maths::log10(double(band.envelope) + kLevelFloor);
        double thr = s.threshold;
        if (s.autoThr) {
            // Levels at or below the floor are ignored, so pauses do not drag the average down.
            // The first level above it is taken whole instead of creeping up from the start value.
            if (levelDb > kAutoLevelFloorDb) {
                if (band.primed) {
                    band.autoLevel = band.autoLevel + (float(levelDb) - band.autoLevel) * aAuto;
                } else {
                    band.autoLevel = float(levelDb);
                    band.primed = true;
                }
            }
            // The threshold now acts as an offset: an average of -20 dB and a setting of 3 put it
            // at -17 dB.
            thr = s.threshold + double(band.autoLevel);
        }
        // Runs from 0 at the threshold to 1 a full knee above it. Halfway up the knee, a range of
        // -6 dB yields a target of -3 dB.
        double over = (levelDb - thr) / kDynamicKneeDb;
        if (over < 0.0) over = 0.0;
        if (over > 1.0) over = 1.0;
        const float target = float(s.dynRange * over);
        // Moves a fixed fraction of the way once per sub-block, so the speed in seconds depends on
        // the sub-block length.
        band.gainDb = band.gainDb + kDynamicStep * (target - band.gainDb);
    }
};

}  // namespace reference
