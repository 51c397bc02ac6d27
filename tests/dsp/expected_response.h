// Transfer functions of the band shapes written out in double precision, independently of the plug-in's
// design code, for checking both the designs and the responses measured through the library.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace expected {

using cplx = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

struct Biquad {
    double b0, b1, b2, a0, a1, a2;
    cplx at(double w) const {
        const cplx z1 = std::exp(cplx(0.0, -w));
        return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    }
};

// What a band is: the frequency and Q it is designed at and its cascade of sections.
struct Response {
    std::vector<Biquad> sections;
    double fs = 48000.0;
    double magnitude(double hz) const {
        const double w = kTwoPi * hz / fs;
        cplx h = 1.0;
        for (const Biquad& s : sections) h *= s.at(w);
        return std::abs(h);
    }
    double db(double hz) const { return 20.0 * std::log10(magnitude(hz)); }
};

inline double clampTo(double v, double lo, double hi) { return std::fmax(lo, std::fmin(hi, v)); }

// Shape indices: bell, low shelf, high shelf, low cut, high cut, notch, band pass, tilt.
inline Response band(int shape, double hz, double gainDb, double q, int slope, double fs) {
    const double f = std::fmin(clampTo(hz, 20.0, 20000.0), 0.45 * fs);
    const double w0 = kTwoPi * f / fs;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double Q = clampTo(q, 0.1, 30.0);
    Response r;
    r.fs = fs;
    auto shelf = [&](bool high, double g, double shelfQ) {
        const double A = std::pow(10.0, g / 40.0);
        const double al = sw / (2.0 * shelfQ);
        const double rootA = 2.0 * std::sqrt(A) * al;
        const double sign = high ? -1.0 : 1.0;  // high shelf: c -> -c, b1/a1 flip sign
        return Biquad{A * ((A + 1) - sign * (A - 1) * cw + rootA), sign * 2 * A * ((A - 1) - sign * (A + 1) * cw),
                      A * ((A + 1) - sign * (A - 1) * cw - rootA), (A + 1) + sign * (A - 1) * cw + rootA,
                      sign * -2 * ((A - 1) + sign * (A + 1) * cw), (A + 1) + sign * (A - 1) * cw - rootA};
    };
    switch (shape) {
    case 0: {
        const double A = std::pow(10.0, gainDb / 40.0), al = sw / (2 * Q);
        r.sections.push_back({1 + al * A, -2 * cw, 1 - al * A, 1 + al / A, -2 * cw, 1 - al / A});
        break;
    }
    case 1: r.sections.push_back(shelf(false, gainDb, clampTo(Q, 0.3, 2.0))); break;
    case 2: r.sections.push_back(shelf(true, gainDb, clampTo(Q, 0.3, 2.0))); break;
    case 3:
    case 4: {
        // Section Qs of the Butterworth prototypes; the last one follows the band's Q.
        std::vector<double> qs;
        if (slope < 24)
            qs = {Q};
        else if (slope < 48)
            qs = {0.5411961, 1.30656296 * Q / 0.7071};
        else
            qs = {0.50979558, 0.60134489, 0.89997622, 2.56291545 * Q / 0.7071};
        for (double sq : qs) {
            const double al = sw / (2 * sq);
            if (shape == 3)
                r.sections.push_back({(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + al, -2 * cw, 1 - al});
            else
                r.sections.push_back({(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + al, -2 * cw, 1 - al});
        }
        break;
    }
    case 5: {
        const double al = sw / (2 * Q);
        r.sections.push_back({1, -2 * cw, 1, 1 + al, -2 * cw, 1 - al});
        break;
    }
    case 6: {
        const double al = sw / (2 * Q);
        r.sections.push_back({al, 0, -al, 1 + al, -2 * cw, 1 - al});
        break;
    }
    case 7:
        r.sections.push_back(shelf(false, -gainDb / 2, 0.5));
        r.sections.push_back(shelf(true, gainDb / 2, 0.5));
        break;
    default: r.sections.push_back({1, 0, 0, 1, 0, 0}); break;
    }
    return r;
}

// Digital Butterworth of the given order by the bilinear transform, prewarped at the corner.
inline double butterworthDb(bool highPass, int order, double corner, double hz, double fs) {
    const double ratio = std::tan(std::numbers::pi * hz / fs) / std::tan(std::numbers::pi * corner / fs);
    const double x = highPass ? 1.0 / ratio : ratio;
    return -10.0 * std::log10(1.0 + std::pow(x, 2.0 * order));
}

}  // namespace expected
