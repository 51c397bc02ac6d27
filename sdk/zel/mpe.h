// MPE extension: the configuration lives in four ordinary parameters; hosts read and write it through the
// vendor-specific request 'MPEs' with a 64-byte record.
#pragma once

#include <cstdint>

#include "four_cc.h"

namespace zel {

struct MpeSettings {
    bool enabled = false;
    int32_t zone = 0;  // 0 lower zone (manager channel 1), 1 upper zone (manager channel 16)
    int32_t memberChannels = 15;
    int32_t pitchBendRange = 48;
};

constexpr int32_t kMpeVendorCode = fourCC('M', 'P', 'E', 's');

struct MpeVendorRecord {
    int32_t size;
    int32_t version;
    int32_t enabled;
    int32_t upperZone;
    int32_t firstMemberChannel;
    int32_t lastMemberChannel;
    int32_t pitchBendRange;
    int32_t reserved[9];
};
static_assert(sizeof(MpeVendorRecord) == 64);

enum MpeRequest : int { kMpeGet = 1, kMpeSet = 2 };

namespace detail {
inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace detail

}  // namespace zel
