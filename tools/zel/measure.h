// The magnitude response of a plug-in, measured from an impulse: at rest, and for dynamic bands also as
// they act at their full range and while a steady tone holds them at a chosen level.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

// The frequency span of responses and of their plots.
constexpr double kResponseLowHz = 20.0;
constexpr double kResponseHighHz = 20000.0;

// A set of curves, one per view of the response (Response::views), in dB at each of its frequencies.
struct Curves {
    std::string name;    // "full range", "at -20 dBFS"; empty for the response at rest
    std::string column;  // CSV column suffix: "full", "level_-20"; empty at rest
    std::vector<std::vector<double>> levels;
};

// What a curve shows: each output (from an impulse on every input), and, for plug-ins of two inputs and
// outputs, the mid and side signals (the mid from the same impulse, the side from one of opposite sign
// on the second input), so that a band placed on the side shows what it does there.
struct Response {
    double sampleRate = 48000.0;
    std::vector<double> frequencies;          // logarithmically spaced, Hz
    std::vector<std::string> views;           // "out 1", "out 2", ..., "mid", "side"
    std::vector<std::vector<double>> levels;  // per view, dB at each frequency, at rest
    double binHz = 1.0;                       // spacing of the full spectrum
    std::vector<std::vector<double>> bins;    // per view, dB at every FFT bin, at rest
    std::vector<Curves> dynamic;              // the dynamic bands as they act, when there are any
};

// Sends an impulse of the given peak level through the started plug-in after it has run on silence for
// settleSeconds, and returns the level of each view relative to the impulse. The impulse goes to every
// input, or only to input onlyInput (counted from 0) when that is not negative (then only the outputs
// are views).
Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput = -1, int points = 1201);

// Drops the views that show nothing of their own in any curve: mid and side when they are alike (no
// band acts on them apart), and the outputs when they are alike and the mid and side tell more.
void keepViewsThatShow(Response& r);

// The views whose curves are alike in every state, in groups ({0, 1} when both outputs are alike), and
// the name of a group as a legend gives it ("Out 1, 2", "Side").
std::vector<std::vector<size_t>> groupAlikeViews(const Response& r);
std::string viewsLabel(const Response& r, const std::vector<size_t>& group);

// Two curves that differ nowhere by more than 0.01 dB.
bool sameLevels(const std::vector<double>& a, const std::vector<double>& b);

// One level a render would measure: the output over the input at a frequency, in one view.
struct ToneGain {
    double hz = 0.0;
    size_t view = 0;
    double db = 0.0;  // NaN where the view carries none of the input (the side of a tone on every input)
};

// A steady sine on every input, or in the side: of opposite sign on the second input.
struct Sine {
    double hz = 0.0;
    bool side = false;
    bool operator==(const Sine&) const = default;
};

// Runs steady sines of peak amplitude each through the plug-in from a fresh start, with faint probes
// beside them, until its dynamics hold, and measures each gain.
void measureToneGains(Host& host, const std::vector<Sine>& tones, double amplitude, const std::vector<Sine>& probes,
                      double settleSeconds, std::vector<ToneGain>& gains);

// The level of one view at a frequency, interpolated between the FFT bins.
double levelAt(const Response& r, size_t view, double hz);

// Frequency and the level of every output, at rest and in every dynamic state, as CSV.
std::string responseCsv(const Response& r);

}  // namespace zel::tool
