// Reads "KEY=VALUE" settings: finds the parameter by id, name or index and turns the text into its value.
#include "settings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "lower_case.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The base of a quantity the SDK's unit table knows ("hz" for Hz, kHz and k), as Quantity::base names it.
const char* baseName(zel::Quantity quantity) {
    switch (quantity) {
    case zel::Quantity::Frequency: return "hz";
    case zel::Quantity::Time: return "s";
    case zel::Quantity::Level: return "db";
    case zel::Quantity::None: break;
    }
    return "";
}

// The shown value of a parameter as a quantity: its display text, with the label as unit when the text
// carries none.
Quantity shownQuantity(Host& host, int index) {
    Quantity q = parseQuantity(host.paramDisplay(index));
    if (q.hasNumber && q.unit.empty()) {
        const Quantity withLabel = parseQuantity("0 " + host.paramLabel(index));
        q.unit = withLabel.unit;
        q.base = withLabel.base;
        q.scale = withLabel.scale;
        q.value = q.typed * q.scale;
    }
    return q;
}

enum class Match { Yes, No, Unknown };

// Whether the shown value is the wanted one, to the precision of the display text.
Match matches(const Quantity& wanted, const Quantity& shown) {
    if (!shown.hasNumber) return Match::Unknown;
    double target = wanted.value;
    if (shown.base.empty() || wanted.base.empty()) {
        // One side has no unit: the display is in the plug-in's own units, compare the numbers as they are.
        target = shown.base.empty() ? wanted.value : wanted.typed;
    } else if (shown.base != wanted.base) {
        return Match::Unknown;
    }
    const double step = 0.5 * std::pow(10.0, -shown.decimals) * shown.scale;
    const double tolerance = step * 1.001 + 1e-9 * std::fabs(target);
    return std::fabs(shown.value - target) <= tolerance ? Match::Yes : Match::No;
}

std::string plainNumberText(double v) {
    std::string s;
    appendGeneral9(s, v);
    return s;
}

// The display as a comparable number in the wanted base, or NaN.
double shownValueIn(Host& host, int index, const Quantity& wanted) {
    const Quantity shown = shownQuantity(host, index);
    if (!shown.hasNumber) return std::nan("");
    if (!shown.base.empty() && !wanted.base.empty() && shown.base != wanted.base) return std::nan("");
    return shown.value;
}

// The words a switch takes, as users write them.
std::optional<bool> switchWord(const std::string& text) {
    const std::string word = lower(trim(text));
    for (const char* on : {"on", "true", "yes", "1"})
        if (word == on) return true;
    for (const char* off : {"off", "false", "no", "0"})
        if (word == off) return false;
    return std::nullopt;
}

// A switch that shows its ends as 0 and 1 takes on and off words too.
bool setSwitchShownAsNumber(Host& host, int index, bool on) {
    const Quantity none;
    host.setParameter(index, 0.0f);
    const double atLow = shownValueIn(host, index, none);
    host.setParameter(index, 1.0f);
    const double atHigh = shownValueIn(host, index, none);
    if (atLow != 0.0 || atHigh != 1.0) return false;
    host.setParameter(index, on ? 1.0f : 0.0f);
    return true;
}

// Sets a parameter to one end of its range when the target lies beyond it; note says when it was limited.
bool setToEnd(Host& host, int index, const Quantity& wanted, double target, double atLow, double atHigh,
              std::string& note) {
    const bool rising = atHigh > atLow;
    const double lowest = std::min(atLow, atHigh), highest = std::max(atLow, atHigh);
    if (target > lowest && target < highest) return false;
    const bool toLow = (target <= lowest) == rising;
    host.setParameter(index, toLow ? 0.0f : 1.0f);
    if (matches(wanted, shownQuantity(host, index)) != Match::Yes) note = "limited to " + host.paramDisplay(index);
    return true;
}

// Bisection over the normalised value for a display that rises or falls with it; false when the display
// stops showing numbers on the way.
bool bisectDisplay(Host& host, int index, const Quantity& wanted, double target, bool rising, float& lo, float& hi) {
    for (int i = 0; i < 40 && hi - lo > 1e-7f; ++i) {
        const float mid = 0.5f * (lo + hi);
        host.setParameter(index, mid);
        const double v = shownValueIn(host, index, wanted);
        if (std::isnan(v)) return false;
        if ((v < target) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return true;
}

// Drives a plug-in without a text parser to a number through its display, assumed monotonic.
bool searchNumber(Host& host, int index, const Quantity& wanted, std::string& note) {
    const double target = wanted.base.empty() ? wanted.typed : wanted.value;
    host.setParameter(index, 0.0f);
    const double atLow = shownValueIn(host, index, wanted);
    host.setParameter(index, 1.0f);
    const double atHigh = shownValueIn(host, index, wanted);
    if (std::isnan(atLow) || std::isnan(atHigh) || atLow == atHigh) return false;
    if (setToEnd(host, index, wanted, target, atLow, atHigh, note)) return true;
    float lo = 0.0f, hi = 1.0f;
    if (!bisectDisplay(host, index, wanted, target, atHigh > atLow, lo, hi)) return false;
    // The normalised value has float resolution, finer than most displays but not than "%f" of a
    // frequency: within a ten-thousandth of the target is as close as a host can get.
    const double close = 1e-4 * std::fabs(target) + 1e-6;
    for (float v : {hi, lo}) {
        host.setParameter(index, v);
        const double shown = shownValueIn(host, index, wanted);
        if (matches(wanted, shownQuantity(host, index)) == Match::Yes || std::fabs(shown - target) <= close)
            return true;
    }
    return false;
}

// Finds a word among the display texts by a scan, and sets the middle of the stretch that shows it.
bool searchWord(Host& host, int index, const std::string& text) {
    const std::string want = lower(trim(text));
    constexpr int kSteps = 1024;
    int first = -1, last = -1;
    for (int i = 0; i <= kSteps; ++i) {
        host.setParameter(index, static_cast<float>(i) / kSteps);
        const std::string shown = host.paramDisplay(index);
        const bool hit = lower(trim(shown)) == want || lower(trim(shown + " " + host.paramLabel(index))) == want;
        if (hit && first < 0) first = i;
        if (hit) last = i;
        if (!hit && first >= 0) break;
    }
    if (first < 0) {
        const auto word = switchWord(want);
        return word && setSwitchShownAsNumber(host, index, *word);
    }
    host.setParameter(index, static_cast<float>(first + last) / (2.0f * kSteps));
    return true;
}

// "6,5" would be read as 6 by a C-locale parser: refuse it instead of setting a value the user did not mean.
void rejectDecimalComma(const std::string& text, const std::string& label) {
    const std::string t = trim(text);
    double v = 0.0;
    const size_t used = parseNumber(t.c_str(), v);
    if (used == 0 || used + 1 >= t.size() || t[used] != ',' || !std::isdigit(static_cast<unsigned char>(t[used + 1])))
        return;
    std::string fixed = t;
    fixed[used] = '.';
    throw Error("the value '" + t + "' for " + label + " has a decimal comma; write '" + fixed + "'");
}

std::string describedKind(Host& host, int index) {
    const auto* p = paramDescription(host, index);
    return p && p->contains("kind") && (*p)["kind"].is_string() ? (*p)["kind"].get<std::string>() : std::string();
}

// The plain range a plug-in describes, as the floats it stores; false when it describes none.
bool describedRange(Host& host, int index, float& lowest, float& highest) {
    const auto* p = paramDescription(host, index);
    if (!p || !p->contains("min") || !p->contains("max") || !(*p)["min"].is_number() || !(*p)["max"].is_number())
        return false;
    lowest = static_cast<float>((*p)["min"].get<double>());
    highest = static_cast<float>((*p)["max"].get<double>());
    return true;
}

// The shortest text that reads back as the same float: a range end of 0.1 shows as 0.1, not 0.100000001.
std::string shortestText(float v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The range of a described parameter with its unit, "-30 .. 30 dB"; empty when the plug-in describes none.
std::string rangeText(Host& host, int index) {
    float lowest = 0.0f, highest = 0.0f;
    if (!describedRange(host, index, lowest, highest)) return {};
    const std::string unit = host.paramLabel(index);
    return shortestText(lowest) + " .. " + shortestText(highest) + (unit.empty() ? "" : " " + unit);
}

void warnLimited(Host& host, int index, const std::string& label, const std::string& text) {
    const std::string range = rangeText(host, index);
    const std::string unit = host.paramLabel(index);
    const std::string shown = host.paramDisplay(index) + (unit.empty() ? "" : " " + unit);
    std::fprintf(stderr, "zel: warning: %s: %s is out of range%s, limited to %s\n", label.c_str(), text.c_str(),
                 range.empty() ? "" : (" (" + range + ")").c_str(), shown.c_str());
}

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Up to three ids (or names, for plug-ins without ids) closest to a mistyped key.
std::string nearestKeys(Host& host, const std::string& key) {
    std::vector<std::string> candidates;
    for (int i = 0; i < host.numParams(); ++i) {
        std::string candidate = host.paramId(i);
        if (candidate.empty()) candidate = host.paramName(i);
        candidates.push_back(std::move(candidate));
    }
    return nearestWords(key, candidates);
}

int parameterIndex(Host& host, const std::string& key) {
    const int index = host.findParam(key);
    if (index >= 0) return index;
    const std::string near = nearestKeys(host, key);
    throw Error("unknown parameter '" + key + "' in " + host.displayName() +
                (near.empty() ? std::string() : "; did you mean " + near + "?") +
                " (see 'zel info' for ids, names and indices)");
}

// The choices of a described choice parameter, "Bell, Low Shelf, ..."; empty otherwise.
std::string choicesText(Host& host, int index) {
    const auto* p = paramDescription(host, index);
    if (describedKind(host, index) != "choice" || !p->contains("choices") || !(*p)["choices"].is_array()) return {};
    std::string out;
    for (const auto& c : (*p)["choices"])
        if (c.is_string()) out += (out.empty() ? "" : ", ") + c.get<std::string>();
    return out;
}

[[noreturn]] void refuse(Host& host, int index, const std::string& text, const std::string& label) {
    const std::string choices = choicesText(host, index);
    if (!choices.empty()) throw Error("'" + text + "' is not a choice of " + label + "; it takes " + choices);
    if (describedKind(host, index) == "bool")
        throw Error("'" + text + "' is not a value of the switch " + label +
                    "; it takes on/off, true/false, yes/no, 1/0");
    throw Error("plug-in refuses the value '" + text + "' for " + label);
}

// ---- the form of a typed value ------------------------------------------------------------------------

// The units a parameter takes: every unit of a quantity it shows (Hz, kHz and k for a frequency) and any
// other word it shows as its unit ("%", "st"), as found in its description, its label and its display.
struct UnitsTaken {
    std::vector<zel::Quantity> quantities;
    std::vector<std::string> words;

    void note(const std::string& word) {
        if (word.empty()) return;
        zel::ValueUnit unit;
        if (!findUnit(word.c_str(), unit))
            words.push_back(word);
        else if (std::find(quantities.begin(), quantities.end(), unit.quantity) == quantities.end())
            quantities.push_back(unit.quantity);
    }
    bool takes(const std::string& word) const {
        zel::ValueUnit unit;
        if (findUnit(word.c_str(), unit))
            return std::find(quantities.begin(), quantities.end(), unit.quantity) != quantities.end();
        return std::find(words.begin(), words.end(), word) != words.end();
    }
};

// A unit as users read it: "kHz", "dB", "ms".
std::string spelled(const std::string& unit) {
    if (unit == "hz") return "Hz";
    if (unit == "khz") return "kHz";
    if (unit == "db") return "dB";
    return unit;
}

std::string unitsText(const UnitsTaken& units) {
    std::vector<std::string> names;
    for (const zel::Quantity quantity : units.quantities)
        for (const auto& name : zel::detail::kUnitNames)
            if (name.unit.quantity == quantity) names.push_back(spelled(name.lowerCase));
    for (const auto& word : units.words) names.push_back(word);
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

void noteShownUnit(UnitsTaken& units, Host& host, int index) {
    const Quantity shown = parseQuantity(host.paramDisplay(index));
    if (shown.hasNumber) units.note(shown.unit);
}

// What the plug-in tells of a parameter's unit without being moved, and, with ends, also what its
// display shows at both ends of the range (a frequency shown in Hz at one end and kHz at the other).
UnitsTaken unitsOf(Host& host, int index, bool ends) {
    UnitsTaken units;
    const auto* p = paramDescription(host, index);
    if (p && p->contains("unit") && (*p)["unit"].is_string()) units.note(lower(trim((*p)["unit"].get<std::string>())));
    units.note(lower(trim(host.paramLabel(index))));
    noteShownUnit(units, host, index);
    if (!ends) return units;
    const float before = host.getParameter(index);
    for (const float end : {0.0f, 1.0f}) {
        host.setParameter(index, end);
        noteShownUnit(units, host, index);
    }
    host.setParameter(index, before);
    return units;
}

[[noreturn]] void refuseForm(const std::string& text, const std::string& label, const UnitsTaken& units) {
    const std::string unitList = unitsText(units);
    throw Error("'" + text + "' is not a value of " + label + "; it takes a number" +
                (unitList.empty() ? " without a unit" : ", alone or with " + unitList));
}

// A value for a number is a finite decimal number with, at most, a unit the parameter takes: "1.5 kHz",
// "250hz", "+6 dB", "1.48 sec". Anything else is refused here, before any parser reads a part of it and
// drops the rest ("1k5" as 1, "300 ms" on a frequency as 300 Hz). Words stay for plug-ins that describe
// no kinds: their choices are words shown on a number.
void checkNumberForm(Host& host, int index, const std::string& typed, const std::string& label) {
    const std::string text = trim(typed);
    const size_t length = decimalNumberLength(text);
    const bool describedNumber = describedKind(host, index) == "float" || describedKind(host, index) == "int";
    double value = 0.0;
    if (length == 0) {
        if (describedNumber || parseNumber(text.c_str(), value) > 0)
            refuseForm(text, label, unitsOf(host, index, false));
        return;
    }
    parseNumber(text.substr(0, length).c_str(), value);
    const std::string unit = lower(trim(text.substr(length)));
    if (!std::isfinite(value)) refuseForm(text, label, unitsOf(host, index, false));
    if (unit.empty() || unitsOf(host, index, false).takes(unit)) return;
    const UnitsTaken atEnds = unitsOf(host, index, true);
    if (!atEnds.takes(unit)) refuseForm(text, label, atEnds);
}

// What the plug-in's own parser made of the text, tried as written and in the unit's base.
struct ParsedValue {
    bool done = false;                // set and accepted
    std::optional<float> unverified;  // accepted, but the display cannot confirm it
    std::optional<float> limited;     // accepted at an end of the range
};

ParsedValue tryPluginParser(Host& host, int index, const Setting& setting, const Quantity& wanted,
                            const std::string& label) {
    std::vector<std::string> candidates{setting.value};
    if (wanted.hasNumber && wanted.scale != 1.0) candidates.push_back(plainNumberText(wanted.value));
    const float before = host.getParameter(index);
    ParsedValue result;
    for (const auto& text : candidates) {
        host.setParameter(index, before);
        const bool accepted = host.stringToParameter(index, text) || host.getParameter(index) != before;
        if (!accepted) continue;
        // Words and bare numbers are the plug-in's business; numbers with units are checked.
        if (!wanted.hasNumber || wanted.unit.empty()) {
            if (wanted.hasNumber) warnWhenOutOfRange(host, index, wanted.typed, label, setting.value);
            result.done = true;
            return result;
        }
        const Match m = matches(wanted, shownQuantity(host, index));
        if (m == Match::Yes) {
            result.done = true;
            return result;
        }
        const float now = host.getParameter(index);
        if (m == Match::Unknown && !result.unverified) result.unverified = now;
        if (m == Match::No && (now <= 0.0f || now >= 1.0f) && !result.limited) result.limited = now;
    }
    host.setParameter(index, before);
    return result;
}

}  // namespace

Setting parseSetting(const std::string& text, const char* option, const char* form) {
    const size_t eq = text.find('=');
    const std::string given = std::string(option) + " '" + text + "'";
    if (eq == std::string::npos) throw Error(given + " is not of the form " + form);
    Setting s{trim(text.substr(0, eq)), trim(text.substr(eq + 1)), {}};
    if (s.key.empty()) throw Error(given + " names no parameter");
    return s;
}

size_t decimalNumberLength(const std::string& t) {
    auto digitsFrom = [&](size_t i) {
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        return i;
    };
    const size_t start = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    const size_t wholeEnd = digitsFrom(start);
    size_t end = wholeEnd;
    bool fraction = false;
    if (end < t.size() && t[end] == '.') {
        end = digitsFrom(end + 1);
        fraction = end > wholeEnd + 1;
    }
    if (wholeEnd == start && !fraction) return 0;
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        const size_t digits = end + 1 < t.size() && (t[end + 1] == '+' || t[end + 1] == '-') ? end + 2 : end + 1;
        const size_t exponentEnd = digitsFrom(digits);
        if (exponentEnd > digits) end = exponentEnd;
    }
    return end;
}

bool readDecimal(const std::string& text, double& value) {
    const std::string t = trim(text);
    if (t.empty() || decimalNumberLength(t) != t.size()) return false;
    double v = 0.0;
    parseNumber(t.c_str(), v);
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

// The plug-in keeps a plain value as a float, so the typed number is compared as the float it becomes:
// 0.1 is the minimum 0.1f, not below it.
void warnWhenOutOfRange(Host& host, int index, double value, const std::string& label, const std::string& text) {
    float lowest = 0.0f, highest = 0.0f;
    if (!describedRange(host, index, lowest, highest)) return;
    const bool fits = std::fabs(value) <= std::numeric_limits<float>::max();
    const float stored = fits ? static_cast<float>(value) : 0.0f;
    if (fits && stored >= std::min(lowest, highest) && stored <= std::max(lowest, highest)) return;
    warnLimited(host, index, label, text);
}

std::string nearestWords(const std::string& word, const std::vector<std::string>& candidates) {
    std::vector<std::pair<size_t, std::string>> scored;
    const std::string wanted = lower(word);
    for (const auto& candidate : candidates) scored.emplace_back(editDistance(wanted, lower(candidate)), candidate);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t limit = std::max<size_t>(2, word.size() / 3);
    std::string out;
    for (size_t i = 0; i < scored.size() && i < 3 && scored[i].first <= limit; ++i)
        out += (out.empty() ? "" : ", ") + scored[i].second;
    return out;
}

Quantity parseQuantity(const std::string& text) {
    Quantity q;
    const std::string t = trim(text);
    double v = 0.0;
    const size_t used = parseNumber(t.c_str(), v);
    if (used == 0 || !std::isfinite(v)) {
        q.unit = lower(t);
        return q;
    }
    q.hasNumber = true;
    q.typed = v;
    const std::string number = t.substr(0, used);
    const size_t dot = number.find('.');
    if (dot != std::string::npos) {
        size_t d = dot + 1;
        while (d < number.size() && std::isdigit(static_cast<unsigned char>(number[d]))) ++d;
        q.decimals = static_cast<int>(d - dot - 1);
    }
    q.unit = lower(trim(t.substr(used)));
    q.base = q.unit;
    zel::ValueUnit known;
    if (findUnit(q.unit.c_str(), known)) {
        q.scale = known.factor;
        q.base = baseName(known.quantity);
    }
    q.value = q.typed * q.scale;
    return q;
}

const nlohmann::ordered_json* paramDescription(Host& host, int index) {
    const auto* d = host.descriptor();
    if (!d || !d->contains("params") || !(*d)["params"].is_array() || index < 0 ||
        static_cast<size_t>(index) >= (*d)["params"].size())
        return nullptr;
    const auto& p = (*d)["params"][static_cast<size_t>(index)];
    return p.is_object() ? &p : nullptr;
}

namespace {

// Errors name the parameter in label; warnings, which do not stop the run, also say where the value
// was read (the automation file and line).
void setValue(Host& host, const Setting& setting) {
    const int index = parameterIndex(host, setting.key);
    const std::string label = "'" + setting.key + "' (" + host.paramName(index) + ")";
    const std::string subject = setting.where + label;
    if (setting.value.empty()) throw Error("no value given for " + label);
    if (describedKind(host, index) == "bool") {
        const auto on = switchWord(setting.value);
        if (!on) refuse(host, index, setting.value, label);
        host.setParameter(index, *on ? 1.0f : 0.0f);
        return;
    }
    rejectDecimalComma(setting.value, label);
    if (describedKind(host, index) != "choice") checkNumberForm(host, index, setting.value, label);
    const Quantity wanted = parseQuantity(setting.value);
    const ParsedValue parsed = tryPluginParser(host, index, setting, wanted, subject);
    if (parsed.done) return;
    if (parsed.unverified || parsed.limited) {
        host.setParameter(index, parsed.unverified ? *parsed.unverified : *parsed.limited);
        if (!parsed.unverified) warnLimited(host, index, subject, setting.value);
        return;
    }
    const float before = host.getParameter(index);
    std::string note;
    const bool found =
        wanted.hasNumber ? searchNumber(host, index, wanted, note) : searchWord(host, index, setting.value);
    if (found) {
        if (!note.empty())
            std::fprintf(stderr, "zel: warning: %s: %s is out of range, %s\n", subject.c_str(), setting.value.c_str(),
                         note.c_str());
        return;
    }
    host.setParameter(index, before);
    refuse(host, index, setting.value, label);
}

}  // namespace

void applySetting(Host& host, const Setting& setting) {
    if (setting.where.empty()) return setValue(host, setting);
    try {
        setValue(host, setting);
    } catch (const Error& e) {
        throw Error(setting.where + e.what());
    }
}

void applySettings(Host& host, const std::vector<std::string>& settings) {
    for (const auto& s : settings) applySetting(host, parseSetting(s));
}

std::string settingsSummary(const std::vector<std::string>& settings) {
    std::string out;
    for (const auto& s : settings) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

}  // namespace zel::tool
