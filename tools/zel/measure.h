// The magnitude response of a plug-in, measured from an impulse, and its plot.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

struct Response {
    double sampleRate = 48000.0;
    std::vector<double> frequencies;          // logarithmically spaced, Hz
    std::vector<std::vector<double>> levels;  // per output channel, dB at each frequency
    double binHz = 1.0;                       // spacing of the full spectrum
    std::vector<std::vector<double>> bins;    // per output channel, dB at every FFT bin
};

// Sends an impulse of the given peak level through the started plug-in after it has run on silence for
// settleSeconds, and returns the level of each output relative to the impulse. The impulse goes to every
// input, or only to input onlyInput (counted from 0) when that is not negative.
Response measureResponse(Host& host, double impulseLevel, double settleSeconds, int onlyInput = -1, int points = 1201);

// The level of one channel at a frequency, interpolated between the FFT bins.
double levelAt(const Response& r, size_t channel, double hz);

struct PlotStyle {
    int width = 1000;
    int height = 560;
    double range = 0.0;  // dB above and below 0 dB; 0 chooses from the curves
    std::string title;
};

void writeResponsePng(const std::string& path, const Response& r, const PlotStyle& style);
void writeResponseSvg(const std::string& path, const Response& r, const PlotStyle& style);
std::string responseCsv(const Response& r);

}  // namespace zel::tool
