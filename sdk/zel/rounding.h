// The one rounding of a value to an int, for choice indices, whole-number parameters and settings read
// from plain values.
#pragma once

#include <cmath>

namespace zel {

// Nearest integer, halves away from zero, saturated to the int range (NaN gives 0).
inline int roundToInt(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

}  // namespace zel
