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

// Plain values with every dynamic band at rest: no range, so the band stays at its gain.
std::vector<float> atRest(std::vector<float> values, const std::vector<DynamicBand>& bands) {
    for (const auto& b : bands) values[static_cast<size_t>(b.range)] = 0.0f;
    return values;
}

// The gain a band is drawn with when extraDb is added to it, within the gain's limits (with a warning
// that names the band when warn is set).
float limitedGain(Host& host, const DynamicBand& b, const std::vector<float>& values, double extraDb, bool warn) {
    const double wanted = double(values[static_cast<size_t>(b.gain)]) + extraDb;
    const double limited = std::clamp(wanted, plainMin(host, b.gain, wanted), plainMax(host, b.gain, wanted));
    if (warn && limited != wanted)
        std::fprintf(stderr, "zel: warning: band %s reaches %s dB at its full range; drawn at the gain's limit\n",
                     b.prefix.c_str(), levelText(wanted).c_str());
    return static_cast<float>(limited);
}

void setValues(Host& host, const std::vector<float>& values) {
    if (!host.setPlainValues(values)) throw Error(host.displayName() + " refused the values of its dynamic bands");
}

bool sameCurves(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    for (size_t v = 0; v < a.size() && v < b.size(); ++v)
        if (!sameLevels(a[v], b[v])) return false;
    return a.size() == b.size();
}

Response measureWith(Host& host, const std::vector<float>& values, const ImpulseSettings& impulse) {
    setValues(host, values);
    return measureResponse(host, impulse.level, impulse.settleSeconds, impulse.onlyInput);
}

// A band drawn as a tone holds it: the level its curve must reach at one frequency in one view (the
// target, which a render of the tones measures), and the gain added to it to get there.
struct HeldBand {
    const DynamicBand* band = nullptr;
    double rangeDb = 0.0;
    Response alone;  // the curves with this band alone at its full range
    ToneGain target;
    double extraDb = 0.0;
};

double effectOf(const HeldBand& h, const Response& rest, size_t view, double hz) {
    return levelAt(h.alone, view, hz) - levelAt(rest, view, hz);
}

// A band's own frequency is its target where its gain moves the curve there by this share of the gain
// at least; elsewhere (a tilt turns around its frequency) the target is where the band acts most and
// the other bands least.
constexpr double kLeastShare = 0.25;

// The band's own frequency, in the view where its gain moves the curve most there; false when that is
// less than kLeastShare of its range.
bool targetAtOwnFrequency(HeldBand& h, double bandHz, const Response& rest) {
    double best = 0.0;
    for (size_t v = 0; v < rest.views.size(); ++v)
        if (std::fabs(effectOf(h, rest, v, bandHz)) > std::fabs(best) + 1e-9) {
            best = effectOf(h, rest, v, bandHz);
            h.target = {bandHz, v, 0.0};
        }
    return std::fabs(best) >= kLeastShare * std::fabs(h.rangeDb);
}

// The frequency and view where the band acts most and the other bands least.
void targetWhereBandActsMost(HeldBand& h, const std::vector<HeldBand>& held, const Response& rest) {
    double bestScore = -HUGE_VAL;
    for (size_t v = 0; v < rest.views.size(); ++v)
        for (const double hz : rest.frequencies) {
            double score = std::fabs(effectOf(h, rest, v, hz));
            for (const auto& other : held)
                if (&other != &h) score -= std::fabs(effectOf(other, rest, v, hz));
            if (score > bestScore) {
                bestScore = score;
                h.target = {hz, v, 0.0};
            }
        }
}

void chooseTargets(std::vector<HeldBand>& held, const std::vector<float>& values, const Response& rest) {
    for (auto& h : held)
        if (!targetAtOwnFrequency(h, values[static_cast<size_t>(h.band->freq)], rest))
            targetWhereBandActsMost(h, held, rest);
}

// The least-squares solution x of a x = b (a of rows b.size(), columns x.size()), through the normal
// equations with a trace of damping, so that two bands with one target share the step.
std::vector<double> leastSquares(const std::vector<std::vector<double>>& a, const std::vector<double>& b) {
    const size_t n = a.empty() ? 0 : a.front().size();
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
    double trace = 0.0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            for (size_t r = 0; r < a.size(); ++r) m[i][j] += a[r][i] * a[r][j];
        for (size_t r = 0; r < a.size(); ++r) m[i][n] += a[r][i] * b[r];
        trace += m[i][i];
    }
    for (size_t i = 0; i < n; ++i) m[i][i] += 1e-6 * trace + 1e-12;
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        std::swap(m[col], m[pivot]);
        for (size_t r = 0; r < n; ++r) {
            if (r == col) continue;
            const double f = m[r][col] / m[col][col];
            for (size_t k = col; k <= n; ++k) m[r][k] -= f * m[col][k];
        }
    }
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = m[i][n] / m[i][i];
    return x;
}

// The curves while the tones hold the bands at one level: a render of the tones measures every target,
// and the bands, at rest with their gains moved (within their ranges) until the curves meet the targets,
// are measured from an impulse as at rest. So the held curves are the bands' own designs at the gains a
// render reaches, free of the noise a probe on top of a moving band would bring.
Curves heldCurves(Host& host, const std::vector<float>& values, const std::vector<float>& rest,
                  std::vector<HeldBand> held, const Response& atRest, double amplitude,
                  const ImpulseSettings& impulse) {
    // One tone at each band's frequency: in the side for a band that acts there, else on every input.
    std::vector<Sine> tones, probes;
    std::vector<ToneGain> targets;
    for (const auto& h : held) {
        const bool side = atRest.views[h.target.view] == "side";
        const Sine tone{values[static_cast<size_t>(h.band->freq)], side};
        if (std::find(tones.begin(), tones.end(), tone) == tones.end()) tones.push_back(tone);
        if (h.target.hz != tone.hz) probes.push_back({h.target.hz, side});
        targets.push_back(h.target);
    }
    setValues(host, values);
    measureToneGains(host, tones, amplitude, probes, std::max(impulse.settleSeconds, 1.0), targets);
    // The bands whose target the tones reach; how each of their gains moves each of their targets.
    std::vector<size_t> reached;
    for (size_t i = 0; i < held.size(); ++i)
        if (std::isfinite(targets[i].db)) reached.push_back(i);
    std::vector<std::vector<double>> slopes(reached.size(), std::vector<double>(reached.size()));
    for (size_t r = 0; r < reached.size(); ++r)
        for (size_t c = 0; c < reached.size(); ++c) {
            const auto& t = targets[reached[r]];
            slopes[r][c] = effectOf(held[reached[c]], atRest, t.view, t.hz) / held[reached[c]].rangeDb;
        }
    constexpr int kMostRounds = 12;
    constexpr double kCloseEnoughDb = 0.002;
    Response r;
    for (int round = 0;; ++round) {
        std::vector<float> moved = rest;
        for (const auto& h : held)
            moved[static_cast<size_t>(h.band->gain)] = limitedGain(host, *h.band, rest, h.extraDb, false);
        r = measureWith(host, moved, impulse);
        std::vector<double> misses;
        double worst = 0.0;
        for (const size_t i : reached) {
            misses.push_back(targets[i].db - levelAt(r, targets[i].view, targets[i].hz));
            worst = std::max(worst, std::fabs(misses.back()));
        }
        if (worst < kCloseEnoughDb || round + 1 == kMostRounds) break;
        const auto step = leastSquares(slopes, misses);
        for (size_t c = 0; c < reached.size(); ++c) {
            HeldBand& h = held[reached[c]];
            h.extraDb = std::clamp(h.extraDb + step[c], std::min(0.0, h.rangeDb), std::max(0.0, h.rangeDb));
        }
    }
    return {"", "", std::move(r.levels)};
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
    const std::vector<float> rest = atRest(*values, bands);
    r = measureWith(host, rest, impulse);
    // Only bands whose gain moves their curve have a dynamic curve: a notch, a cut or a band pass with a
    // range draws at rest, as it sounds.
    std::vector<HeldBand> held;
    std::vector<float> full = rest;
    for (const auto& b : bands) {
        const auto gain = static_cast<size_t>(b.gain);
        std::vector<float> alone = rest;
        alone[gain] = limitedGain(host, b, rest, (*values)[static_cast<size_t>(b.range)], false);
        Response moved = measureWith(host, alone, impulse);
        if (sameCurves(moved.levels, r.levels)) continue;
        full[gain] = limitedGain(host, b, rest, (*values)[static_cast<size_t>(b.range)], true);
        if (b.freq >= 0) held.push_back({&b, double(alone[gain]) - double(rest[gain]), std::move(moved), {}, 0.0});
    }
    if (full != rest) r.dynamic.push_back({"full range", "full", measureWith(host, full, impulse).levels});
    chooseTargets(held, *values, r);
    if (!held.empty())
        for (double db : levelsDb) {
            Curves curves = heldCurves(host, *values, rest, held, r, std::pow(10.0, db / 20.0), impulse);
            curves.name = "at " + levelText(db) + " dBFS";
            curves.column = "level_" + levelText(db);
            r.dynamic.push_back(std::move(curves));
        }
    setValues(host, *values);
}

}  // namespace zel::tool
