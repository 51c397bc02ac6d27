// Dynamic bands of plug-ins that describe them through parameter ids: a band PREFIX has a gain
// PREFIX_gain and a dynamic range PREFIX_drange, which its gain moves through as the level of its region
// rises, and may have PREFIX_on and PREFIX_freq.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "measure.h"

namespace zel::tool {

struct DynamicBand {
    std::string prefix;
    int gain = -1, range = -1, on = -1, freq = -1;  // parameter indices, -1 when absent
};

// The bands that are switched on and have a dynamic range other than 0.
std::vector<DynamicBand> activeDynamicBands(Host& host);

struct ImpulseSettings {
    double level = 1.0;  // peak, linear
    double settleSeconds = 0.5;
    int onlyInput = -1;
};

// Adds to r the curves of the dynamic bands whose gain moves their curve, as they act: at their full
// range, and held by steady tones at each of levelsDb (peak dBFS) at the bands' frequencies, drawn as a
// render of those tones measures the bands. Measures r itself with every band at rest. The started
// plug-in keeps the settings it had.
void measureDynamicBands(Host& host, Response& r, const std::vector<DynamicBand>& bands,
                         const std::vector<double>& levelsDb, const ImpulseSettings& impulse);

}  // namespace zel::tool
