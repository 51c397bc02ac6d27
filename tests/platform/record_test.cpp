// The effect record as the built library hands it to a host, read at raw byte offsets so that the
// platform's layout is checked independently of the declarations the library was compiled with.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include <zel/plugin.h>

#include "control_word.h"
#include "support/vst_host.h"

namespace {

struct RecordLayout {
    size_t size;
    size_t dispatcher, process, setParameter, getParameter;
    size_t numPrograms, numParams, numInputs, numOutputs, flags;
    size_t ioRatio, object, user, uniqueId, version, processReplacing, processDoubleReplacing, future;
};

// The published offsets: pointers and intptr_t fields are 8 bytes on the 64-bit builds and 4 on
// 32-bit ARM (Windows is LLP64, so no field may be a long).
constexpr RecordLayout k64Bit{192, 8, 16, 24, 32, 40, 44, 48, 52, 56, 92, 96, 104, 112, 116, 120, 128, 136};
constexpr RecordLayout k32Bit{144, 4, 8, 12, 16, 20, 24, 28, 32, 36, 60, 64, 68, 72, 76, 80, 84, 88};
constexpr const RecordLayout& kLayout = sizeof(void*) == 8 ? k64Bit : k32Bit;

template <typename T>
T fieldAt(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

class BuiltRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library_.ok()) << library_.error();
        instance_ = zeltest::Instance::create(library_);
        ASSERT_NE(instance_, nullptr);
        record_ = instance_->record();
    }

    zeltest::Library library_{ORVANE_PATH};
    std::unique_ptr<zeltest::Instance> instance_;
    const void* record_ = nullptr;
};

TEST_F(BuiltRecord, HasThePlatformSizeAndOffsets) {
    EXPECT_EQ(sizeof(zel::vst2::AEffect), kLayout.size);
    EXPECT_EQ(fieldAt<int32_t>(record_, 0), zel::vst2::fourCC('V', 's', 't', 'P'));
    EXPECT_NE(fieldAt<void*>(record_, kLayout.dispatcher), nullptr);
    EXPECT_EQ(fieldAt<void*>(record_, kLayout.process), nullptr);
    EXPECT_NE(fieldAt<void*>(record_, kLayout.setParameter), nullptr);
    EXPECT_NE(fieldAt<void*>(record_, kLayout.getParameter), nullptr);
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.numPrograms), 1);
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.numParams), 97);
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.numInputs), 2);
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.numOutputs), 2);
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.flags), 0x30);
    EXPECT_EQ(fieldAt<float>(record_, kLayout.ioRatio), 1.0f);
    EXPECT_EQ(fieldAt<void*>(record_, kLayout.user), instance_.get()) << "the host's field, set by the harness";
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.uniqueId), zel::vst2::fourCC('O', 'v', 'E', 'q'));
    EXPECT_EQ(fieldAt<int32_t>(record_, kLayout.version), 1000);
    EXPECT_NE(fieldAt<void*>(record_, kLayout.processReplacing), nullptr);
    EXPECT_EQ(fieldAt<void*>(record_, kLayout.processDoubleReplacing), nullptr);
    // The reserved tail is zero up to the last byte of the record (a sanitizer build also proves
    // that the library allocated that many bytes).
    for (size_t offset = kLayout.future; offset < kLayout.size; ++offset)
        EXPECT_EQ(fieldAt<unsigned char>(record_, offset), 0u) << "byte " << offset;
}

// The object field holds the plug-in, and the plug-in knows the record it lives in: every request it
// makes of the host once it exists names that record.
TEST_F(BuiltRecord, ObjectPointerIsSetAndRequestsNameTheRecord) {
    EXPECT_NE(fieldAt<void*>(record_, kLayout.object), nullptr);
    std::vector<const void*> named;
    auto instance = zeltest::Instance::create(
        library_, [&named](zeltest::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) -> intptr_t {
            if (opcode == zel::vst2::audioMasterVersion) return zel::vst2::kVstVersion;
            named.push_back(effect);
            return 0;
        });
    ASSERT_NE(instance, nullptr);
    instance->start(48000.0f, 64);
    instance->buffers(64);
    instance->processBlock();
    ASSERT_FALSE(named.empty()) << "a block asks for the transport";
    for (const void* effect : named) EXPECT_EQ(effect, instance->record());
}

TEST_F(BuiltRecord, ProcessesThroughThePublishedEntry) {
    instance_->start(48000.0f, 64);
    float left[64], right[64], outLeft[64], outRight[64];
    for (int i = 0; i < 64; ++i) left[i] = right[i] = (i % 8) * 0.125f - 0.5f;
    float* inputs[] = {left, right};
    float* outputs[] = {outLeft, outRight};
    auto process = fieldAt<zel::vst2::ProcessProc>(record_, kLayout.processReplacing);
    process(static_cast<zel::vst2::AEffect*>(const_cast<void*>(record_)), inputs, outputs, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(std::isfinite(outLeft[i]));
        EXPECT_TRUE(std::isfinite(outRight[i]));
    }
}

// The library's own copy of the processing wrapper, not the one compiled into this test, gives the host its mode back.
TEST_F(BuiltRecord, TheHostsFloatingPointModeSurvivesABlock) {
    using namespace platformtest;
    instance_->start(48000.0f, 64);
    const uint32_t original = readControlWord();
    const uint32_t hostWord = (original & ~kExpectedFlushBits) | kRoundTowardZero;
    writeControlWord(hostWord);
    float left[64], right[64];
    for (int i = 0; i < 64; ++i) left[i] = right[i] = (i % 2 ? 1.0f : -1.0f) * 1e-39f;  // subnormal input
    float* channels[] = {left, right};
    instance_->processReplacing(channels, channels, 64);
    const uint32_t after = readControlWord();
    writeControlWord(original);
    EXPECT_EQ(controlBits(after), controlBits(hostWord));
}

}  // namespace
