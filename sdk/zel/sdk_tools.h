// Requests from SDK tools: the JSON descriptor and bulk plain values.
#pragma once

#include "plugin.h"

namespace zel {

inline int Plugin::internalSdkTool(int /*command*/, void* /*data*/) { return 0; }

}  // namespace zel
