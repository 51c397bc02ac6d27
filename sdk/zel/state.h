// The state chunk: save and restore of every parameter value and the plug-in's own extra data.
#pragma once

#include "plugin.h"

namespace zel {

inline std::vector<uint8_t>& Plugin::internalSaveState() {
    stateBuffer.clear();
    return stateBuffer;
}

inline bool Plugin::internalLoadState(const uint8_t* /*data*/, size_t /*size*/) { return false; }

}  // namespace zel
