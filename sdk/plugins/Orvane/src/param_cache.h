// Plain parameter values kept between blocks, taken again only when a normalised value moves: most
// parameters stand still from block to block, and a moved one usually comes with the plain value its store
// worked out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fast_path/lane_grid.h"
#include "layout.h"

namespace orvane {

// Plain parameter values by index, recomputed only when the normalised value changed.
template <int N>
class PlainCache {
public:
    // The plain value that the last take of the parameter's band left.
    float kept(int index) const { return lastPlain_[static_cast<size_t>(index)]; }

    // Takes every normalised value of band b; returns whether any of them moved since the band's last take
    // (always, the first time), with the moved ones' plain values worked out again.
    template <class Plugin>
    bool takeBand(const Plugin& plugin, int b) {
        bool moved = !bandTaken_[b];
        for (int f = 0; f < kFieldsPerBand; ++f) {
            const int index = paramIndex(b, f);
            moved = take(plugin, index, plugin.normalised(index)) || moved;
        }
        bandTaken_[b] = true;
        return moved;
    }

private:
    uint32_t lastBits_[N] = {};
    float lastPlain_[N] = {};
    bool valid_[N] = {};
    bool bandTaken_[kNumBands] = {};

    // Takes the normalised value n of index; returns whether its plain value was worked out again.
    template <class Plugin>
    bool take(const Plugin& plugin, int index, float n) {
        const size_t i = static_cast<size_t>(index);
        if (valid_[i] && lanes::bitsOf(n) == lastBits_[i]) return false;
        lastPlain_[i] = plugin.plainOf(index, n);
        lastBits_[i] = lanes::bitsOf(n);
        valid_[i] = true;
        return true;
    }
};

}  // namespace orvane
