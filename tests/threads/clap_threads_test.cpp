// The CLAP edition from two threads, as CLAP hosts drive it: the audio thread processes blocks with
// parameter events at odd frames while the main thread reads values and texts and saves and loads the
// state. scripts/test-threads runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <zel/clap/param_ids.h>

#include "clap/clap_host.h"
#include "harness/library.h"

namespace {

using namespace zeltest::clap;

// Plays both sides of a CLAP host against one instance: a second thread runs 1500 blocks with two
// parameter events each, while the test's own thread reads, formats, parses, saves and loads until
// the blocks are done. The threads signal each other only through the atomics started, done and
// finite. Saves are checked for size and header alone, since the values inside depend on how the
// threads interleave.
constexpr uint32_t kFrames = 64;
const char* const kIds[] = {"out", "b4_gain", "b4_freq", "b2_drange", "b7_q", "b3_shape", "b5_on"};

TEST(ClapThreads, StateAndTextsOnTheMainThreadWhileTheAudioThreadProcessesEvents) {
    const zel::harness::Library library(ORVANE_CLAP_PATH);
    const auto* entry = static_cast<const clap_plugin_entry*>(library.symbol("clap_entry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->init(ORVANE_CLAP_PATH));
    {
        // The inner scope destroys fx and then host before deinit below, as CLAP wants no instance
        // left by then.
        Host host;
        HostedPlugin fx(factoryOf(*entry), host, "com.tessaly.orvane");
        ASSERT_TRUE(fx);
        ASSERT_TRUE(fx.start(48000.0, kFrames));
        const std::vector<uint8_t> original = fx.save();
        ASSERT_FALSE(original.empty());

        std::atomic<bool> started{false}, done{false}, finite{true};
        std::thread audio([&] {
            while (!started.load()) std::this_thread::yield();
            std::vector<float> l(kFrames), r(kFrames);
            float* io[2] = {l.data(), r.data()};
            for (uint32_t n = 0; n < 1500; ++n) {
                for (uint32_t k = 0; k < kFrames; ++k)
                    l[k] = r[k] = std::sin(0.05f * static_cast<float>(n * kFrames + k));
                EventList events;
                events.paramValue(n % kFrames, zel::clap::paramIdOf(kIds[n % 7]), static_cast<double>(n % 5) - 2.0);
                events.paramValue((n * 7) % kFrames, zel::clap::paramIdOf("b4_gain"), static_cast<double>(n % 13));
                // The same buffers are input and output, so the block is processed in place and
                // the sine must be written afresh each time.
                fx.process(io, io, kFrames, &events);
                for (uint32_t k = 0; k < kFrames; ++k)
                    if (!std::isfinite(l[k]) || !std::isfinite(r[k])) finite = false;
            }
            done = true;
        });
        bool whole = true;
        int round = 0;
        // The audio thread spins until this store, so its blocks are not used up before the main
        // thread is ready to loop.
        for (started = true; !done.load(); ++round) {
            const clap_id id = zel::clap::paramIdOf(kIds[round % 7]);
            const std::string text = fx.text(id, fx.value(id));
            double back = 0.0;
            fx.params->text_to_value(fx.plugin(), id, text.c_str(), &back);
            const std::vector<uint8_t> saved = fx.save();
            // The size is compared first; original is not empty, so an empty save never reaches
            // memcmp.
            if (saved.size() != original.size() || std::memcmp(saved.data(), "ZELP", 4) != 0) whole = false;
            if (round % 3 == 0) fx.load(original, 13);
        }
        audio.join();
        EXPECT_TRUE(finite.load());
        EXPECT_TRUE(whole);
        EXPECT_GT(round, 0);
    }
    entry->deinit();
}

}  // namespace
