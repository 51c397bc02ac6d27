#include "settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "zel/text.h"

namespace zel::tool {

namespace {

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

// On and off words for a switch that shows itself as a number: 0 at one end, 1 at the other.
bool switchWord(Host& host, int index, const std::string& word) {
    const bool on = word == "on" || word == "true" || word == "yes";
    const bool off = word == "off" || word == "false" || word == "no";
    if (!on && !off) return false;
    const Quantity none;
    host.setParameter(index, 0.0f);
    const double atLow = shownValueIn(host, index, none);
    host.setParameter(index, 1.0f);
    const double atHigh = shownValueIn(host, index, none);
    if (atLow != 0.0 || atHigh != 1.0) return false;
    host.setParameter(index, on ? 1.0f : 0.0f);
    return true;
}

// Drives a plug-in without a text parser through its display: bisection for numbers (the display is
// assumed monotonic), a scan for words.
bool searchByDisplay(Host& host, int index, const Quantity& wanted, const std::string& text, std::string& note) {
    if (wanted.hasNumber) {
        const double target = wanted.base.empty() ? wanted.typed : wanted.value;
        host.setParameter(index, 0.0f);
        const double atLow = shownValueIn(host, index, wanted);
        host.setParameter(index, 1.0f);
        const double atHigh = shownValueIn(host, index, wanted);
        if (std::isnan(atLow) || std::isnan(atHigh) || atLow == atHigh) return false;
        const bool rising = atHigh > atLow;
        const double lowest = std::min(atLow, atHigh), highest = std::max(atLow, atHigh);
        if (target <= lowest || target >= highest) {
            const bool toLow = (target <= lowest) == rising;
            host.setParameter(index, toLow ? 0.0f : 1.0f);
            if (matches(wanted, shownQuantity(host, index)) != Match::Yes)
                note = "limited to " + host.paramDisplay(index);
            return true;
        }
        float lo = 0.0f, hi = 1.0f;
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
    const std::string want = lower(trim(text));
    constexpr int kSteps = 1024;
    int first = -1, last = -1;
    for (int i = 0; i <= kSteps; ++i) {
        const float v = static_cast<float>(i) / kSteps;
        host.setParameter(index, v);
        const std::string shown = lower(trim(host.paramDisplay(index)));
        const std::string withLabel = lower(trim(host.paramDisplay(index) + " " + host.paramLabel(index)));
        const bool hit = shown == want || withLabel == want;
        if (hit && first < 0) first = i;
        if (hit) last = i;
        if (!hit && first >= 0) break;
    }
    if (first < 0) return switchWord(host, index, want);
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

// A bare number is a plain value; plug-ins that describe their ranges tell when it was limited.
void warnWhenOutOfRange(Host& host, int index, double value, const std::string& label, const std::string& text) {
    const auto* d = host.descriptor();
    if (!d || !d->contains("params") || !(*d)["params"].is_array() ||
        static_cast<size_t>(index) >= (*d)["params"].size())
        return;
    const auto& p = (*d)["params"][static_cast<size_t>(index)];
    if (!p.is_object() || !p.contains("min") || !p.contains("max") || !p["min"].is_number() || !p["max"].is_number())
        return;
    if (value >= p["min"].get<double>() && value <= p["max"].get<double>()) return;
    std::fprintf(stderr, "zel: warning: %s: %s is out of range, limited to %s\n", label.c_str(), text.c_str(),
                 host.paramDisplay(index).c_str());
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

void applySetting(Host& host, const Setting& setting) {
    const int index = host.findParam(setting.key);
    if (index < 0)
        throw Error("unknown parameter '" + setting.key + "' in " + host.displayName() +
                    " (see 'zel info' for ids, names and indices)");
    const std::string label = "'" + setting.key + "' (" + host.paramName(index) + ")";
    if (setting.value.empty()) throw Error("no value given for " + label);

    const Quantity wanted = parseQuantity(setting.value);
    rejectDecimalComma(setting.value, label);
    std::vector<std::string> candidates{setting.value};
    if (wanted.hasNumber && wanted.scale != 1.0) candidates.push_back(plainNumberText(wanted.value));

    const float before = host.getParameter(index);
    std::optional<float> unverified, limited;
    for (const auto& text : candidates) {
        host.setParameter(index, before);
        const bool taken = host.stringToParameter(index, text) || host.getParameter(index) != before;
        if (!taken) continue;
        // Words and bare numbers are the plug-in's business; numbers with units are checked.
        if (!wanted.hasNumber) return;
        if (wanted.unit.empty()) {
            warnWhenOutOfRange(host, index, wanted.typed, label, setting.value);
            return;
        }
        const Quantity shown = shownQuantity(host, index);
        const Match m = matches(wanted, shown);
        if (m == Match::Yes) return;
        const float now = host.getParameter(index);
        if (m == Match::Unknown && !unverified) unverified = now;
        if (m == Match::No && (now <= 0.0f || now >= 1.0f) && !limited) limited = now;
    }
    if (unverified) {
        host.setParameter(index, *unverified);
        return;
    }
    if (limited) {
        host.setParameter(index, *limited);
        std::fprintf(stderr, "zel: warning: %s: %s is out of range, limited to %s\n", label.c_str(),
                     setting.value.c_str(), host.paramDisplay(index).c_str());
        return;
    }
    std::string note;
    if (searchByDisplay(host, index, wanted, setting.value, note)) {
        if (!note.empty())
            std::fprintf(stderr, "zel: warning: %s: %s is out of range, %s\n", label.c_str(), setting.value.c_str(),
                         note.c_str());
        return;
    }
    host.setParameter(index, before);
    throw Error("plug-in refuses the value '" + setting.value + "' for " + label);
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
