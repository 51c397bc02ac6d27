// Values typed as text: the parsing every format binding shares, so that "1.5 kHz", "+6 dB" or a choice's
// label mean the same plain value in each of them, and the text a candidate value would be shown with.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "plugin.h"
#include "text.h"

namespace zel::detail {

// A parsed number narrowed to float; finite values beyond the float range saturate rather than overflow.
inline float narrowToFloat(double v) {
    if (v > FLT_MAX && v != HUGE_VAL) return FLT_MAX;
    if (v < -FLT_MAX && v != -HUGE_VAL) return -FLT_MAX;
    return static_cast<float>(v);
}

inline bool isWord(const char* text, const char* lower) {
    // The word in lower case, or with its first letter in upper case; nothing else.
    if (text[0] != lower[0] && text[0] != lower[0] - ('a' - 'A')) return false;
    return std::strcmp(text + 1, lower + 1) == 0;
}

// A switch takes its on/off words, a choice only its exact labels, everything else a number (a unit after
// it is ignored). The number is read locale-free, the way strtod reads it in the C locale.
inline bool parsePlainValue(const Param& param, const char* text, float& plainValue) {
    if (param.kind == Param::Bool) {
        if (isWord(text, "on")) return plainValue = 1.0f, true;
        if (isWord(text, "off")) return plainValue = 0.0f, true;
    }
    if (param.kind == Param::Choice) {
        for (size_t k = 0; k < param.choices.size(); ++k)
            if (param.choices[k] == text) return plainValue = static_cast<float>(k), true;
        return false;
    }
    double number = 0.0;
    if (parseNumber(text, number) == 0) return false;
    plainValue = narrowToFloat(number);
    return true;
}

// The text after a number, without leading white space, compared ignoring case: the unit of a value text.
inline bool sameUnit(const char* a, const char* b) {
    while (isCSpace(*a)) ++a;
    while (isCSpace(*b)) ++b;
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

// Scales at which a typed number may be meant: as typed, or a thousand times off when the display shows
// a thousands prefix of the parameter's unit ("1.20 kHz" of a value in Hz, "2.50 s" of one in ms).
constexpr double kDisplayScales[] = {1.0, 1000.0, 0.001};

// The display text a candidate value would have, shown before clamping so that a value typed beyond the
// range keeps its scale.
inline std::string candidateText(Plugin& plugin, int32_t index, float candidate) {
    std::string shown;
    if (!plugin.formatValue(index, candidate, shown))
        shown = plugin.params[static_cast<size_t>(index)].display(candidate);
    return shown;
}

inline bool showsAbout(double shown, double typed) {
    return std::fabs(shown - typed) <= 0.05 * std::fabs(typed) + 1e-9;
}

// A display text carries its unit with a thousands prefix where the plug-in chose one. Read back as a bare
// number it would land a thousand times off, so the number is taken at the scale whose own display shows
// the typed unit and about the typed number; when none does, it is taken as typed.
inline float valueAtDisplayedScale(Plugin& plugin, int32_t index, const char* text, float number) {
    size_t unitAt = 0;
    {
        double ignored = 0.0;
        unitAt = parseNumber(text, ignored);
    }
    for (const double scale : kDisplayScales) {
        const float candidate = narrowToFloat(static_cast<double>(number) * scale);
        const std::string shown = candidateText(plugin, index, candidate);
        double shownNumber = 0.0;
        const size_t shownUnitAt = parseNumber(shown.c_str(), shownNumber);
        if (shownUnitAt == 0 || !sameUnit(text + unitAt, shown.c_str() + shownUnitAt)) continue;
        if (showsAbout(shownNumber, number)) return candidate;
    }
    return number;
}

// A number with one of the units value texts use, in any case ("1.5k", "1.5 kHz ", "1.48 sec", "500ms"):
// the value whose display shows that quantity, else the quantity in the unit the parameter is labelled
// with. False when the text names no known unit or the parameter measures something else.
inline bool valueOfTypedQuantity(Plugin& plugin, int32_t index, const char* text, float& plainValue) {
    Quantity quantity = Quantity::None;
    double typed = 0.0, number = 0.0;
    if (!parseQuantity(text, quantity, typed) || parseNumber(text, number) == 0) return false;
    for (const double scale : kDisplayScales) {
        const float candidate = narrowToFloat(number * scale);
        Quantity shownQuantity = Quantity::None;
        double shown = 0.0;
        if (!parseQuantity(candidateText(plugin, index, candidate).c_str(), shownQuantity, shown)) continue;
        if (shownQuantity == quantity && showsAbout(shown, typed)) return (plainValue = candidate), true;
    }
    ValueUnit label;
    if (!findUnit(plugin.params[static_cast<size_t>(index)].unit.c_str(), label) || label.quantity != quantity)
        return false;
    plainValue = narrowToFloat(typed / label.factor);
    return true;
}

// The plain value a text typed for a parameter means: a switch's on/off words, a choice's exact label, or a
// number, with a unit where one is typed, at the scale its display shows. False when the index is invalid
// or the text means no value; nothing is stored either way.
inline bool parseTypedValue(Plugin& plugin, int32_t index, const char* text, float& plainValue) {
    if (!plugin.isValidParam(index) || !text) return false;
    const Param& param = plugin.params[static_cast<size_t>(index)];
    if (!parsePlainValue(param, text, plainValue)) return false;
    if (param.kind == Param::Float && !valueOfTypedQuantity(plugin, index, text, plainValue))
        plainValue = valueAtDisplayedScale(plugin, index, text, plainValue);
    return true;
}

}  // namespace zel::detail
