// The tests' names for the project's host harness (tools/harness): a plug-in library loaded by path and
// instances created through its VSTPluginMain, with a host callback of the test's choosing, driven only
// through the record.
//
//   zeltest::Library lib(ORVANE_PATH);
//   auto fx = zeltest::Instance::create(lib);            // a host that answers the version query
//   fx->dispatch(zel::vst2::effMainsChanged, 0, 1);
//   fx->close();                                          // or let the destructor close it
#pragma once

#include <zel/vst2/abi.h>

#include "harness/instance.h"
#include "harness/library.h"

namespace zeltest {

using zel::harness::HostFunction;
using zel::harness::Instance;
using zel::harness::Library;
using zel::vst2::AEffect;

// Answers the version query and nothing else, as the simplest real host would.
inline HostFunction standardHost() { return zel::harness::versionOnlyHost(); }

}  // namespace zeltest
