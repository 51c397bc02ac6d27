// Text helpers shared by the SDK: the one bounded copy into host buffers, and number texts that never
// depend on the process locale (a host may switch LC_NUMERIC to a decimal comma at any time).
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace zel {

// Copies at most maxChars characters of src, then a NUL; touches nothing else in dst.
// dst must hold maxChars + 1 bytes. A null src yields an empty string.
inline void boundedCopy(char* dst, const char* src, size_t maxChars) {
    if (!dst) return;
    size_t n = 0;
    if (src)
        while (n < maxChars && src[n] != '\0') ++n;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Nearest integer, halves away from zero, saturated to the int range (NaN gives 0).
inline int roundToInt(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

// Appends the "%.*f" text of v (with a leading '+' for non-negative values when forceSign, as "%+.*f"),
// as the C locale prints it.
inline void appendFixed(std::string& out, double v, int decimals, bool forceSign = false) {
    if (decimals < 0) decimals = 0;
    if (decimals > 60) decimals = 60;
    char buf[400];
    char* first = buf;
    if (forceSign && !std::signbit(v) && !std::isnan(v)) *first++ = '+';
    if (std::isnan(v) && forceSign) *first++ = '+';
    auto res = std::to_chars(first, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return;
    out.append(buf, res.ptr);
}

inline std::string fixedText(double v, int decimals, bool forceSign = false) {
    std::string s;
    appendFixed(s, v, decimals, forceSign);
    return s;
}

// Appends the "%.9g" text of v.
inline void appendGeneral9(std::string& out, double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    if (res.ec == std::errc()) out.append(buf, res.ptr);
}

inline void appendInt(std::string& out, long long v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Parses a number the way strtod does in the C locale: leading white space, an optional sign, decimal or
// hexadecimal digits with an exponent, "inf", "infinity" or "nan". Returns the number of characters
// consumed, 0 when no number was found.
inline size_t parseNumber(const char* text, double& value) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* end = p + std::strlen(p);
    double v = 0.0;
    std::from_chars_result res{};
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        res = std::from_chars(p + 2, end, v, std::chars_format::hex);
        if (res.ec == std::errc::invalid_argument) {
            // "0x" without hexadecimal digits: strtod reads the leading 0.
            value = negative ? -0.0 : 0.0;
            return static_cast<size_t>(p + 1 - text);
        }
    } else {
        res = std::from_chars(p, end, v, std::chars_format::general);
    }
    if (res.ec == std::errc::invalid_argument) return 0;
    if (res.ec == std::errc::result_out_of_range) {
        // strtod saturates: infinity on overflow, zero on underflow (a negative exponent).
        const char* expo = p;
        while (expo < res.ptr && *expo != 'e' && *expo != 'E' && *expo != 'p' && *expo != 'P') ++expo;
        const bool underflow = expo + 1 < res.ptr && expo[1] == '-';
        v = underflow ? 0.0 : HUGE_VAL;
    }
    value = negative ? -v : v;
    return static_cast<size_t>(res.ptr - text);
}

}  // namespace zel
