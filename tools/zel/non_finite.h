// Samples that are NaN or infinite. One of them in a plug-in's input turns the rest of its block (and
// any filter memory it reaches) into NaN too, and a file of them plays as noise or silence depending on
// the player; so a render replaces them by 0 on the way in and out, counts them and names the first.
#pragma once

#include <cstdint>
#include <string>

namespace zel::tool {

class NonFiniteSamples {
public:
    // Replaces every sample of the interleaved frames that is not a finite number by 0.
    void silence(float* interleaved, int64_t frames, int channels);
    int64_t count() const { return count_; }
    // "3 samples that are not finite (NaN or infinite), the first at 0.500 s (frame 24000, channel 1)"
    std::string summary(int sampleRate) const;

private:
    int64_t count_ = 0;
    int64_t frames_ = 0;  // frames seen so far
    int64_t firstFrame_ = -1;
    int firstChannel_ = 0;
};

}  // namespace zel::tool
