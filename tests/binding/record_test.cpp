// The effect record as VSTPluginMain hands it to the host.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "orvane_host.h"

namespace {

using namespace zel::vst2;
using zeltest::openOrvane;

// Opens the equaliser and reads the fields of its AEffect directly, without going through the
// dispatcher, then checks the structure's layout for the pointer size of the build.
TEST(Record, FieldsAreFilledAsTheHostExpectsThem) {
    auto fx = openOrvane();
    ASSERT_TRUE(fx);
    const AEffect& e = *fx->record();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_EQ(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_EQ(e.numPrograms, 1);  // no programs of its own: the host sees one, "Default"
    EXPECT_EQ(e.numParams, 97);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, 0x30);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_NE(e.object, nullptr);
    // Shifts put the first letter in the highest byte whatever the machine's byte order.
    EXPECT_EQ(e.uniqueID, ('O' << 24) | ('v' << 16) | ('E' << 8) | 'q');
    EXPECT_EQ(e.version, 1000);
    EXPECT_NE(e.processReplacing, nullptr);
    // Single-precision processReplacing is the only way in for audio: both this pointer and the
    // older process are null.
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    for (char c : e.future) EXPECT_EQ(c, 0);
}

// Host and plug-in are built separately and share only this memory layout, so a changed field or
// packing would shift object.
TEST(Record, HasThePublishedSizeAndObjectOffset) {
    if (sizeof(void*) == 8) {
        EXPECT_EQ(sizeof(AEffect), 192u);
        EXPECT_EQ(offsetof(AEffect, object), 96u);
    } else {
        EXPECT_EQ(sizeof(AEffect), 144u);
        EXPECT_EQ(offsetof(AEffect, object), 64u);
    }
}

}  // namespace
