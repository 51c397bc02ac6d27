// Parameter descriptor: identity, kind, plain range and the mapping between normalised and plain values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maths.h"
#include "rounding.h"
#include "text.h"

namespace zel {

// Clamps to [0, 1]. NaN becomes 0, so a NaN from a host can never reach a value cell or the signal path.
inline float clamp01(float n) {
    if (!(n >= 0.0f)) return 0.0f;
    return n > 1.0f ? 1.0f : n;
}

inline double clamp01(double n) {
    if (!(n >= 0.0)) return 0.0;
    return n > 1.0 ? 1.0 : n;
}

struct Param {
    enum Kind : int32_t { Float = 0, Int = 1, Bool = 2, Choice = 3 };

    Kind kind = Float;
    std::string id;
    std::string name;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    bool log = false;
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;
    // Powers of max/min for the log mapping, its logarithm worked out once (Plugin::addParam caches it); a
    // range that moved since maps through pow, with the same bits.
    maths::PowerOf rangePowers{1.0};

    bool usesLogMapping() const { return kind == Float && log && min > 0.0f && max > 0.0f; }
    void cacheRangePowers() { rangePowers = maths::PowerOf(double(max) / double(min)); }
    double powerOfRange(double ratio, double n) const {
        const bool cached = maths::sameBits(rangePowers.base(), ratio);
        return cached ? rangePowers(n) : maths::pow(ratio, n);
    }

    float toPlain(float normalised) const {
        const double n = clamp01(static_cast<double>(normalised));
        const double lo = min, hi = max;
        switch (kind) {
        case Int: return static_cast<float>(wholeNumberInRange(lo + n * (hi - lo)));
        case Choice: {
            const int c = static_cast<int>(choices.size());
            if (c < 2) return 0.0f;
            return static_cast<float>(clampIndex(roundToInt(n * (c - 1)), c));
        }
        case Bool: return n >= 0.5 ? 1.0f : 0.0f;
        case Float:
        default:
            if (usesLogMapping()) return static_cast<float>(lo * powerOfRange(hi / lo, n));
            if (skew != 1.0f) return static_cast<float>(lo + (hi - lo) * maths::pow(n, 1.0 / skew));
            return static_cast<float>(lo + (hi - lo) * n);
        }
    }

    float toNormalised(float plain) const {
        const double x = plain;
        if (kind == Bool) return x >= 0.5 ? 1.0f : 0.0f;
        if (kind == Choice) {
            const size_t c = choices.size();
            if (c < 2) return 0.0f;
            return static_cast<float>(clamp01(x / static_cast<double>(c - 1)));
        }
        if (min == max) return 0.0f;
        const double lo = std::fmin(min, max), hi = std::fmax(min, max);
        const double xc = x < lo ? lo : (x > hi ? hi : (x == x ? x : lo));
        if (usesLogMapping()) return static_cast<float>(clamp01(maths::log(xc / min) / maths::log(double(max) / min)));
        const double t = (xc - min) / (double(max) - min);
        if (kind == Float && skew != 1.0f) return static_cast<float>(clamp01(maths::pow(t, double(skew))));
        return static_cast<float>(clamp01(t));
    }

    std::string display(float plain) const {
        switch (kind) {
        case Int: return wholeNumberText(plain);
        case Choice: {
            const int c = static_cast<int>(choices.size());
            if (c == 0) return {};
            return choices[static_cast<size_t>(clampIndex(roundToInt(plain), c))];
        }
        case Bool: return plain >= 0.5f ? "On" : "Off";
        case Float:
        default: return floatText(plain);
        }
    }

private:
    static int clampIndex(int k, int count) { return k < 0 ? 0 : (k >= count ? count - 1 : k); }

    // The nearest whole number, kept inside the range where a bound is not whole (-24.9..24.9 gives
    // -24..24, as the host's integer range reports). A range without a whole number inside only rounds.
    double wholeNumberInRange(double v) const {
        const double r = std::round(v);
        const double lowest = std::ceil(static_cast<double>(min)), highest = std::floor(static_cast<double>(max));
        if (!(lowest <= highest)) return r;
        return r < lowest ? lowest : (r > highest ? highest : r);
    }

    // "%d" of the rounded value, for every whole number a double holds (beyond the int range too);
    // a negative value that rounds to zero shows "0".
    static std::string wholeNumberText(float v) {
        std::string s;
        if (std::isfinite(v))
            appendFixed(s, std::round(static_cast<double>(v)) + 0.0, 0);
        else
            appendInt(s, roundToInt(v));
        return s;
    }

    // "%.*f" into a 64-character buffer, with the sign of a negative zero result removed.
    std::string floatText(float v) const {
        std::string s = fixedText(v, decimals);
        if (s.size() > 63) s.resize(63);
        if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
        return s;
    }
};

// A continuous parameter over [min, max], mapped linearly or logarithmically, shown with decimals digits.
inline Param floatParam(std::string id, std::string name, std::string unit, float min, float max, float defaultValue,
                        bool log = false, int decimals = 2) {
    Param p;
    p.kind = Param::Float;
    p.id = std::move(id);
    p.name = std::move(name);
    p.unit = std::move(unit);
    p.min = min;
    p.max = max;
    p.defaultValue = defaultValue;
    p.log = log;
    p.decimals = decimals;
    return p;
}

// An on/off switch: plain 0 or 1.
inline Param boolParam(std::string id, std::string name, bool on) {
    Param p;
    p.kind = Param::Bool;
    p.id = std::move(id);
    p.name = std::move(name);
    p.defaultValue = on ? 1.0f : 0.0f;
    return p;
}

inline Param choiceParam(const char* id, const char* name, std::vector<std::string> choices, int defaultIndex) {
    Param p;
    p.kind = Param::Choice;
    p.id = id ? id : "";
    p.name = name ? name : "";
    p.choices = std::move(choices);
    p.min = 0.0f;
    p.max = p.choices.empty() ? 0.0f : static_cast<float>(p.choices.size() - 1);
    p.defaultValue = static_cast<float>(defaultIndex);
    return p;
}

// A named set of plain values, in parameter index order; it may be shorter than the list.
struct Program {
    std::string name;
    std::vector<float> values;
};

}  // namespace zel
