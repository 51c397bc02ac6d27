// Non-finite samples replaced by silence, counted and located.
#include "non_finite.h"

#include <cmath>
#include <cstdio>

namespace zel::tool {

// Works in place, block after block: the counts carry over between calls, so one object follows
// one stream.
void NonFiniteSamples::silence(float* interleaved, int64_t frames, int channels) {
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            float& v = interleaved[i * channels + c];
            if (std::isfinite(v)) continue;
            if (count_++ == 0) {
                // frames_ still excludes this block here: after two blocks of 512 frames, i = 10
                // gives frame 1034.
                firstFrame_ = frames_ + i;
                firstChannel_ = c;
            }
            v = 0.0f;
        }
    frames_ += frames;
}

// Meaningful only once count() is above 0; until then firstFrame_ is -1. Frames are counted from
// 0, channels from 1.
std::string NonFiniteSamples::summary(int sampleRate) const {
    char text[160];
    std::snprintf(
        text, sizeof text, "%lld sample%s not finite (NaN or infinite), the first at %.3f s (frame %lld, channel %d)",
        static_cast<long long>(count_), count_ == 1 ? " that is" : "s that are",
        static_cast<double>(firstFrame_) / sampleRate, static_cast<long long>(firstFrame_), firstChannel_ + 1);
    return text;
}

}  // namespace zel::tool
