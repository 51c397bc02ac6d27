// Plain parameter values cached between blocks, worked out again only when a normalised value moves: most
// parameters stand still from block to block, and a moved one usually comes with the plain value its store
// worked out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "float_bits.h"
#include "layout.h"

namespace orvane {

// Plain parameter values by index, recomputed only when the normalised value changed.
template <int N>
class PlainCache {
public:
    // The plain value of index as its last refresh left it.
    float cached(int index) const { return lastPlain_[static_cast<size_t>(index)]; }

    // Reads the normalised value of index; returns whether it moved since its last refresh (always, the
    // first time), with its plain value worked out again.
    template <class Plugin>
    bool refresh(const Plugin& plugin, int index) {
        const size_t i = static_cast<size_t>(index);
        const float n = plugin.normalised(index);
        if (valid_[i] && bitsOf(n) == lastBits_[i]) return false;
        lastPlain_[i] = plugin.plainOf(index, n);
        lastBits_[i] = bitsOf(n);
        valid_[i] = true;
        return true;
    }

private:
    uint32_t lastBits_[N] = {};
    float lastPlain_[N] = {};
    bool valid_[N] = {};
};

}  // namespace orvane
