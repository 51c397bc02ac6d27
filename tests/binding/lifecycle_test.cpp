// Creating, driving and closing instances of the built plug-in: the host callback's version query,
// parameter access from the host, audio calls that must not run, and independent instances.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "orvane_host.h"

namespace {

using namespace zel::vst2;
using zeltest::HostFunction;
using zeltest::openOrvane;

// Opens instances under different hosts (recording, absent and standard) and checks what creation
// asks for, how values are stored and what audio calls do to the buffers. Recording hosts append
// each callback to a vector owned by the test, which makes the order and number of callbacks
// visible. Calls that must have no effect are checked against prefilled outputs or neighbouring
// values. The last tests run several instances, side by side and one after another, to show that
// closing one does not disturb the next.
struct HostCall {
    AEffect* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

// A host that answers the version query with `version` and records every call.
HostFunction recordingHost(std::vector<HostCall>& calls, intptr_t version) {
    // The vector is captured by reference and must outlive the instance. The tests declare it
    // before fx, so it is destroyed after it.
    return [&calls, version](AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt) -> intptr_t {
        calls.push_back({effect, opcode, index, value, ptr, opt});
        return opcode == audioMasterVersion ? version : 0;
    };
}

TEST(Lifecycle, AsksTheHostForItsVersionBeforeAnythingElse) {
    std::vector<HostCall> calls;
    auto fx = openOrvane(recordingHost(calls, 2400));
    ASSERT_TRUE(fx);
    // Exactly one callback is expected during creation. The check is fatal because calls[0] is
    // read next.
    ASSERT_EQ(calls.size(), 1u);
    const HostCall& query = calls[0];
    // The query is sent without an effect pointer, so a host cannot rely on one at this point.
    EXPECT_EQ(query.effect, nullptr);
    EXPECT_EQ(query.opcode, audioMasterVersion);
    EXPECT_EQ(query.index, 0);
    EXPECT_EQ(query.value, 0);
    EXPECT_EQ(query.ptr, nullptr);
    EXPECT_EQ(query.opt, 0.0f);
}

TEST(Lifecycle, AHostAnsweringVersionZeroGetsNoInstance) {
    std::vector<HostCall> calls;
    auto fx = openOrvane(recordingHost(calls, 0));
    EXPECT_FALSE(fx);
    // A single recorded call shows that creation stops right after the answer and asks nothing
    // more.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
}

TEST(Lifecycle, ANullHostCallbackStillGivesAWorkingInstance) {
    // Having no callback differs from a callback that answers 0: there is nobody to ask, and the
    // instance is still created.
    auto fx = openOrvane(HostFunction{});
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->record()->numParams, 97);
    fx->start();
    std::vector<float> left(128, 0.5f), right(128, -0.5f), outL(128), outR(128);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    fx->processReplacing(in, out, 128);  // runs with default transport, nothing to ask
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
    fx->setParameter(0, 0.25f);
    EXPECT_EQ(fx->getParameter(0), 0.25f);
}

TEST(Lifecycle, SetParameterClampsAndIgnoresBadIndices) {
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    struct Case {
        float value;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN compares false with everything, so a clamp built only on comparisons could let it
    // through; it must be stored as 0. Values already in range come back bit for bit, hence the
    // exact comparison.
    for (const Case& c : {Case{1.7f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}, Case{inf, 1.0f}, Case{-inf, 0.0f},
                          Case{nan, 0.0f}, Case{1.0f, 1.0f}, Case{0.0f, 0.0f}}) {
        fx->setParameter(3, c.value);
        EXPECT_EQ(fx->getParameter(3), c.stored) << c.value;
    }
    // Index 96 is the last parameter and the neighbour of 97, so a write one place too far would
    // probably show here.
    const float before = fx->getParameter(96);
    for (int32_t index : {97, -1, 1000, INT32_MIN, INT32_MAX}) {
        fx->setParameter(index, 0.9f);
        // Reading a bad index gives 0, which also shows that the 0.9 was not kept anywhere.
        EXPECT_EQ(fx->getParameter(index), 0.0f) << index;
    }
    EXPECT_EQ(fx->getParameter(96), before);
}

TEST(Lifecycle, EmptyAudioCallsLeaveTheBuffersAlone) {
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    fx->start();
    std::vector<float> left(64, 0.5f), right(64, 0.5f), outL(64, 7.0f), outR(64, 7.0f);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    // A negative count turns into a huge one when converted to an unsigned size, so it must be
    // treated like 0 before any loop or copy. The 7.0 in the outputs reveals any write.
    for (int32_t frames : {0, -1, INT32_MIN}) {
        fx->processReplacing(in, out, frames);
        for (float v : outL) ASSERT_EQ(v, 7.0f) << frames;
        for (float v : outR) ASSERT_EQ(v, 7.0f) << frames;
    }
}

TEST(Lifecycle, MissingBufferListsOrChannelsAreSurvived) {
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    fx->start(48000.0f, 64);
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* both[2] = {left.data(), right.data()};
    // The list itself exists but its second channel is null, which a check on the list pointer
    // alone does not catch.
    float* onlyLeft[2] = {left.data(), nullptr};
    fx->processReplacing(nullptr, nullptr, 64);
    fx->processReplacing(nullptr, both, 64);
    fx->processReplacing(both, nullptr, 64);
    fx->processReplacing(onlyLeft, both, 64);
    fx->processReplacing(both, onlyLeft, 64);
    // Input and output are the same arrays here, so left holds processed samples and the check
    // below reads the result.
    fx->processReplacing(both, both, 64);  // in place
    for (float v : left) ASSERT_TRUE(std::isfinite(v));
    // Any answer would do; the point is that the instance still responds after the incomplete
    // calls.
    EXPECT_EQ(fx->dispatch(effGetVstVersion), 2400);
}

TEST(Lifecycle, InstancesShareNothing) {
    auto a = openOrvane();
    auto b = openOrvane();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->record(), b->record());
    EXPECT_NE(a->record()->object, b->record()->object);

    // Only a is changed. In b the gain must stay at 0.5 (0 dB) and the shape at Low Cut, position
    // 3 of 7.
    a->setParameter(4, 0.9f);
    std::string text = "Tilt";
    EXPECT_EQ(a->dispatch(effString2Parameter, 2, 0, text.data()), 1);
    EXPECT_EQ(a->getParameter(4), 0.9f);
    EXPECT_EQ(b->getParameter(4), 0.5f);
    EXPECT_NEAR(b->getParameter(2), 3.0 / 7.0, 1e-6);
    // 0.9 is -30 + 0.9 * 60 = 24 dB in a and 0.5 is 0 dB in b, so the texts have to differ.
    EXPECT_NE(zeltest::askText(*a, effGetParamDisplay, 4), zeltest::askText(*b, effGetParamDisplay, 4));

    // Different rates and block sizes give the two instances different processing setups before
    // one of them is closed.
    a->start(44100.0f, 32);
    b->start(96000.0f, 1024);
    a->close();
    // The survivor still answers and processes after its sibling is gone.
    EXPECT_EQ(b->getParameter(4), 0.5f);
    std::vector<float> left(512, 0.1f), right(512, 0.1f), outL(512), outR(512);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    b->processReplacing(in, out, 512);
    for (float v : outL) ASSERT_TRUE(std::isfinite(v));
}

TEST(Lifecycle, ThousandInstancesComeAndGo) {
    // Leaks of the object, its value cells or the record show up in the sanitizer build.
    for (int i = 0; i < 1000; ++i) {
        auto fx = openOrvane();
        ASSERT_TRUE(fx) << i;
        // Ten of the thousand instances also start and change a value, at indices 0, 3, 6 and so
        // on up to 27 (900 % 97).
        if (i % 100 == 0) {
            fx->start();
            fx->setParameter(i % 97, 0.75f);
        }
        // Closing explicitly means that the unique_ptr afterwards destroys an Instance that is
        // already closed, so both ways of ending are covered.
        fx->close();
        ASSERT_FALSE(fx->isOpen());
    }
}

}  // namespace
