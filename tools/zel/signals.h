// Test signals the tool generates itself, so demos and tests need no downloaded audio.
#pragma once

#include <cstdint>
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

// A signal generated block by block, the same samples however it is cut into blocks.
class SignalGenerator {
public:
    explicit SignalGenerator(const SignalSettings& request);  // throws Error for an unknown kind
    int64_t frames() const { return frames_; }
    // The next frames (at most) of the signal, interleaved; returns how many, 0 at the end.
    int64_t generate(float* interleaved, int64_t frames);

private:
    SignalSettings request_;
    int64_t frames_;
    double peak_;
    double topHz_;
    uint32_t noise_;
    int kind_ = 0;
    int64_t done_ = 0;
};

// The whole of a short signal. Throws Error for an unknown kind.
Audio generateSignal(const SignalSettings& request);

}  // namespace zel::tool
