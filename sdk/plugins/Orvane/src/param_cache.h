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
    uint32_t bandBits[kNumBands][kFieldsPerBand] = {};
    bool bandValid[kNumBands] = {};

    template <class Plugin>
    float plain(const Plugin& plugin, int index) {
        const float n = plugin.normalised(index);
        const size_t i = static_cast<size_t>(index);
        if (index < 0 || index >= N) return plugin.params[i].toPlain(n);
        if (!valid[i] || lanes::bitsOf(n) != lastBits[i]) {
            lastPlain[i] = plugin.params[i].toPlain(n);
            lastBits[i] = lanes::bitsOf(n);
            valid[i] = true;
        }
        return lastPlain[i];
    }

    // A band's settings, reused while none of its normalised values moved; otherwise made by make(band)
    // through plain() above, whose recorded values are then exactly the ones the settings come from.
    template <class Plugin, class Make>
    const BandSettings& band(const Plugin& plugin, int b, Make make) {
        bool same = bandValid[b];
        for (int f = 0; f < kFieldsPerBand; ++f)
            same = same && lanes::bitsOf(plugin.normalised(paramIndex(b, f))) == bandBits[b][f];
        if (same) return bands[b];
        bands[b] = make(b);
        for (int f = 0; f < kFieldsPerBand; ++f) bandBits[b][f] = lastBits[paramIndex(b, f)];
        bandValid[b] = true;
        return bands[b];
    }
};

}  // namespace orvane
