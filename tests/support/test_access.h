// The tests' one look inside a plug-in, for what no host can see: a friend of zel::Plugin and of OrvaneEq
// that reads a few stores and the signal-path state. Everything a host can observe is tested through the
// record instead (support/plugin_instance.h, support/test_plugin.h).
#pragma once

#include <zel/plugin.h>

// Names one member of the plug-in (or of the equaliser) for the tests, as the plug-in declares it.
#define ZEL_TEST_MEMBER(member)                                                                                        \
    template <class Object>                                                                                            \
    static auto& member(Object& object) {                                                                              \
        return object.member;                                                                                          \
    }

namespace zel {

struct TestAccess {
    // zel::Plugin: a value cell, written behind the store's back as a racing writer leaves it, and the
    // descriptor text's buffer, which a host reads only through the pointer it asked for.
    ZEL_TEST_MEMBER(paramValues)
    ZEL_TEST_MEMBER(sdkToolText)

    // OrvaneEq: its signal-path state.
    ZEL_TEST_MEMBER(designRate)
    ZEL_TEST_MEMBER(scratch)
    ZEL_TEST_MEMBER(cachedSettings)
    ZEL_TEST_MEMBER(stageCount)
    ZEL_TEST_MEMBER(coeffs)
    ZEL_TEST_MEMBER(detCoeffs)
    ZEL_TEST_MEMBER(envelope)
    ZEL_TEST_MEMBER(dynGainDb)
    ZEL_TEST_MEMBER(appliedDynDb)
};

}  // namespace zel

#undef ZEL_TEST_MEMBER
