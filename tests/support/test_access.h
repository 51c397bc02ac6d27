// The tests' one look inside a plug-in, for what no host can see: a friend of zel::Plugin that reads two of
// its stores. Everything a host can observe is tested through the record instead (support/plugin_instance.h,
// support/test_plugin.h), and the equaliser's signal-path state through its sound beside the reference
// model (support/reference_eq.h).
#pragma once

#include <zel/plugin.h>

// Names one member of the plug-in for the tests, as the plug-in declares it.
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
};

}  // namespace zel

#undef ZEL_TEST_MEMBER
