// The response plot: level against frequency on a logarithmic axis, drawn with cairo as PNG or SVG.
#pragma once

#include <string>

#include "measure.h"

namespace zel::tool {

struct PlotStyle {
    int width = 1000;
    int height = 560;
    double range = 0.0;  // dB above and below 0 dB; 0 chooses from the curves
    std::string title;
};

void writeResponsePng(const std::string& path, const Response& r, const PlotStyle& style);
void writeResponseSvg(const std::string& path, const Response& r, const PlotStyle& style);

}  // namespace zel::tool
