// Reads "KEY=VALUE" settings: finds the parameter by id, name or index and turns the text into its value.
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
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

struct UnitScale {
    const char* unit;
    double scale;
    const char* base;
};

constexpr UnitScale kUnits[] = {
    {"hz", 1.0, "hz"}, {"khz", 1e3, "hz"}, {"k", 1e3, "hz"},  {"mhz", 1e6, "hz"}, {"s", 1.0, "s"},
    {"sec", 1.0, "s"}, {"ms", 1e-3, "s"},  {"us", 1e-6, "s"}, {"db", 1.0, "db"},  {"%", 1.0, "%"},
};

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

// The range of a described parameter with its unit, "-30 .. 30 dB"; empty when the plug-in describes none.
std::string rangeText(Host& host, int index) {
    const auto* p = paramDescription(host, index);
    if (!p || !p->contains("min") || !p->contains("max") || !(*p)["min"].is_number() || !(*p)["max"].is_number())
        return {};
    const std::string unit = host.paramLabel(index);
    return plainNumberText((*p)["min"].get<double>()) + " .. " + plainNumberText((*p)["max"].get<double>()) +
           (unit.empty() ? "" : " " + unit);
}

void warnLimited(Host& host, int index, const std::string& label, const std::string& text) {
    const std::string range = rangeText(host, index);
    const std::string unit = host.paramLabel(index);
    const std::string shown = host.paramDisplay(index) + (unit.empty() ? "" : " " + unit);
    std::fprintf(stderr, "zel: warning: %s: %s is out of range%s, limited to %s\n", label.c_str(), text.c_str(),
                 range.empty() ? "" : (" (" + range + ")").c_str(), shown.c_str());
}

// A bare number is a plain value; plug-ins that describe their ranges tell when it was limited.
void warnWhenOutOfRange(Host& host, int index, double value, const std::string& label, const std::string& text) {
    const auto* p = paramDescription(host, index);
    if (!p || !p->contains("min") || !p->contains("max") || !(*p)["min"].is_number() || !(*p)["max"].is_number())
        return;
    if (value >= (*p)["min"].get<double>() && value <= (*p)["max"].get<double>()) return;
    warnLimited(host, index, label, text);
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
    std::vector<std::pair<size_t, std::string>> scored;
    const std::string wanted = lower(key);
    for (int i = 0; i < host.numParams(); ++i) {
        std::string candidate = host.paramId(i);
        if (candidate.empty()) candidate = host.paramName(i);
        scored.emplace_back(editDistance(wanted, lower(candidate)), candidate);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t limit = std::max<size_t>(2, key.size() / 3);
    std::string out;
    for (size_t i = 0; i < scored.size() && i < 3 && scored[i].first <= limit; ++i)
        out += (out.empty() ? "" : ", ") + scored[i].second;
    return out;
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

// What the plug-in's own parser made of the text, tried as written and in the unit's base.
struct ParsedValue {
    bool done = false;                // set and accepted
    std::optional<float> unverified;  // taken, but the display cannot confirm it
    std::optional<float> limited;     // taken at an end of the range
};

ParsedValue tryPluginParser(Host& host, int index, const Setting& setting, const Quantity& wanted,
                            const std::string& label) {
    std::vector<std::string> candidates{setting.value};
    if (wanted.hasNumber && wanted.scale != 1.0) candidates.push_back(plainNumberText(wanted.value));
    const float before = host.getParameter(index);
    ParsedValue result;
    for (const auto& text : candidates) {
        host.setParameter(index, before);
        const bool taken = host.stringToParameter(index, text) || host.getParameter(index) != before;
        if (!taken) continue;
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

Setting parseSetting(const std::string& text) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) throw Error("setting '" + text + "' is not of the form KEY=VALUE");
    Setting s{trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
    if (s.key.empty()) throw Error("setting '" + text + "' names no parameter");
    return s;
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
    for (const auto& u : kUnits)
        if (q.unit == u.unit) {
            q.scale = u.scale;
            q.base = u.base;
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

void applySetting(Host& host, const Setting& setting) {
    const int index = parameterIndex(host, setting.key);
    const std::string label = "'" + setting.key + "' (" + host.paramName(index) + ")";
    if (setting.value.empty()) throw Error("no value given for " + label);
    if (describedKind(host, index) == "bool") {
        const auto on = switchWord(setting.value);
        if (!on) refuse(host, index, setting.value, label);
        host.setParameter(index, *on ? 1.0f : 0.0f);
        return;
    }
    const Quantity wanted = parseQuantity(setting.value);
    rejectDecimalComma(setting.value, label);
    const ParsedValue parsed = tryPluginParser(host, index, setting, wanted, label);
    if (parsed.done) return;
    if (parsed.unverified || parsed.limited) {
        host.setParameter(index, parsed.unverified ? *parsed.unverified : *parsed.limited);
        if (!parsed.unverified) warnLimited(host, index, label, setting.value);
        return;
    }
    const float before = host.getParameter(index);
    std::string note;
    const bool found =
        wanted.hasNumber ? searchNumber(host, index, wanted, note) : searchWord(host, index, setting.value);
    if (found) {
        if (!note.empty())
            std::fprintf(stderr, "zel: warning: %s: %s is out of range, %s\n", label.c_str(), setting.value.c_str(),
                         note.c_str());
        return;
    }
    host.setParameter(index, before);
    refuse(host, index, setting.value, label);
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
