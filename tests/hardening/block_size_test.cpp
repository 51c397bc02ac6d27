// A block size from the host is only announced: a garbage one must neither cost gigabytes nor change
// the sound of the blocks that do arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "OrvaneEq.h"
#include "support/allocation_watch.h"
#include "support/plugin_instance.h"

namespace {

using Fx = zeltest::PluginInstance<OrvaneEq>;

std::vector<float> render(Fx& fx, intptr_t announced, int frames) {
    fx.dispatch(zel::vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(zel::vst2::effSetBlockSize, 0, announced);
    fx.dispatch(zel::vst2::effMainsChanged, 0, 1);
    // A dynamic bell on band 1, so the sub-block size matters to the sound.
    fx.plugin().set(orvane::paramIndex(0, orvane::kFieldOn), 1.0f);
    fx.plugin().set(orvane::paramIndex(0, orvane::kFieldGain), 6.0f);
    fx.plugin().set(orvane::paramIndex(0, orvane::kFieldDynRange), -12.0f);
    std::vector<float> left(static_cast<size_t>(frames)), right(left);
    for (int k = 0; k < frames; ++k)
        left[static_cast<size_t>(k)] = right[static_cast<size_t>(k)] = std::sin(0.05f * static_cast<float>(k));
    float* io[2] = {left.data(), right.data()};
    fx.effect()->processReplacing(fx.effect(), io, io, frames);
    return left;
}

// Refuses, while it lives, every allocation larger than the signal path needs for its largest sub-block
// (two channels of floats).
class LargestSubBlockMemory {
public:
    LargestSubBlockMemory() { zeltest::allocations::refuseAbove = 2 * OrvaneEq::kMaxSubBlockFrames * sizeof(float); }
    ~LargestSubBlockMemory() { zeltest::allocations::refuseAbove = SIZE_MAX; }
    LargestSubBlockMemory(const LargestSubBlockMemory&) = delete;
    LargestSubBlockMemory& operator=(const LargestSubBlockMemory&) = delete;
};

// A plug-in that took the announcement for its memory would be refused it and fall silent.
TEST(AnnouncedBlockSize, GarbageSizesCostAtMostTheLargestSubBlock) {
    Fx largest;
    const std::vector<float> expected = render(largest, static_cast<intptr_t>(OrvaneEq::kMaxSubBlockFrames), 256);
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0.5f);
    for (intptr_t announced : {intptr_t{INT32_MAX}, intptr_t{0x7E000100}, intptr_t{1} << 20}) {
        Fx fx;
        const LargestSubBlockMemory limit;
        EXPECT_EQ(render(fx, announced, 256), expected) << announced;
    }
}

TEST(AnnouncedBlockSize, AHugeAnnouncementSoundsLikeTheLargestRealOne) {
    constexpr int kFrames = static_cast<int>(OrvaneEq::kMaxSubBlockFrames) + 4000;
    Fx huge, largest;
    EXPECT_EQ(render(huge, INT32_MAX, kFrames),
              render(largest, static_cast<intptr_t>(OrvaneEq::kMaxSubBlockFrames), kFrames));
}

// The processing wrapper leaves the outputs to the plug-in, which says it writes them all: whatever they held before,
// every output the host gives holds the block's sound afterwards, silence where there is no left output.
TEST(HostBuffers, EveryOutputGivenIsWrittenInEveryBlock) {
    constexpr int kFrames = 96;
    const float stale = std::nanf("");
    for (bool leftGiven : {true, false}) {
        Fx fx;
        fx.dispatch(zel::vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        fx.dispatch(zel::vst2::effMainsChanged, 0, 1);
        std::vector<float> in(kFrames, 0.25f), left(kFrames, stale), right(kFrames, stale);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {leftGiven ? left.data() : nullptr, right.data()};
        for (int block = 0; block < 2; ++block) {
            fx.effect()->processReplacing(fx.effect(), ins, outs, kFrames);
            for (int k = 0; k < kFrames; ++k) {
                const size_t i = size_t(k);
                const bool written = leftGiven ? std::isfinite(left[i]) && std::isfinite(right[i]) : right[i] == 0.0f;
                ASSERT_TRUE(written) << "block " << block << ", frame " << k << ", left output given: " << leftGiven;
            }
            std::fill(left.begin(), left.end(), stale);
            std::fill(right.begin(), right.end(), stale);
        }
    }
}

}  // namespace
