// Test signals the tool generates itself, so demos and tests need no downloaded audio.
#pragma once

#include <string>

#include "audio.h"

namespace zel::tool {

struct SignalSettings {
    std::string kind = "demo";  // sine, noise, sweep, impulse, silence, demo
    double seconds = 6.0;
    int sampleRate = 48000;
    int channels = 2;
    double frequency = 1000.0;  // sine
    double levelDb = -12.0;     // peak level in dBFS
    unsigned seed = 1;
};

// Throws Error for an unknown kind.
Audio generateSignal(const SignalSettings& request);

}  // namespace zel::tool
