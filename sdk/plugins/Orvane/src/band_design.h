// Band filters: one band's settings for a block, the biquad designs for every shape and slope, the rule
// that decides when a band is redesigned or restarted from silence, and the section runner.
// Designs are computed in double and stored in float; the per-sample work is single precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

#include <zel/maths.h>

#include "layout.h"

namespace orvane {

// One band's settings for one host block, in plain units and unclamped.
struct BandSettings {
    bool on = false;
    int32_t shape = 0;
    double freq = 0.0;       // Hz
    double gain = 0.0;       // dB
    double q = 0.0;          // quality factor
    int32_t slope = 0;       // dB per octave: 12, 24 or 48
    double dynRange = 0.0;   // dB
    double threshold = 0.0;  // dB
    double attack = 0.0;     // ms
    double release = 0.0;    // ms
    int32_t stereo = 0;      // placement index
    bool autoThr = false;
};

// One second-order section, normalised to a0 = 1:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoeffs {
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

constexpr int kMaxStages = 4;

// Whether a stored section is stable: its poles lie inside the unit circle exactly when its coefficients
// lie inside the stability triangle |a2| < 1, |a1| < 1 + a2. The sums are exact in double near the edge.
inline bool isStable(const BiquadCoeffs& c) {
    const double a1 = c.a1, a2 = c.a2;
    return a2 < 1.0 && a2 > -1.0 && 1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0;
}

// The largest float below 1, the highest a2 (squared radius of a complex pole pair) a section may keep.
constexpr float kLargestBelowOne = 0x1.fffffep-1f;

// Rounding a design to float moves a1 and a2 by up to half a float step each. A pole within a few steps of
// z = 1 (a low-frequency shelf at a high sample rate and a large gain) can land on or outside the unit
// circle. Such a section is moved the least that brings it back inside: a2 is raised to the first float
// above |a1| - 1 (a2 has the finest steps); only where that would reach 1 is |a1| pulled in instead.
// A section that rounds stable is returned as it is.
inline BiquadCoeffs keptStable(BiquadCoeffs c) {
    if (isStable(c)) return c;
    c.a2 = std::clamp(c.a2, -kLargestBelowOne, kLargestBelowOne);
    const float raised = std::nextafter(std::fabs(c.a1) - 1.0f, 1.0f);
    if (raised < 1.0f && raised > c.a2) c.a2 = raised;
    if (!isStable(c)) c.a1 = std::copysign(std::nextafter(float(1.0 + double(c.a2)), 0.0f), c.a1);
    return c;
}

// Magnitude of one section at the normalised angular frequency w (radians per sample).
inline double sectionMagnitude(const BiquadCoeffs& c, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
    const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
    return std::abs(num) / std::abs(den);
}

// The sections of one band as designed, with the response they give.
struct BandDesign {
    int32_t stageCount = 0;
    BiquadCoeffs sections[kMaxStages]{};
    double sampleRate = 44100.0;

    // Magnitude of the cascade (of the stored single-precision coefficients) at hz.
    double magnitudeAt(double hz) const {
        const double w = kTwoPi * hz / sampleRate;
        double m = 1.0;
        for (int i = 0; i < stageCount; ++i) m *= sectionMagnitude(sections[i], w);
        return m;
    }
    double magnitudeDbAt(double hz) const { return 20.0 * std::log10(magnitudeAt(hz)); }
};

namespace design {

// Every clamp: below lo gives lo, above hi gives hi.
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A section before normalisation.
struct Section {
    double b0, b1, b2, a0, a1, a2;
    // Divided by a0 and rounded to single precision.
    BiquadCoeffs rounded() const {
        return {float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
    }
    // The section as it is stored: rounded, and kept stable.
    BiquadCoeffs normalised() const { return keptStable(rounded()); }
};

// Cookbook peaking filter.
inline Section peaking(double A, double c, double alpha) {
    return {1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A};
}

inline Section notch(double c, double alpha) { return {1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha}; }

// Cookbook band-pass with a constant 0 dB peak.
inline Section bandPass(double c, double alpha) { return {alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha}; }

// Cookbook shelves, beta = 2 sqrt(A) alpha.
inline Section lowShelf(double A, double c, double beta) {
    return {A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
            A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta,
            -2.0 * ((A - 1.0) + (A + 1.0) * c),     (A + 1.0) + (A - 1.0) * c - beta};
}

inline Section highShelf(double A, double c, double beta) {
    return {A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
            A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta,
            2.0 * ((A - 1.0) - (A + 1.0) * c),      (A + 1.0) - (A - 1.0) * c - beta};
}

// Cookbook high-pass and low-pass sections; a cascade differs only in alpha.
inline Section highPass(double c, double alpha) {
    return {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

inline Section lowPass(double c, double alpha) {
    return {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

// Twice the section Qs of 4th- and 8th-order Butterworth filters, in running order. The last section's
// Q is the Butterworth value scaled by Qc / kButterworthQ, so the band's Q sets the corner resonance.
constexpr double kButterworth4[2] = {1.0823922, 1.30656296};
constexpr double kButterworth8[4] = {1.01959116, 1.20268978, 1.79995244, 2.56291545};
constexpr double kButterworthQ = 0.7071;

// Alpha of each cut section for the slope; returns the section count.
inline int cutAlphas(int32_t slope, double s, double Qc, double (&alpha)[kMaxStages]) {
    if (slope < 24) {
        alpha[0] = s / (2.0 * Qc);
        return 1;
    }
    if (slope < 48) {
        alpha[0] = s / kButterworth4[0];
        alpha[1] = s / (Qc * kButterworth4[1] / kButterworthQ * 2.0);
        return 2;
    }
    alpha[0] = s / kButterworth8[0];
    alpha[1] = s / kButterworth8[1];
    alpha[2] = s / kButterworth8[2];
    alpha[3] = s / (Qc * kButterworth8[3] / kButterworthQ * 2.0);
    return 4;
}

// The frequency a band is designed at: inside the parameter range and held below the Nyquist frequency.
inline double designFrequency(double freq, double fs) {
    const double f = clamp(freq, kFreqMinHz, kFreqMaxHz);
    return std::fmin(f, kMaxDesignShareOfRate * fs);
}

// The angle of the design frequency f, in radians per sample.
template <class D>
D angleOf(D f, D fs) {
    return kTwoPi * f / fs;
}

}  // namespace design

// The terms of a band's design that cost elementary functions or divisions, cached between the band's
// designs: the sine and cosine of its angle (which follow the design frequency and the rate) and the powers
// of ten of its gain (which follow the gain and the dynamic gain). Each is worked out again only when its
// arguments moved, bit for bit, so a design from cached terms is double for double a design from fresh ones.
class DesignTerms {
public:
    enum Power { kGainPower, kTiltLowPower, kTiltHighPower, kPowers };

    // sin and cos of the angle of the design frequency f at the rate fs.
    const zel::maths::SineCosine& sinCos(double f, double fs) {
        if (!cachesAngleOf(f, fs)) cacheAngle(f, fs, zel::maths::sinCos(design::angleOf(f, fs)));
        return sineCosine_;
    }
    bool cachesAngleOf(double f, double fs) const {
        return angleCached_ && zel::maths::sameBits(f, frequency_) && zel::maths::sameBits(fs, rate_);
    }
    // Caches sc, which must be exactly zel::maths::sinCos(design::angleOf(f, fs)).
    void cacheAngle(double f, double fs, const zel::maths::SineCosine& sc) {
        frequency_ = f;
        rate_ = fs;
        sineCosine_ = sc;
        angleCached_ = true;
    }

    // 10^exponent, cached as the power of its kind.
    double exp10(Power kind, double exponent) {
        CachedPower& k = powers_[kind];
        if (!k.valid || !zel::maths::sameBits(exponent, k.exponent)) k = {exponent, zel::maths::exp10(exponent), true};
        return k.power;
    }

private:
    struct CachedPower {
        double exponent = 0.0, power = 1.0;
        bool valid = false;
    };

    double frequency_ = 0.0, rate_ = 0.0;
    zel::maths::SineCosine sineCosine_{0.0, 1.0};
    bool angleCached_ = false;
    CachedPower powers_[kPowers];
};

namespace design {

// The sections of one band with gain G = settings.gain + dynDb at the sample rate fs, in double and in
// running order, from the band's cached design terms; returns the section count.
inline int bandSections(const BandSettings& settings, double dynDb, double fs, DesignTerms& terms,
                        Section (&out)[kMaxStages]) {
    const zel::maths::SineCosine& angle = terms.sinCos(designFrequency(settings.freq, fs), fs);
    const double s = angle.sin;
    const double c = angle.cos;
    const double Qc = clamp(settings.q, kQMin, kQMax);
    const double Qs = clamp(Qc, kShelfQMin, kShelfQMax);
    const double G = settings.gain + dynDb;
    auto gainPower = [&terms, G] { return terms.exp10(DesignTerms::kGainPower, G / 40.0); };

    switch (settings.shape) {
    case kBell: out[0] = peaking(gainPower(), c, s / (2.0 * Qc)); return 1;
    case kNotch: out[0] = notch(c, s / (2.0 * Qc)); return 1;
    case kBandPass: out[0] = bandPass(c, s / (2.0 * Qc)); return 1;
    case kLowShelf: {
        const double A = gainPower();
        out[0] = lowShelf(A, c, 2.0 * std::sqrt(A) * (s / (2.0 * Qs)));
        return 1;
    }
    case kHighShelf: {
        const double A = gainPower();
        out[0] = highShelf(A, c, 2.0 * std::sqrt(A) * (s / (2.0 * Qs)));
        return 1;
    }
    case kTilt: {
        // A low shelf of -G/2 and a high shelf of +G/2, both at Q 0.5 (alpha = s).
        const double A1 = terms.exp10(DesignTerms::kTiltLowPower, (G * -0.5) / 40.0);
        const double A2 = terms.exp10(DesignTerms::kTiltHighPower, (G * 0.5) / 40.0);
        out[0] = lowShelf(A1, c, 2.0 * std::sqrt(A1) * s);
        out[1] = highShelf(A2, c, 2.0 * std::sqrt(A2) * s);
        return 2;
    }
    case kLowCut:
    case kHighCut: {
        double alpha[kMaxStages];
        const int count = cutAlphas(settings.slope, s, Qc, alpha);
        for (int i = 0; i < count; ++i)
            out[i] = settings.shape == kLowCut ? highPass(c, alpha[i]) : lowPass(c, alpha[i]);
        return count;
    }
    default: out[0] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}; return 1;
    }
}

// The same sections from fresh terms.
inline int bandSections(const BandSettings& settings, double dynDb, double fs, Section (&out)[kMaxStages]) {
    DesignTerms fresh;
    return bandSections(settings, dynDb, fs, fresh, out);
}

}  // namespace design

// The sine and cosine of every designing band whose angle moved, worked out side by side and cached in the
// band's terms, where its design finds them: eight bands cost a fraction of eight single designs.
inline void cacheDesignAngles(DesignTerms (&terms)[kNumBands], const BandSettings (&settings)[kNumBands],
                              const bool (&designing)[kNumBands], double fs) {
    using L = zel::maths::Lanes<kNumBands>;
    L frequencies{}, rates{};
    int bands[kNumBands];
    int count = 0;
    for (int b = 0; b < kNumBands; ++b) {
        if (!designing[b] || !settings[b].on) continue;
        const double f = design::designFrequency(settings[b].freq, fs);
        if (terms[b].cachesAngleOf(f, fs)) continue;
        frequencies.v[count] = f;
        bands[count++] = b;
    }
    if (count < 2) return;  // a single band is as quick on its own
    for (double& r : rates.v) r = fs;
    const L angles = design::angleOf(frequencies, rates);
    zel::maths::SineCosine sc[kNumBands];
    zel::maths::sinCos(angles.v, sc, count);
    for (int i = 0; i < count; ++i) terms[bands[i]].cacheAngle(frequencies.v[i], fs, sc[i]);
}

// Sections of several bands gathered as they are designed and stored together: their divisions by a0
// are independent of one another, and side by side they cost a fraction of one after another. Each is
// stored exactly as Section::normalised() gives it.
class SectionBatch {
public:
    void add(const design::Section& s, BiquadCoeffs& destination) {
        raw_[count_] = s;
        destinations_[count_++] = &destination;
    }

    void store() {
        for (int first = 0; first < count_; first += kLanes) storeLanes(first);
        count_ = 0;
    }

private:
    static constexpr int kLanes = 8;
    static constexpr int kCapacity = kNumBands * kMaxStages;
    static_assert(kCapacity % kLanes == 0);
    design::Section raw_[kCapacity];
    BiquadCoeffs* destinations_[kCapacity];
    int count_ = 0;

    void storeLanes(int first) {
        using L = zel::maths::Lanes<kLanes>;
        L b0{}, b1{}, b2{}, a1{}, a2{}, a0{};
        for (int i = 0; i < kLanes; ++i) {
            const design::Section& s = raw_[first + i < count_ ? first + i : first];
            b0.v[i] = s.b0;
            b1.v[i] = s.b1;
            b2.v[i] = s.b2;
            a1.v[i] = s.a1;
            a2.v[i] = s.a2;
            a0.v[i] = s.a0;
        }
        b0 = b0 / a0;
        b1 = b1 / a0;
        b2 = b2 / a0;
        a1 = a1 / a0;
        a2 = a2 / a0;
        for (int i = 0; i < kLanes && first + i < count_; ++i)
            *destinations_[first + i] =
                keptStable({float(b0.v[i]), float(b1.v[i]), float(b2.v[i]), float(a1.v[i]), float(a2.v[i])});
    }
};

// The stored sections of the design of one band with gain G = settings.gain + dynDb at the sample rate fs,
// from the band's cached design terms, in out and zero past the section count; returns the count. With a
// batch the sections wait in it, which stores them; without, they are stored at once.
inline int32_t designSections(const BandSettings& settings, double dynDb, double fs, DesignTerms& terms,
                              BiquadCoeffs (&out)[kMaxStages], SectionBatch* batch = nullptr) {
    design::Section sections[kMaxStages];
    const int count = design::bandSections(settings, dynDb, fs, terms, sections);
    for (int i = 0; i < kMaxStages; ++i) {
        if (i >= count)
            out[i] = BiquadCoeffs{};
        else if (batch)
            batch->add(sections[i], out[i]);
        else
            out[i] = sections[i].normalised();
    }
    return count;
}

// The same design as a BandDesign, every section stored stable.
inline BandDesign designBand(const BandSettings& settings, double dynDb, double fs, DesignTerms& terms) {
    BandDesign d;
    d.sampleRate = fs;
    d.stageCount = designSections(settings, dynDb, fs, terms, d.sections);
    return d;
}

// The same design from fresh terms.
inline BandDesign designBand(const BandSettings& settings, double dynDb, double fs) {
    DesignTerms fresh;
    return designBand(settings, dynDb, fs, fresh);
}

// Runs n samples lying two floats apart through one section in place (transposed direct form II).
// Memory that has become infinite or NaN is cleared after the pass; written samples keep their values.
inline void runBiquad(const BiquadCoeffs& c, float& s1, float& s2, float* samples, int n) {
    float z1 = s1, z2 = s2;
    for (int k = 0; k < n; ++k) {
        const float x = samples[2 * k];
        const float y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        samples[2 * k] = y;
    }
    if (!std::isfinite(z1) || !std::isfinite(z2)) z1 = z2 = 0.0f;
    s1 = z1;
    s2 = z2;
}

// One band's filter data as the pipeline keeps it: its settings, its design and the memory of its sections.
struct BandFilterRef {
    BandSettings& cached;
    bool& coeffValid;
    int32_t& stageCount;
    BiquadCoeffs (&coeffs)[kMaxStages];
    float (&filterState)[kMaxStages][4];  // per section: left s1, left s2, right s1, right s2
    float& appliedDynDb;
    DesignTerms* terms = nullptr;   // the band's cached design terms; none: every design from fresh terms
    SectionBatch* batch = nullptr;  // where the design's sections wait to be stored; none: stored at once
};

inline void clearFilterState(float (&state)[kMaxStages][4]) {
    for (auto& section : state)
        for (float& v : section) v = 0.0f;
}

// The band update of one sub-block: a change of shape, slope or placement, or a band switched on, starts
// from silence; a change of frequency, gain, Q or dynamic gain (by 0.05 dB or more) replaces the
// coefficients under the running memory. Returns whether the band was designed (with a batch, the new
// sections are in place once the batch is stored).
inline bool updateBandFilter(BandFilterRef band, const BandSettings& settings, float dynDb, double fs) {
    if (!settings.on) {
        if (band.stageCount != 0) clearFilterState(band.filterState);
        band.stageCount = 0;
        band.cached = settings;
        band.coeffValid = true;
        return false;
    }
    const BandSettings& cached = band.cached;
    const bool restart = !band.coeffValid || !cached.on || settings.shape != cached.shape ||
                         settings.slope != cached.slope || settings.stereo != cached.stereo;
    const bool unchanged = band.coeffValid && cached.on && settings.shape == cached.shape &&
                           settings.freq == cached.freq && settings.gain == cached.gain && settings.q == cached.q &&
                           settings.slope == cached.slope && settings.stereo == cached.stereo &&
                           std::fabs(band.appliedDynDb - dynDb) < kRedesignStepDb;
    if (unchanged) return false;

    if (restart) clearFilterState(band.filterState);
    band.cached = settings;
    band.coeffValid = true;
    band.appliedDynDb = dynDb;
    if (band.terms) {
        band.stageCount = designSections(settings, double(dynDb), fs, *band.terms, band.coeffs, band.batch);
    } else {
        DesignTerms fresh;
        band.stageCount = designSections(settings, double(dynDb), fs, fresh, band.coeffs, band.batch);
    }
    return true;
}

}  // namespace orvane
