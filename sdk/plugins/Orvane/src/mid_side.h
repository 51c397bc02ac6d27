// The one mid/side conversion of the equaliser: mid (L + R) / 2 and side (L - R) / 2, and back to
// left M + S and right M - S, in single precision.
#pragma once

namespace orvane {

inline float midOf(float L, float R) { return (L + R) * 0.5f; }
inline float sideOf(float L, float R) { return (L - R) * 0.5f; }

// Interleaved frames of left and right become frames of mid and side, in place.
inline void toMidSide(float* x, int n) {
    for (int k = 0; k < n; ++k) {
        const float L = x[2 * k], R = x[2 * k + 1];
        x[2 * k] = midOf(L, R);
        x[2 * k + 1] = sideOf(L, R);
    }
}

// Interleaved frames of mid and side become frames of left and right, in place.
inline void fromMidSide(float* x, int n) {
    for (int k = 0; k < n; ++k) {
        const float M = x[2 * k], S = x[2 * k + 1];
        x[2 * k] = M + S;
        x[2 * k + 1] = M - S;
    }
}

}  // namespace orvane
