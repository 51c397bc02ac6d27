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
// libstdc++ reads floating-point numbers with from_chars; libc++ 16 (Apple's, and Zig's, which builds the
// shipped Linux plug-ins) has no floating-point from_chars yet and reads them with strtod in the C locale.
#if !defined(__cpp_lib_to_chars)
#define ZEL_NUMBERS_WITH_STRTOD 1
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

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

// Appends the shortest text that reads back as exactly v ("8000", "0.1", "1e-05"), as the C locale prints it.
inline void appendShortest(std::string& out, float v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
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

// The decimal (or, for hexadecimal, nibble) position of the first significant digit of a mantissa:
// the number of digits before the point, or minus the zeros after it. Stops at the exponent letter.
inline long long mantissaScale(const char*& s, const char* last, char exponentLetter) {
    long long scale = 0;
    bool seenPoint = false, seenSignificant = false;
    for (; s < last && (*s | 0x20) != exponentLetter; ++s) {
        if (*s == '.') {
            seenPoint = true;
        } else if (!seenSignificant && *s == '0') {
            if (seenPoint) --scale;
        } else {
            seenSignificant = true;
            if (!seenPoint) ++scale;
        }
    }
    return scale;
}

// The exponent after its letter (s points at the letter or at last), saturated far beyond any double.
inline long long exponentValue(const char* s, const char* last) {
    if (s >= last) return 0;
    ++s;
    const bool negative = s < last && *s == '-';
    if (s < last && (*s == '-' || *s == '+')) ++s;
    long long exponent = 0;
    for (; s < last && isDecimalDigit(*s); ++s)
        if (exponent < 1000000000) exponent = exponent * 10 + (*s - '0');
    return negative ? -exponent : exponent;
}

// For a number too large or too small for a double: true when it is too small (strtod then gives 0),
// false when too large (infinity). The magnitude follows from the position of the first significant
// digit and the exponent; first..last is the mantissa and exponent without sign or "0x".
inline bool outOfRangeIsUnderflow(const char* first, const char* last, bool hex) {
    const char* s = first;
    const long long scale = mantissaScale(s, last, hex ? 'p' : 'e');
    const long long exponent = exponentValue(s, last);
    return (hex ? 4 * scale + exponent : scale + exponent) <= 0;
}

}  // namespace detail

// Parses a number the way strtod does in the C locale: leading white space, an optional sign, decimal or
// hexadecimal digits with an exponent, "inf", "infinity" or "nan". Returns the number of characters
// consumed, 0 when no number was found.
#if defined(ZEL_NUMBERS_WITH_STRTOD)
// strtod with the C locale gives the same results as from_chars below.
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
    // from_chars reads a sign of its own; strtod allows only the one already read.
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

// ---- Values with a unit ------------------------------------------------------------------------------

// What a unit measures, and the factor from the unit to that quantity's base unit (Hz, s, dB).
enum class Quantity { None, Frequency, Time, Level };

struct ValueUnit {
    Quantity quantity = Quantity::None;
    double factor = 1.0;
};

namespace detail {

struct UnitName {
    const char* lowerCase;
    ValueUnit unit;
};

// The units and prefixes value texts show, and the long form of seconds; "k" stands for kHz.
constexpr UnitName kUnitNames[] = {
    {"hz", {Quantity::Frequency, 1.0}}, {"khz", {Quantity::Frequency, 1000.0}}, {"k", {Quantity::Frequency, 1000.0}},
    {"ms", {Quantity::Time, 0.001}},    {"s", {Quantity::Time, 1.0}},           {"sec", {Quantity::Time, 1.0}},
    {"db", {Quantity::Level, 1.0}},
};

// Whether first..last spells the word, in any case.
inline bool spellsIgnoringCase(const char* first, const char* last, const char* lowerCase) {
    for (; first < last && *lowerCase; ++first, ++lowerCase)
        if ((*first | 0x20) != *lowerCase) return false;
    return first == last && *lowerCase == '\0';
}

}  // namespace detail

// The unit a text names, with white space around it allowed; false for an empty or unknown word.
inline bool findUnit(const char* text, ValueUnit& unit) {
    if (!text) return false;
    while (detail::isCSpace(*text)) ++text;
    const char* end = text + std::strlen(text);
    while (end > text && detail::isCSpace(end[-1])) --end;
    for (const detail::UnitName& name : detail::kUnitNames)
        if (detail::spellsIgnoringCase(text, end, name.lowerCase)) return (unit = name.unit), true;
    return false;
}

// Reads a number followed by one of the units above ("1.5k", "1.5 kHz ", "500ms"): the number in the
// unit's base quantity (1500 Hz, 0.5 s). False for a text without a unit or with anything else after it.
inline bool parseQuantity(const char* text, Quantity& quantity, double& baseValue) {
    double number = 0.0;
    const size_t used = parseNumber(text, number);
    ValueUnit unit;
    if (used == 0 || !findUnit(text + used, unit)) return false;
    quantity = unit.quantity;
    baseValue = number * unit.factor;
    return true;
}

}  // namespace zel
