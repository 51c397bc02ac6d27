// The equaliser's value texts: frequencies, gains, Q, times and thresholds in their own formats and units.
// Switches and choices decline, so the host sees the descriptor's "On"/"Off" or label.
#pragma once

#include <string>
#include <utility>

#include <zel/text.h>

#include "layout.h"

namespace orvane {

// Longest text a value may produce, as the fixed 24-character buffer it is printed into allows.
constexpr size_t kMaxValueTextLength = 23;

// "%.Nf" (or "%+.Nf" when signed) of value followed by suffix, cut to the buffer's length.
inline void setFixedText(std::string& text, double value, int decimals, bool signedText, const char* suffix = "") {
    std::string formatted;
    zel::appendFixed(formatted, value, decimals, signedText);
    formatted += suffix;
    if (formatted.size() > kMaxValueTextLength) formatted.resize(kMaxValueTextLength);
    text = std::move(formatted);
}

inline void setFrequencyText(std::string& text, float hz) {
    const double value = hz;
    if (hz >= 10000.0f)
        setFixedText(text, value / 1000.0, 1, false, " kHz");
    else if (hz >= 1000.0f)
        setFixedText(text, value / 1000.0, 2, false, " kHz");
    else
        setFixedText(text, value, 0, false, " Hz");
}

inline void setReleaseText(std::string& text, float ms) {
    const double value = ms;
    if (ms < 1000.0f)
        setFixedText(text, value, 0, false, " ms");
    else
        setFixedText(text, value / 1000.0, 2, false, " s");
}

// Fills text and returns true for the parameters with their own format; returns false, leaving text
// alone, for switches and choices.
inline bool formatValueText(int index, float plainValue, std::string& text) {
    const double value = plainValue;
    if (index == kOutputParam) {
        setFixedText(text, value, 1, true);
        return true;
    }
    if (index < kFirstBandParam) return false;
    switch (fieldOf(index)) {
    case kFieldFreq: setFrequencyText(text, plainValue); return true;
    case kFieldGain: setFixedText(text, value, 1, true); return true;
    case kFieldQ: setFixedText(text, value, 2, false); return true;
    case kFieldDynRange: setFixedText(text, value, 1, true); return true;
    case kFieldThreshold: setFixedText(text, value, 0, true); return true;
    case kFieldAttack: setFixedText(text, value, plainValue < 10.0f ? 1 : 0, false); return true;
    case kFieldRelease: setReleaseText(text, plainValue); return true;
    default: return false;
    }
}

}  // namespace orvane
