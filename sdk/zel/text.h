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
#if defined(__APPLE__)
#include <xlocale.h>

#include <cstdlib>
#endif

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

// Appends the "%.*f" text of v (with a leading '+' for values without a sign bit when forceSign, as
// "%+.*f"), as the C locale prints it. A negative precision counts as omitted, as in printf: 6 digits.
inline void appendFixed(std::string& out, double v, int decimals, bool forceSign = false) {
    if (decimals < 0) decimals = 6;
    // A double's exact decimal expansion ends within 1074 digits after the point; printf only pads
    // zeros beyond that, so the digits are computed up to here and the rest is padding.
    constexpr int kExactDecimals = 1100;
    const int computed = decimals > kExactDecimals ? kExactDecimals : decimals;
    char buf[1 + 309 + 1 + kExactDecimals + 8];
    char* first = buf;
    if (forceSign && !std::signbit(v)) *first++ = '+';
    const auto res = std::to_chars(first, buf + sizeof buf, v, std::chars_format::fixed, computed);
    if (res.ec != std::errc()) return;
    out.append(buf, res.ptr);
    if (decimals > computed && std::isfinite(v)) out.append(static_cast<size_t>(decimals - computed), '0');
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

// A C identifier made from a text: every other character becomes '_', and a leading digit gets one before it.
inline std::string cIdentifier(const std::string& text) {
    std::string identifier;
    for (const char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        identifier += word ? c : '_';
    }
    if (identifier.empty() || (identifier[0] >= '0' && identifier[0] <= '9')) identifier.insert(0, "_");
    return identifier;
}

inline void appendInt(std::string& out, long long v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

namespace detail {

inline bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isHexDigit(char c) { return isDecimalDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// For a number too large or too small for a double: true when it is too small (strtod then gives 0),
// false when too large (infinity). The magnitude follows from the position of the first significant
// digit and the exponent; first..last is the mantissa and exponent without sign or "0x".
inline bool outOfRangeIsUnderflow(const char* first, const char* last, bool hex) {
    const char exponentLetter = hex ? 'p' : 'e';
    long long scale = 0;  // significant digits before the point, or minus the zeros after it
    bool seenPoint = false, seenSignificant = false;
    const char* s = first;
    for (; s < last && (*s | 0x20) != exponentLetter; ++s) {
        if (*s == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenSignificant && *s == '0') {
            if (seenPoint) --scale;
            continue;
        }
        seenSignificant = true;
        if (!seenPoint) ++scale;
    }
    long long exponent = 0;
    if (s < last) {
        ++s;
        const bool negative = s < last && *s == '-';
        if (s < last && (*s == '-' || *s == '+')) ++s;
        for (; s < last && isDecimalDigit(*s); ++s)
            if (exponent < 1000000000) exponent = exponent * 10 + (*s - '0');
        if (negative) exponent = -exponent;
    }
    return (hex ? 4 * scale + exponent : scale + exponent) <= 0;
}

}  // namespace detail

// Parses a number the way strtod does in the C locale: leading white space, an optional sign, decimal or
// hexadecimal digits with an exponent, "inf", "infinity" or "nan". Returns the number of characters
// consumed, 0 when no number was found.
#if defined(__APPLE__)
// Apple's C++ library has no floating-point from_chars yet; strtod with the C locale gives the same results.
inline size_t parseNumber(const char* text, double& value) {
    if (!text) return 0;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    const double v = strtod_l(text, &end, cLocale);
    if (end == text) return 0;
    value = v;
    return static_cast<size_t>(end - text);
}
#else
inline size_t parseNumber(const char* text, double& value) {
    if (!text) return 0;
    const char* p = text;
    while (detail::isCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars reads a sign of its own; strtod allows only the one already taken.
    if (*p == '+' || *p == '-') return 0;
    const char* end = p + std::strlen(p);
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = hex ? p + 2 : p;
    if (hex && !(detail::isHexDigit(digits[0]) || (digits[0] == '.' && detail::isHexDigit(digits[1])))) {
        // "0x" without hexadecimal digits: strtod reads the leading 0.
        value = negative ? -0.0 : 0.0;
        return static_cast<size_t>(p + 1 - text);
    }
    double v = 0.0;
    const std::from_chars_result res =
        std::from_chars(digits, end, v, hex ? std::chars_format::hex : std::chars_format::general);
    if (res.ec == std::errc::invalid_argument) return 0;
    if (res.ec == std::errc::result_out_of_range)
        v = detail::outOfRangeIsUnderflow(digits, res.ptr, hex) ? 0.0 : HUGE_VAL;
    value = negative ? -v : v;
    return static_cast<size_t>(res.ptr - text);
}
#endif

}  // namespace zel
