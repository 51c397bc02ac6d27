// Parameter ids in CLAP: derived from the parameter's string id, so that they stay the same in every version
// of a plug-in however its list is ordered or grows, and so that a tool that knows the string id finds the
// parameter in any CLAP edition of an SDK plug-in.
#pragma once

#include <cstdint>
#include <string_view>

#include "abi.h"

namespace zel::clap {

// A parameter's CLAP id: the 32-bit FNV-1a hash of its string id, so that it stays the same however the list
// is ordered or grows. The one value CLAP reserves maps to its neighbour.
constexpr clap_id paramIdOf(std::string_view id) {
    uint32_t hash = 2166136261u;
    for (const char c : id) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash == CLAP_INVALID_ID ? CLAP_INVALID_ID - 1 : hash;
}

}  // namespace zel::clap
