// The state chunk: every parameter saved under its id with its plain and normalised value, then the
// plug-in's own extra bytes. Loading matches by id, so chunks survive added, removed or reordered
// parameters, and a parameter whose mapping changed keeps its plain setting.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "plugin.h"

namespace zel {

// The one little-endian writer and reader for byte formats that leave the plug-in.
namespace le {
inline void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void appendF32(std::vector<uint8_t>& out, float v) { appendU32(out, std::bit_cast<uint32_t>(v)); }
inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline float readF32(const uint8_t* p) { return std::bit_cast<float>(readU32(p)); }
}  // namespace le

namespace state {
constexpr uint8_t kMagic[4] = {'Z', 'E', 'L', 'P'};
constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxIdLength = 255;
// Relative tolerance between a record's two values, in single precision.
constexpr float kPlainTolerance = 0.0001f;

// Whether the stored normalised value still means the stored plain value under the current mapping.
inline bool normalisedStillFits(const Param& param, float normalisedValue, float plainValue) {
    if (!(normalisedValue >= 0.0f && normalisedValue <= 1.0f)) return false;
    const float difference = std::fabs(param.toPlain(normalisedValue) - plainValue);
    const float tolerance = (std::fabs(plainValue) + 1.0f) * kPlainTolerance;
    return difference <= tolerance;
}
}  // namespace state

inline std::vector<uint8_t>& Plugin::internalSaveState() {
    stateBuffer.clear();
    // Byte by byte: g++ 12 (MinGW) misreads a range insert into a just-cleared vector as an overflow.
    for (const uint8_t byte : state::kMagic) stateBuffer.push_back(byte);
    le::appendU32(stateBuffer, state::kVersion);
    le::appendU32(stateBuffer, static_cast<uint32_t>(params.size()));
    for (int i = 0; i < numParams(); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        const size_t idLength = std::min(id.size(), state::kMaxIdLength);
        stateBuffer.push_back(static_cast<uint8_t>(idLength));
        stateBuffer.insert(stateBuffer.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength));
        const float n = normalised(i);
        le::appendF32(stateBuffer, params[static_cast<size_t>(i)].toPlain(n));
        le::appendF32(stateBuffer, n);
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    le::appendU32(stateBuffer, static_cast<uint32_t>(extra.size()));
    stateBuffer.insert(stateBuffer.end(), extra.begin(), extra.end());
    return stateBuffer;
}

inline bool Plugin::internalLoadState(const uint8_t* data, size_t size) {
    if (!data || size < state::kHeaderSize || std::memcmp(data, state::kMagic, 4) != 0) return false;
    const uint32_t version = le::readU32(data + 4);
    const uint32_t count = le::readU32(data + 8);
    const bool hasNormalised = version >= 2;
    const uint8_t mask = lockMask();

    size_t pos = state::kHeaderSize;
    for (uint32_t record = 0; record < count; ++record) {
        if (pos >= size) return false;
        const size_t idLength = data[pos];
        const size_t plainEnd = pos + idLength + 5;
        const size_t recordEnd = hasNormalised ? plainEnd + 4 : plainEnd;
        if (recordEnd > size) return false;
        const uint8_t* id = data + pos + 1;
        const float plainValue = le::readF32(data + pos + 1 + idLength);
        const float storedNormalised = hasNormalised ? le::readF32(data + plainEnd) : -1.0f;
        pos = recordEnd;

        int index = -1;
        for (int i = 0; i < numParams() && index < 0; ++i) {
            const std::string& paramId = params[static_cast<size_t>(i)].id;
            if (paramId.size() == idLength && std::memcmp(paramId.data(), id, idLength) == 0) index = i;
        }
        if (index < 0 || isLocked(index, mask)) continue;

        const Param& param = params[static_cast<size_t>(index)];
        const float chosen = state::normalisedStillFits(param, storedNormalised, plainValue)
                                 ? storedNormalised
                                 : clamp01(param.toNormalised(plainValue));
        storeNormalised(index, chosen);
    }

    const size_t remaining = size - pos;
    if (remaining >= 4) {
        const uint32_t extraLength = le::readU32(data + pos);
        if (extraLength != 0 && extraLength <= remaining - 4) loadExtraState(data + pos + 4, extraLength);
    }
    resetPending.store(true, std::memory_order_release);
    return true;
}

}  // namespace zel
