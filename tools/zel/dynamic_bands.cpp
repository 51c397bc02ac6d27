// The curves of dynamic bands: at rest, at their full range and held at chosen levels.
#include "dynamic_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

double plainMax(Host& host, int index, double fallback) {
    const auto* p = paramDescription(host, index);
    return p && p->contains("max") && (*p)["max"].is_number() ? (*p)["max"].get<double>() : fallback;
}

double plainMin(Host& host, int index, double fallback) {
    const auto* p = paramDescription(host, index);
    return p && p->contains("min") && (*p)["min"].is_number() ? (*p)["min"].get<double>() : fallback;
}

std::string levelText(double db) {
    std::string s;
    appendGeneral9(s, db);
    return s;
}

// Plain values with every dynamic band at rest (no range), or at its full range (the range added to
// the gain and taken off the range).
std::vector<float> bandsAt(Host& host, std::vector<float> values, const std::vector<DynamicBand>& bands, bool full) {
    for (const auto& b : bands) {
        auto& gain = values[static_cast<size_t>(b.gain)];
        auto& range = values[static_cast<size_t>(b.range)];
        if (full) {
            const double wanted = double(gain) + range;
            const double limited = std::clamp(wanted, plainMin(host, b.gain, wanted), plainMax(host, b.gain, wanted));
            if (limited != wanted)
                std::fprintf(stderr,
                             "zel: warning: band %s reaches %s dB at its full range; drawn at the gain's limit\n",
                             b.prefix.c_str(), levelText(wanted).c_str());
            gain = static_cast<float>(limited);
        }
        range = 0.0f;
    }
    return values;
}

void setValues(Host& host, const std::vector<float>& values) {
    if (!host.setPlainValues(values)) throw Error(host.displayName() + " refused the values of its dynamic bands");
}

}  // namespace

std::vector<DynamicBand> activeDynamicBands(Host& host) {
    const auto values = host.plainValues();
    if (!values) return {};
    std::vector<DynamicBand> bands;
    for (int i = 0; i < host.numParams(); ++i) {
        const std::string id = host.paramId(i);
        if (!endsWith(id, "_drange")) continue;
        DynamicBand b;
        b.prefix = id.substr(0, id.size() - 7);
        b.range = i;
        for (int j = 0; j < host.numParams(); ++j) {
            const std::string other = host.paramId(j);
            if (other == b.prefix + "_gain") b.gain = j;
            if (other == b.prefix + "_on") b.on = j;
            if (other == b.prefix + "_freq") b.freq = j;
        }
        const bool on = b.on < 0 || (*values)[static_cast<size_t>(b.on)] >= 0.5f;
        if (b.gain >= 0 && on && (*values)[static_cast<size_t>(i)] != 0.0f) bands.push_back(b);
    }
    return bands;
}

void measureDynamicBands(Host& host, Response& r, const std::vector<DynamicBand>& bands,
                         const std::vector<double>& levelsDb, const ImpulseSettings& impulse) {
    const auto values = host.plainValues();
    if (!values) return;
    setValues(host, bandsAt(host, *values, bands, false));
    r = measureResponse(host, impulse.level, impulse.settleSeconds, impulse.onlyInput);
    setValues(host, bandsAt(host, *values, bands, true));
    Curves full = {"full range", "full",
                   measureResponse(host, impulse.level, impulse.settleSeconds, impulse.onlyInput).levels};
    r.dynamic.push_back(std::move(full));
    setValues(host, *values);
    std::vector<double> tones;
    for (const auto& b : bands)
        if (b.freq >= 0) tones.push_back((*values)[static_cast<size_t>(b.freq)]);
    if (tones.empty()) return;
    for (double db : levelsDb) {
        // One tone at the level at each band's frequency: a band's detector sees about that level.
        Curves held = measureHeld(host, r, tones, std::pow(10.0, db / 20.0), std::max(impulse.settleSeconds, 1.0));
        held.name = "at " + levelText(db) + " dBFS";
        held.column = "level_" + levelText(db);
        r.dynamic.push_back(std::move(held));
    }
}

}  // namespace zel::tool
