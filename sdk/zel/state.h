// The state chunk: every parameter saved under its id with its plain and normalised value, then the
// plug-in's own extra bytes. Loading matches by id, so chunks survive added, removed or reordered
// parameters, and a parameter whose mapping changed keeps its plain setting.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "param.h"
#include "param_rules.h"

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
// Relative tolerance between a record's two values, in single precision.
constexpr float kPlainTolerance = 0.0001f;

// Whether the stored normalised value still means the stored plain value under the current mapping.
inline bool normalisedStillFits(const Param& param, float normalisedValue, float plainValue) {
    if (!(normalisedValue >= 0.0f && normalisedValue <= 1.0f)) return false;
    const float difference = std::fabs(param.toPlain(normalisedValue) - plainValue);
    const float tolerance = (std::fabs(plainValue) + 1.0f) * kPlainTolerance;
    return difference <= tolerance;
}

// One parameter record as a chunk holds it.
struct Record {
    const uint8_t* id = nullptr;
    size_t idLength = 0;
    float plainValue = 0.0f;
    float normalisedValue = -1.0f;  // versions 0 and 1 carry none
};

// The bytes a plug-in added after the records.
struct Extra {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Reads a chunk without changing anything, so that the whole chunk can be checked before any of it is
// applied. The one reader of the layout: the plug-in's loader and the tools that show a chunk use it.
class ChunkReader {
public:
    ChunkReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool hasHeader() const { return data_ && size_ >= kHeaderSize && std::memcmp(data_, kMagic, sizeof kMagic) == 0; }
    uint32_t version() const { return le::readU32(data_ + 4); }
    uint32_t count() const { return le::readU32(data_ + 8); }
    // Where the first record starts.
    static constexpr size_t recordsBegin() { return kHeaderSize; }

    // The record at pos, which then moves past it; false when the record runs past the end of the chunk.
    bool readRecord(size_t& pos, Record& record) const {
        if (pos >= size_) return false;
        const size_t idLength = data_[pos];
        const size_t plainEnd = pos + 1 + idLength + 4;
        const bool hasNormalised = version() >= 2;
        const size_t recordEnd = hasNormalised ? plainEnd + 4 : plainEnd;
        if (recordEnd > size_) return false;
        record.id = data_ + pos + 1;
        record.idLength = idLength;
        record.plainValue = le::readF32(data_ + plainEnd - 4);
        record.normalisedValue = hasNormalised ? le::readF32(data_ + plainEnd) : -1.0f;
        pos = recordEnd;
        return true;
    }

    // Where the records end; 0 when the header is wrong or an announced record runs past the end.
    size_t recordsEnd() const {
        if (!hasHeader()) return 0;
        size_t pos = recordsBegin();
        Record record;
        for (uint32_t k = 0; k < count(); ++k)
            if (!readRecord(pos, record)) return 0;
        return pos;
    }

    // The trailer's bytes; none when the trailer is missing, empty or promises more than the chunk holds.
    Extra extra(size_t recordsEnd) const {
        const size_t remaining = size_ - recordsEnd;
        if (remaining < 4) return {};
        const uint32_t length = le::readU32(data_ + recordsEnd);
        if (length == 0 || length > remaining - 4) return {};
        return {data_ + recordsEnd + 4, length};
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// The lowest parameter index whose id is exactly the record's, or -1.
inline int findParam(const std::vector<Param>& params, const Record& record) {
    for (size_t i = 0; i < params.size(); ++i) {
        const std::string& id = params[i].id;
        if (id.size() == record.idLength && std::memcmp(id.data(), record.id, record.idLength) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The stored normalised value while it still means the stored plain value, else the plain value mapped anew.
inline float chosenNormalised(const Param& param, const Record& record) {
    if (normalisedStillFits(param, record.normalisedValue, record.plainValue)) return record.normalisedValue;
    return clamp01(param.toNormalised(record.plainValue));
}
}  // namespace state

}  // namespace zel
