// Plain parameter values and band settings kept between blocks, recomputed only when a normalised value
// moves: the log mappings cost a pow each, and most parameters stand still from block to block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "band_design.h"
#include "fast_path/lane_grid.h"
#include "layout.h"

namespace orvane {

// Plain parameter values by index, recomputed only when the normalised value changed.
template <int N>
struct PlainCache {
    uint32_t lastBits[N] = {};
    float lastPlain[N] = {};
    bool valid[N] = {};
    BandSettings bands[kNumBands];
    bool bandValid[kNumBands] = {};

    // The plain value that band() took last for index.
    float kept(int index) const { return lastPlain[static_cast<size_t>(index)]; }

    // A band's settings, reused while none of its normalised values moved; otherwise every value is taken
    // once and the settings are made by make(band), which reads them through kept().
    template <class Plugin, class Make>
    const BandSettings& band(const Plugin& plugin, int b, Make make) {
        bool moved = !bandValid[b];
        for (int f = 0; f < kFieldsPerBand; ++f) {
            const int index = paramIndex(b, f);
            moved = take(plugin, index, plugin.normalised(index)) || moved;
        }
        if (!moved) return bands[b];
        bands[b] = make(b);
        bandValid[b] = true;
        return bands[b];
    }

private:
    // Takes the normalised value n of index; returns whether its plain value was worked out again.
    template <class Plugin>
    bool take(const Plugin& plugin, int index, float n) {
        const size_t i = static_cast<size_t>(index);
        if (valid[i] && lanes::bitsOf(n) == lastBits[i]) return false;
        lastPlain[i] = plugin.params[i].toPlain(n);
        lastBits[i] = lanes::bitsOf(n);
        valid[i] = true;
        return true;
    }
};

}  // namespace orvane
