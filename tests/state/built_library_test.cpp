// The shipped library, loaded by path: its chunk, its tool descriptor and its MPE answers are those of
// the in-process equaliser the other tests examine, and a chunk restores every value bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OrvaneEq.h"
#include "plugin_instance.h"
#include "vst_host.h"

namespace {

// The effect writes the address of its chunk through the pointer and answers the byte count. The
// bytes are copied at once, so the result does not depend on what later happens to that buffer. A
// size of zero or below, or a null address, gives an empty vector.
std::vector<uint8_t> chunkOf(zeltest::Instance& fx) {
    void* data = nullptr;
    const intptr_t size = fx.dispatch(zel::vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

// Takes the bare effect record so that the loaded library and the in-process equaliser are asked
// by the same code. If the call leaves the text pointer null, the result is an empty string and
// the length is not used.
std::string describeOf(zel::vst2::AEffect* effect) {
    const char* text = nullptr;
    const intptr_t length = effect->dispatcher(effect, zel::vst2::effVendorSpecific, zel::kSdkToolVendorCode,
                                               zel::kSdkToolDescribe, &text, 0.0f);
    return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

class BuiltLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests may use fx
        // without checking it.
        ASSERT_TRUE(library.ok()) << library.error();
        fx = zeltest::Instance::create(library);
        ASSERT_TRUE(fx);
    }
    // Declared before fx because members are destroyed in reverse order: the instance goes first,
    // while the library holding its code is still loaded.
    zeltest::Library library{ORVANE_PATH};
    std::unique_ptr<zeltest::Instance> fx;
};

TEST_F(BuiltLibrary, AnswersAsTheEqualiserInProcess) {
    zeltest::PluginInstance<OrvaneEq> inProcess;
    // 12 header bytes, 97 records of 9 bytes plus their id, 667 id bytes in all and a 4-byte
    // trailer: 12 + 873 + 667 + 4 = 1556.
    EXPECT_EQ(chunkOf(*fx).size(), 1556u);
    EXPECT_EQ(chunkOf(*fx), inProcess.saveChunk());
    EXPECT_EQ(describeOf(fx->record()), describeOf(inProcess.effect()));
}

TEST_F(BuiltLibrary, ChunkRestoresEveryValueBitForBit) {
    fx->start();
    const int count = fx->record()->numParams;
    ASSERT_EQ(count, 97);
    // Spreads the values unevenly over [0, 1): 0.05, then about 0.805, then 1.560 wrapped to
    // 0.560.
    for (int i = 0; i < count; ++i) fx->setParameter(i, std::fmod(0.05f + 0.7548776662f * static_cast<float>(i), 1.0f));
    std::vector<uint32_t> saved;
    for (int i = 0; i < count; ++i) saved.push_back(std::bit_cast<uint32_t>(fx->getParameter(i)));
    const std::vector<uint8_t> chunk = chunkOf(*fx);
    ASSERT_EQ(chunk.size(), 1556u);

    // Clears every value first, so that only the load can bring the saved bits back.
    for (int i = 0; i < count; ++i) fx->setParameter(i, 0.0f);
    std::vector<uint8_t> copy = chunk;
    EXPECT_EQ(fx->dispatch(zel::vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()), 1);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(fx->getParameter(i)), saved[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(chunkOf(*fx), chunk);
}

TEST_F(BuiltLibrary, HasNoMpe) {
    EXPECT_EQ(fx->dispatch(zel::vst2::effCanDo, 0, 0, const_cast<char*>("MPE")), 0);
    EXPECT_EQ(fx->dispatch(zel::vst2::effCanDo, 0, 0, const_cast<char*>("zelMPESettings")), 0);
    for (intptr_t type : {0, 1, 2, 3}) {
        zel::MpeVendorRecord r;
        // Fills the record with a known byte and keeps a copy, so that memcmp shows any byte
        // written to it even when the answer is 0.
        std::memset(&r, 0x5C, sizeof r);
        r.size = 64;
        const zel::MpeVendorRecord sent = r;
        EXPECT_EQ(fx->dispatch(zel::vst2::effVendorSpecific, zel::kMpeVendorCode, type, &r), 0) << type;
        EXPECT_EQ(std::memcmp(&r, &sent, sizeof r), 0) << type;
    }
}

}  // namespace
