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

// A set of curves, one per output channel, in dB at each frequency of the response.
struct Curves {
    std::string name;    // "full range", "at -20 dBFS"; empty for the response at rest
    std::string column;  // CSV column suffix: "full", "level_-20"; empty at rest
    std::vector<std::vector<double>> levels;
};

struct Response {
    double sampleRate = 48000.0;
    std::vector<double> frequencies;          // logarithmically spaced, Hz
    std::vector<std::vector<double>> levels;  // per output channel, dB at each frequency, at rest
    double binHz = 1.0;                       // spacing of the full spectrum
    std::vector<std::vector<double>> bins;    // per output channel, dB at every FFT bin, at rest
    std::vector<Curves> dynamic;              // the dynamic bands as they act, when there are any
};

// Sends an impulse of the given peak level through the started plug-in after it has run on silence for
// settleSeconds, and returns the level of each output relative to the impulse. The impulse goes to every
// input, or only to input onlyInput (counted from 0) when that is not negative.
Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput = -1, int points = 1201);

// The response while steady sines of the given peak amplitude at the given frequencies run through the
// started plug-in: the sines hold its dynamics, and the difference between a run with a small impulse
// on top and one without is the impulse response in that state.
Curves measureHeld(Host& host, const Response& rest, const std::vector<double>& toneHz, double amplitude,
                   double settleSeconds);

// The level of one channel at a frequency, interpolated between the FFT bins.
double levelAt(const Response& r, size_t channel, double hz);

// Frequency and the level of every output, at rest and in every dynamic state, as CSV.
std::string responseCsv(const Response& r);

}  // namespace zel::tool
