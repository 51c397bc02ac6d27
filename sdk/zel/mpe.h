// MPE extension: the configuration lives in four ordinary parameters; hosts read and write it through the
// vendor-specific request 'MPEs' with a 64-byte record.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugin.h"
#include "rounding.h"

namespace zel {

struct MpeSettings {
    bool enabled = false;
    int32_t zone = 0;  // 0 lower zone (manager channel 1), 1 upper zone (manager channel 16)
    int32_t memberChannels = 15;
    int32_t pitchBendRange = 48;
};

constexpr int32_t kMpeVendorCode = vst2::fourCC('M', 'P', 'E', 's');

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

// A plug-in with MPE must name existing parameters for all of the extension's indices. One that names a
// wrong index is treated as having no MPE: its requests answer 0 instead of reading outside the list.
inline bool hasUsableMpe(const Plugin& p) {
    return p.isValidParam(p.mpeEnabledParam) && p.isValidParam(p.mpeZoneParam) &&
           p.isValidParam(p.mpeMemberChannelsParam) && p.isValidParam(p.mpePitchBendRangeParam) &&
           p.isValidParam(p.lockGroup1Param);
}
}  // namespace detail

inline MpeSettings Plugin::mpe() const {
    MpeSettings s;
    if (!detail::hasUsableMpe(*this)) return s;
    s.enabled = plain(mpeEnabledParam) >= 0.5f;
    s.zone = roundToInt(plain(mpeZoneParam)) == 1 ? 1 : 0;
    s.memberChannels = roundToInt(plain(mpeMemberChannelsParam));
    s.pitchBendRange = roundToInt(plain(mpePitchBendRangeParam));
    return s;
}

inline void Plugin::writeMpeParam(int index, float target) {
    if (!isValidParam(index)) return;
    if (target == plain(index)) return;
    storeNormalised(index, params[static_cast<size_t>(index)].toNormalised(target));
    hostAutomate(index, normalised(index));
}

inline void Plugin::setMpe(const MpeSettings& settings) {
    if (!detail::hasUsableMpe(*this)) return;
    writeMpeParam(mpeEnabledParam, settings.enabled ? 1.0f : 0.0f);
    writeMpeParam(mpeZoneParam, settings.zone == 1 ? 1.0f : 0.0f);
    writeMpeParam(mpeMemberChannelsParam, static_cast<float>(detail::clampInt(settings.memberChannels, 1, 15)));
    writeMpeParam(mpePitchBendRangeParam, static_cast<float>(detail::clampInt(settings.pitchBendRange, 0, 96)));
}

inline int Plugin::internalMpeExtension(int type, void* record) {
    if (!record || !detail::hasUsableMpe(*this)) return 0;
    auto* r = static_cast<MpeVendorRecord*>(record);
    if (r->size < static_cast<int32_t>(sizeof(MpeVendorRecord))) return 0;
    if (type == kMpeGet) {
        const MpeSettings s = mpe();
        const int32_t n = detail::clampInt(s.memberChannels, 1, 15);
        const bool upper = s.zone == 1;
        r->version = 1;
        r->enabled = s.enabled ? 1 : 0;
        r->upperZone = upper ? 1 : 0;
        r->firstMemberChannel = upper ? 15 - n : 1;
        r->lastMemberChannel = upper ? 14 : n;
        r->pitchBendRange = s.pitchBendRange;
        std::memset(r->reserved, 0, sizeof r->reserved);
        return 1;
    }
    if (type == kMpeSet) {
        MpeSettings s;
        s.enabled = r->enabled != 0;
        const bool upper = r->upperZone == 1;
        s.zone = upper ? 1 : 0;
        // 15 - first is computed in 64 bits so that an extreme host value cannot overflow.
        const int64_t channels = upper ? 15 - static_cast<int64_t>(r->firstMemberChannel) : r->lastMemberChannel;
        s.memberChannels = static_cast<int32_t>(channels < 1 ? 1 : (channels > 15 ? 15 : channels));
        s.pitchBendRange = detail::clampInt(r->pitchBendRange, 0, 96);
        setMpe(s);
        writeMpeParam(lockGroup1Param, s.enabled ? 1.0f : 0.0f);
        return 1;
    }
    return 0;
}

}  // namespace zel
