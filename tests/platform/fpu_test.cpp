// The processing wrapper switches subnormals off for the block and gives the host its floating-point
// control word back, on this processor's own register.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <zel/vst2/binding.h>

#include "control_word.h"
#include "harness/instance.h"

namespace {

using namespace platformtest;

// Computes a product that is subnormal unless subnormals are flushed.
float subnormalProduct() {
    volatile float tiny = 1e-38f;
    volatile float scale = 1e-3f;
    return tiny * scale;
}

class ControlWordProbe : public zel::Plugin {
public:
    ControlWordProbe() {
        numInputs = 0;
        numOutputs = 0;
    }
    void process(zel::ProcessContext&) override {
        wordInside = readControlWord();
        productInside = subnormalProduct();
        if (throwFromProcess) throw std::runtime_error("process failed");
    }

    uint32_t wordInside = 0;
    float productInside = -1.0f;
    bool throwFromProcess = false;
};

// The host's own mode for the test: subnormals on and a rounding mode that the wrapper must not touch.
class WrapperFloatingPointMode : public ::testing::Test {
protected:
    void SetUp() override {
        instance_ = zel::harness::Instance::create(&zel::detail::createEffect<ControlWordProbe>);
        ASSERT_NE(instance_, nullptr);
        probe_ = static_cast<ControlWordProbe*>(static_cast<zel::Plugin*>(instance_->record()->object));
        original_ = readControlWord();
        hostWord_ = (original_ & ~kExpectedFlushBits) | kRoundTowardZero;
        writeControlWord(hostWord_);
    }
    void TearDown() override { writeControlWord(original_); }

    // One block through the record, as a host plays it (the plug-in has no channels).
    void runBlock() {
        instance_->processReplacing(nullptr, nullptr, 16);
        wordAfter_ = readControlWord();
    }

    uint32_t original_ = 0;
    uint32_t hostWord_ = 0;
    uint32_t wordAfter_ = 0;
    std::unique_ptr<zel::harness::Instance> instance_;
    ControlWordProbe* probe_ = nullptr;
};

TEST_F(WrapperFloatingPointMode, FlushesSubnormalsInsideProcessOnly) {
    ASSERT_NE(subnormalProduct(), 0.0f) << "the host mode keeps subnormals";
    runBlock();
    EXPECT_EQ(probe_->wordInside & kExpectedFlushBits, kExpectedFlushBits);
    EXPECT_EQ(controlBits(probe_->wordInside) & ~kExpectedFlushBits, controlBits(hostWord_))
        << "only the flush bits change";
    EXPECT_EQ(probe_->productInside, 0.0f);
    EXPECT_EQ(controlBits(wordAfter_), controlBits(hostWord_));
    EXPECT_NE(subnormalProduct(), 0.0f);
}

TEST_F(WrapperFloatingPointMode, RestoresTheHostWordWhenProcessThrows) {
    probe_->throwFromProcess = true;
    runBlock();
    EXPECT_EQ(probe_->wordInside & kExpectedFlushBits, kExpectedFlushBits);
    EXPECT_EQ(controlBits(wordAfter_), controlBits(hostWord_));
}

TEST_F(WrapperFloatingPointMode, KeepsAHostThatAlreadyFlushes) {
    hostWord_ |= kExpectedFlushBits;
    writeControlWord(hostWord_);
    runBlock();
    EXPECT_EQ(controlBits(wordAfter_), controlBits(hostWord_));
}

}  // namespace
