// Parameter settings typed as users read them: "KEY=VALUE", where KEY is a parameter id, name or index
// and VALUE a text such as "+6", "Bell", "on" or "1.5 kHz".
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

struct Setting {
    std::string key;
    std::string value;
    std::string where;  // where the value was read ("automation file 'gain.csv', line 3: "), for messages
};

// Splits "KEY=VALUE" at its first '='; throws Error on a text without one or with an empty key, naming
// the option and the form it takes ("--automate 'b4_gain' is not of the form ID=FILE").
Setting parseSetting(const std::string& text, const char* option = "--set", const char* form = "KEY=VALUE");

// The length of the decimal number a text starts with ("+1.5e3" of "+1.5e3 Hz"), 0 when it starts with
// none; the words strtod also reads (nan, inf, hexadecimal numbers) are none.
size_t decimalNumberLength(const std::string& text);
// The value of a text that is one finite decimal number and nothing else; false for any other text.
bool readDecimal(const std::string& text, double& value);

// A number with its unit as typed ("1.5 kHz"), brought to the unit's base ("1500", "hz").
struct Quantity {
    bool hasNumber = false;
    double value = 0.0;  // in the base unit
    double typed = 0.0;  // as written
    int decimals = 0;    // digits after the decimal point as written
    std::string unit;    // as written, lower case
    std::string base;    // "hz", "s" or "db" for the units of zel::findUnit, else the unit itself
    double scale = 1.0;  // value = typed * scale
};
Quantity parseQuantity(const std::string& text);

// Sets one parameter from a text. The text goes to the plug-in's own parser first; when the plug-in reads
// it in other units than written (strtod stops at "1.5" of "1.5 kHz"), the value brought to the base unit
// is tried, and a plug-in that parses no text at all is driven through its own display texts.
// A number must be a finite decimal number with, at most, a unit of the parameter's quantity as the
// plug-in describes or shows it (Hz, kHz or k; ms, s or sec; dB; or the word it shows, such as "%").
// Throws Error naming the key when the key is unknown, the text has another form, or no value matches it.
void applySetting(Host& host, const Setting& setting);

// Warns "LABEL: TEXT is out of range (MIN .. MAX UNIT), limited to ..." when value, a plain value as
// the plug-in keeps it, lies beyond the range the plug-in describes; silent for plug-ins that describe none.
void warnWhenOutOfRange(Host& host, int index, double value, const std::string& label, const std::string& text);

// The plug-in's own description of a parameter (its kind, range and choices), or null for plug-ins that
// do not answer the SDK tool requests.
const nlohmann::ordered_json* paramDescription(Host& host, int index);
void applySettings(Host& host, const std::vector<std::string>& settings);

// Up to three of the candidates closest to a mistyped word ("b4_gain, b4_q"), ignoring case; empty when
// none is near.
std::string nearestWords(const std::string& word, const std::vector<std::string>& candidates);

// "b4_gain=+6, b4_freq=1 kHz" for titles.
std::string settingsSummary(const std::vector<std::string>& settings);

}  // namespace zel::tool
