// Requests from a control thread while the audio thread processes, through the library's real entry
// point: values stay normalised, chunks stay whole, the output stays finite, and instances share nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/vst_host.h"

namespace {

using namespace zel::vst2;
using zeltest::Instance;
using zeltest::Library;

// Loads the plug-in library on the first call and keeps it for all the tests, which create their
// instances from it. The first two tests start an instance, then hand processWhile a lambda that
// it calls on the test's thread for as long as a second thread is processing blocks. The last test
// has no control thread: it renders each instance alone, then all of them at once, and compares
// the samples. Random values come from seeded Sequence objects, none of which is used by two
// threads.
const Library& orvane() {
    static const Library library(ORVANE_PATH);
    return library;
}

// The output gain at index 0 and 8 bands of 12 fields: 1 + 8 * 12 = 97, so the last index is 96.
constexpr int kParams = 97;
constexpr int kBlock = 64;

// Deterministic values for both threads, so a failure repeats.
struct Sequence {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // Keeps the upper 24 bits, which a float holds exactly, so the result never rounds up to 1:
    // the largest is 16777215 / 16777216.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// One stereo block of host buffers.
struct Block {
    std::vector<float> in[2], out[2];
    // These point into the vectors above, so the vectors must not be resized after construction,
    // and a copied Block would still point at the buffers of its source.
    float* inputs[2];
    float* outputs[2];
    explicit Block(uint32_t seed) {
        Sequence s{seed};
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kBlock);
            out[c].assign(kBlock, 0.0f);
            for (float& x : in[c]) x = s.unit() * 2.0f - 1.0f;
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    bool finite() const {
        for (const auto& c : out)
            for (float x : c)
                if (!std::isfinite(x)) return false;
        return true;
    }
};

std::vector<uint8_t> saveChunk(Instance& fx) {
    void* data = nullptr;
    const intptr_t size = fx.dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied at once, because the pointer leads to memory the plug-in owns and may reuse on a
    // later request.
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Runs `blocks` blocks on an audio thread while `control` runs on this thread until the audio is done.
// Returns whether every output sample was finite.
template <class Control>
bool processWhile(Instance& fx, int blocks, Control control) {
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        Block block(7);
        for (int n = 0; n < blocks; ++n) {
            fx.processReplacing(block.inputs, block.outputs, kBlock);
            // Only ever cleared, so one bad block is remembered to the end.
            if (!block.finite()) finite = false;
        }
        done = true;
    });
    Sequence s{11};
    while (!done.load()) control(s);
    // The thread refers to done, finite and fx by reference, so it must end before this function
    // returns.
    audio.join();
    return finite.load();
}

TEST(Threads, ParametersSetAndReadWhileProcessing) {
    auto fx = Instance::create(orvane());
    ASSERT_TRUE(fx);
    fx->start(48000.0f, kBlock);
    bool inRange = true;
    const bool finite = processWhile(*fx, 1500, [&](Sequence& s) {
        fx->setParameter(s.below(kParams), s.unit());
        const float v = fx->getParameter(s.below(kParams));
        // Written as a negation so that NaN, which fails both comparisons, counts as out of range
        // too.
        if (!(v >= 0.0f && v <= 1.0f)) inRange = false;
        char text[64];
        fx->dispatch(effGetParamDisplay, s.below(kParams), 0, text);
    });
    EXPECT_TRUE(finite);
    EXPECT_TRUE(inRange);
}

TEST(Threads, ChunksSavedAndLoadedWhileProcessing) {
    auto fx = Instance::create(orvane());
    ASSERT_TRUE(fx);
    fx->start(48000.0f, kBlock);
    const std::vector<uint8_t> original = saveChunk(*fx);
    ASSERT_FALSE(original.empty());
    bool whole = true;
    int round = 0;
    const bool finite = processWhile(*fx, 1000, [&](Sequence& s) {
        const std::vector<uint8_t> chunk = saveChunk(*fx);
        // Only size and header can be compared: a parameter moved in an earlier round may make the
        // contents differ from the original.
        if (chunk.size() != original.size() || std::memcmp(chunk.data(), "ZELP", 4) != 0) whole = false;
        // Odd rounds load the original chunk, even rounds move one parameter, so loads keep
        // meeting a state that has changed.
        if (++round % 2) {
            std::vector<uint8_t> copy = original;
            fx->dispatch(effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data());
        } else {
            fx->setParameter(s.below(kParams), s.unit());
        }
    });
    EXPECT_TRUE(finite);
    EXPECT_TRUE(whole);
}

// Four instances, each on its own audio thread, sound exactly as each does alone.
TEST(Threads, InstancesOnTheirOwnThreadsShareNothing) {
    constexpr int kInstances = 4, kBlocks = 100;
    auto render = [](Instance& fx, int which) {
        std::vector<float> out;
        // Rate, parameter values and input all depend on which, so state leaking between instances
        // would show: instance 0 runs at 44100 Hz, instance 3 at 44400 Hz.
        fx.start(44100.0f + 100.0f * static_cast<float>(which), kBlock);
        Sequence s{static_cast<uint32_t>(which + 1)};
        for (int i = 0; i < kParams; ++i) fx.setParameter(i, s.unit());
        Block block(static_cast<uint32_t>(which + 3));
        for (int n = 0; n < kBlocks; ++n) {
            fx.processReplacing(block.inputs, block.outputs, kBlock);
            out.insert(out.end(), block.out[0].begin(), block.out[0].end());
            out.insert(out.end(), block.out[1].begin(), block.out[1].end());
        }
        return out;
    };
    // Sized before any thread starts; each thread then writes only its own element, so no lock is
    // needed.
    std::vector<std::vector<float>> alone(kInstances), together(kInstances);
    for (int k = 0; k < kInstances; ++k) {
        auto fx = Instance::create(orvane());
        ASSERT_TRUE(fx);
        alone[static_cast<size_t>(k)] = render(*fx, k);
    }
    std::vector<std::unique_ptr<Instance>> fxs;
    for (int k = 0; k < kInstances; ++k) fxs.push_back(Instance::create(orvane()));
    std::vector<std::thread> threads;
    for (int k = 0; k < kInstances; ++k)
        threads.emplace_back([&, k] { together[static_cast<size_t>(k)] = render(*fxs[static_cast<size_t>(k)], k); });
    for (auto& t : threads) t.join();
    for (int k = 0; k < kInstances; ++k)
        EXPECT_EQ(together[static_cast<size_t>(k)], alone[static_cast<size_t>(k)]) << k;
}

}  // namespace
