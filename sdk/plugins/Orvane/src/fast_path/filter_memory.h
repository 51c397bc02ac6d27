// The filter memory of every band's sections and the one owner of it. Between sub-blocks the newest memory
// may sit in the lanes of the grid that ran last (pending there), which saves moving it in and out of the
// lanes in every sub-block. The rule a reader can check: the bands' memory is reached only through
// FilterMemory's members, and every member that hands it out or runs it outside that grid flushes the
// grid's copy back into the bands' arrays first.
#pragma once

#include <cstdint>

#include "band_design.h"
#include "kernel_scalar.h"
#include "lane_grid.h"
#include "layout.h"

namespace orvane::lanes {

// The grids of the three passes over the bands: left/right, mid/side, and both fused into one wavefront.
constexpr int kLeftRightGrid = 0, kMidSideGrid = 1, kFusedGrid = 2, kNumGrids = 3;

// Where position p of chain c sits in a grid of D registers of W lanes.
inline int laneOf(int p, int c, int D, int W) { return (p % D) * W + 2 * (p / D) + c; }

// One lane of the grid: the section at position p (null for a lane that passes its input on).
inline void layOutLane(Grid& g, int at, int p, const BiquadCoeffs* k, bool toMidSide) {
    const BiquadCoeffs none{};
    const BiquadCoeffs& c = k ? *k : none;
    g.b0[at] = c.b0;
    g.b1[at] = c.b1;
    g.b2[at] = c.b2;
    g.a1[at] = c.a1;
    g.a2[at] = c.a2;
    g.s1[at] = 0.0f;
    g.s2[at] = 0.0f;
    g.live[at] = k ? allOnes() : 0.0f;
    g.first[at] = float(p);
    g.toMidSide[at] = toMidSide ? allOnes() : 0.0f;
}

// Lays the grid out for pass: every lane's coefficients, masks and steps, and the list of linked lanes.
inline void layOut(WaveCache& cache, const Pass& pass, int W, uint32_t layout, uint32_t designs) {
    const int segments = W / 2;
    const int D = (pass.longest() + segments - 1) / segments;
    const int P = segments * D;
    Grid& g = cache.grid;
    cache.liveCount = 0;
    cache.masked = false;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) {
            const int at = laneOf(p, c, D, W);
            const Link* link = p < pass.length[c] && pass.chain[c][p].coeffs ? &pass.chain[c][p] : nullptr;
            layOutLane(g, at, p, link ? link->coeffs : nullptr, p == pass.midSideAt);
            cache.masked = cache.masked || !link;
            if (!link) continue;
            cache.liveAt[cache.liveCount] = at;
            cache.liveCoeffs[cache.liveCount] = link->coeffs;
            cache.liveMemory[cache.liveCount++] = link->memory;
        }
    g.midSideRegister = pass.midSideAt >= 0 ? pass.midSideAt % D : -1;
    cache.layout = layout;
    cache.width = W;
    cache.depth = D;
    cache.designs = designs;
    cache.frames = -1;
}

// Coefficients again where a band was designed since the grid cached them; the layout stands.
inline void refreshCoefficients(WaveCache& cache, uint32_t designs) {
    Grid& g = cache.grid;
    for (int i = 0; i < cache.liveCount; ++i) {
        const BiquadCoeffs& k = *cache.liveCoeffs[i];
        const int at = cache.liveAt[i];
        g.b0[at] = k.b0;
        g.b1[at] = k.b1;
        g.b2[at] = k.b2;
        g.a1[at] = k.a1;
        g.a2[at] = k.a2;
    }
    cache.designs = designs;
}

class FilterMemory {
public:
    // Band b's memory (per section: left s1, left s2, right s1, right s2), for a design that may clear it or
    // a pass that links its sections to it.
    float (&ofBand(int band))[kMaxStages][4] {
        flush();
        return state_[band];
    }

    // Every band's memory back to silence; a grid's copy is dropped.
    void clear() {
        pending_ = -1;
        for (auto& band : state_)
            for (auto& section : band)
                for (float& v : section) v = 0.0f;
    }

    // Whether the memory of every section of pass is +0.
    bool isSilent(const Pass& pass) {
        flush();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pass.length[c]; ++i) {
                const float* memory = pass.chain[c][i].memory;
                if (bitsOf(memory[0]) != 0 || bitsOf(memory[1]) != 0) return false;
            }
        return true;
    }

    // Runs pass over the interleaved sub-block x of n frames in the plain order, on the bands' arrays.
    void runPlain(const Pass& pass, float* x, int n) {
        flush();
        scalar::runPassPlain(pass, x, n);
    }

    // Grid which laid out for pass at W lanes a register, with the coefficients of the layout and design
    // counts: its lanes are laid out again only when the layout count or the width moved, its coefficients
    // written again only when the design count did. A grid laid out again loses its copy of the memory,
    // which is flushed first.
    const WaveCache& laidOut(int which, const Pass& pass, int W, uint32_t layout, uint32_t designs) {
        WaveCache& cache = waves_[which];
        if (cache.layout != layout || cache.width != W) {
            if (pending_ == which) flush();
            layOut(cache, pass, W, layout, designs);
        } else if (cache.designs != designs) {
            refreshCoefficients(cache, designs);
        }
        return cache;
    }

    // Grid which, as laidOut left it, with the newest memory in its lanes and its steps for n frames: ready
    // for a wave kernel, which leaves the memory there, pending until the next flush.
    Grid& loaded(int which, int n) {
        WaveCache& cache = waves_[which];
        if (pending_ != which) {
            flush();
            loadInto(cache);
            pending_ = which;
        }
        if (cache.frames != n) {
            const int D = cache.depth, W = cache.width, P = (W / 2) * D;
            for (int c = 0; c < 2; ++c)
                for (int p = 0; p < P; ++p) cache.grid.end[laneOf(p, c, D, W)] = float(p + n);
            cache.frames = n;
        }
        return cache.grid;
    }

private:
    // The pending grid's memory back into the bands' arrays.
    void flush() {
        if (pending_ < 0) return;
        const WaveCache& cache = waves_[pending_];
        for (int i = 0; i < cache.liveCount; ++i) {
            cache.liveMemory[i][0] = cache.grid.s1[cache.liveAt[i]];
            cache.liveMemory[i][1] = cache.grid.s2[cache.liveAt[i]];
        }
        pending_ = -1;
    }

    static void loadInto(WaveCache& cache) {
        for (int i = 0; i < cache.liveCount; ++i) {
            cache.grid.s1[cache.liveAt[i]] = cache.liveMemory[i][0];
            cache.grid.s2[cache.liveAt[i]] = cache.liveMemory[i][1];
        }
    }

    WaveCache waves_[kNumGrids];
    float state_[kNumBands][kMaxStages][4]{};
    int pending_ = -1;  // the grid whose lanes hold newer memory than the bands' arrays, -1 none
};

}  // namespace orvane::lanes
