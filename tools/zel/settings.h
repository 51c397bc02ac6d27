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
};

// Splits "KEY=VALUE" at its first '='; throws Error on a text without one or with an empty key.
Setting parseSetting(const std::string& text);

// A number with its unit as typed ("1.5 kHz"), brought to the unit's base ("1500", "hz").
struct Quantity {
    bool hasNumber = false;
    double value = 0.0;  // in the base unit
    double typed = 0.0;  // as written
    int decimals = 0;    // digits after the decimal point as written
    std::string unit;    // as written, lower case
    std::string base;    // "hz", "s", "db", "%" or the unit itself
    double scale = 1.0;  // value = typed * scale
};
Quantity parseQuantity(const std::string& text);

// Sets one parameter from a text. The text goes to the plug-in's own parser first; when the plug-in reads
// it in other units than written (strtod stops at "1.5" of "1.5 kHz"), the value brought to the base unit
// is tried, and a plug-in that parses no text at all is driven through its own display texts.
// Throws Error naming the key when the key is unknown or no value matches the text.
void applySetting(Host& host, const Setting& setting);

// The plug-in's own description of a parameter (its kind, range and choices), or null for plug-ins that
// do not answer the SDK tool requests.
const nlohmann::ordered_json* paramDescription(Host& host, int index);
void applySettings(Host& host, const std::vector<std::string>& settings);

// "b4_gain=+6, b4_freq=1 kHz" for titles.
std::string settingsSummary(const std::vector<std::string>& settings);

}  // namespace zel::tool
