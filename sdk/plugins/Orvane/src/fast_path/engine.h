// One engine per instruction set: the steps of a sub-block (the interleaving, the detectors, the band
// passes with their fused and mid/side forms and the hand-off of the filter memory, the output) written once
// over a Kernel (kernels.h), so that each instruction set compiles its own. The equaliser picks its engine
// once (pickEngine) and runs whole sub-blocks inside it: no step looks at the running instruction set.
#pragma once

#include <cstdint>

#include "band_passes.h"
#include "dynamics.h"
#include "dynamics_step.h"
#include "filter_memory.h"
#include "kernels.h"
#include "lane_grid.h"
#include "layout.h"
#include "mid_side.h"
#include "simd.h"

namespace orvane::lanes {

template <class Kernel>
class Engine {
public:
    // The sub-block's input as frames of two samples; a missing input reads as silence.
    static void interleave(const float* in0, const float* in1, float* x, int n) {
        int k = 0;
        if (in0 && in1) k = Kernel::interleaveFrames(in0, in1, x, n);
        scalar::interleaveFrom(k, in0, in1, x, n);
    }

    // The dynamics step of every band for the interleaved sub-block x of n frames: the detectors, then each
    // band's level, threshold and gain as the plain step computes them; a band that is not dynamic gets
    // gain 0. The equaliser calls this only when some band is dynamic, and tells the bank when the
    // settings, the rate or the detector designs may have moved.
    static void updateDynamics(const DynamicsBands& bands, DetectorBank& bank,
                               const BandSettings (&settings)[kNumBands], const float* x, int n, double fs) {
        const float aAuto = bank.autoLevel.at(n, fs);
        if constexpr (kLanes) {
            runDetectorLanes(bands, bank, settings, x, n, fs, aAuto);
        } else {
            for (int b = 0; b < kNumBands; ++b) orvane::updateDynamics(bands.band(b), settings[b], x, n, fs, aAuto);
        }
    }

    // The band passes over the interleaved sub-block x of n frames: left/right, then mid/side between the
    // conversions, or both fused into one wavefront where the sub-block is long enough for it.
    static void runBands(const BandSections& bands, PassSet& set, const BandSettings (&settings)[kNumBands], float* x,
                         int n) {
        if (set.layout != bands.layoutCount) buildPasses(bands, settings, set);
        if (set.midSideWaiting && runFused(bands, set, x, n)) return;
        runPass(set.leftRight, x, n, bands, set, kLeftRightGrid);
        if (!set.midSideWaiting) return;
        toMidSide(x, n);
        runPass(set.midSide, x, n, bands, set, kMidSideGrid);
        fromMidSide(x, n);
    }

    // out0 = g * left, out1 (unless null) = g * right, g stepping by step after each frame. A constant gain
    // (step 0, so g + step is g again) is applied several frames at a time.
    static void writeOutput(const float* x, float* out0, float* out1, float g, float step, int n) {
        int k = 0;
        if (step == 0.0f) k = Kernel::writeSteadyFrames(x, out0, out1, g, n);
        scalar::writeOutputFrom(k, x, out0, out1, g, step, n);
    }

private:
    // The scalar kernel has no lanes: its engine runs every pass in the plain order and every detector by
    // the plain step.
    static constexpr bool kLanes = Kernel::kWidth > 0;

    // Whether an idle identity section passes every one of the count samples at x bit for bit (see
    // lane_grid.h).
    static bool passesIdentity(const float* x, int count) {
        uint32_t bad = 0;
        const int k = Kernel::checkIdentity(x, count, bad);
        bad |= scalar::identityMisfitsFrom(k, x, count);
        return bad == 0;
    }

    // Whether every section of pass (the pass of grid which) is an idle identity and hands on every sample
    // of the sub-block.
    static bool skippable(const Pass& pass, const float* x, int n, const BandSections& bands, PassSet& set, int which) {
        return allIdentity(pass, set, which, bands.layoutCount, bands.designCount) && bands.memory.isSilent(pass) &&
               passesIdentity(x, 2 * n);
    }

    // Whether a sub-block of n frames is long enough for the wavefront of pass.
    static bool waveFits(const Pass& pass, int n) {
        constexpr int kSegments = Kernel::kWidth / 2;
        return n >= kSegments * ((pass.longest() + kSegments - 1) / kSegments);
    }

    // The wavefront of pass over the sub-block on grid which; sub-blocks shorter than the wave take the
    // plain order.
    static void runWave(const Pass& pass, float* x, int n, const BandSections& bands, int which) {
        FilterMemory& memory = bands.memory;
        const WaveCache& cache = memory.laidOut(which, pass, Kernel::kWidth, bands.layoutCount, bands.designCount);
        const int depth = cache.depth;
        const bool masked = cache.masked;
        if (n < (Kernel::kWidth / 2) * depth) {
            memory.runPlain(pass, x, n);
            return;
        }
        Kernel::runSections(memory.loaded(which, n), x, n, depth, masked);
    }

    // One pass (see Pass) over the interleaved sub-block x of n frames, on grid which.
    static void runPass(const Pass& pass, float* x, int n, const BandSections& bands, PassSet& set, int which) {
        if (pass.length[0] == 0 && pass.length[1] == 0) return;
        if (skippable(pass, x, n, bands, set, which)) return;
        if constexpr (kLanes)
            runWave(pass, x, n, bands, which);
        else
            bands.memory.runPlain(pass, x, n);
    }

    // Both passes in one wavefront where that runs at all: returns whether it ran (then nothing is left).
    static bool runFused(const BandSections& bands, PassSet& set, float* x, int n) {
        if constexpr (kLanes) {
            if (skippable(set.leftRight, x, n, bands, set, kLeftRightGrid) || !waveFits(set.fused, n)) return false;
            runWave(set.fused, x, n, bands, kFusedGrid);
            return true;
        } else {
            return false;
        }
    }

    // The detectors of all dynamic bands side by side in the lanes, then each band's gain step.
    static void runDetectorLanes(const DynamicsBands& bands, DetectorBank& bank,
                                 const BandSettings (&settings)[kNumBands], const float* x, int n, double fs,
                                 float aAuto) {
        loadDetectors(bank, bands, settings, Kernel::kDetectorWidth, fs);
        Kernel::runDetectors(bank.grid, x, n);
        const DetectorGrid& g = bank.grid;
        const bool someNotFinite = saveDetectors(g, bands);
        for (int b = 0; b < kNumBands; ++b) {
            if (g.laneOf[b] < 0) {
                bands.dynGainDb[b] = 0.0f;
                continue;
            }
            const DynamicsRef band = bands.band(b);
            if (someNotFinite) guardDetector(band);
            stepGain(band, bank.times[b].knee, settings[b], aAuto);
        }
    }
};

// Calls pick with the Engine of path as its template argument and returns what it returns: the one place
// that looks at the instruction set, where the equaliser chooses its engine.
template <class Pick>
auto pickEngine(simd::Path path, const Pick& pick) {
    switch (path) {
#if defined(ORVANE_AVX512)
    case simd::Path::Avx512: return pick.template operator()<Engine<avx512::Kernel>>();
#endif
#if defined(ORVANE_AVX2)
    case simd::Path::Avx2: return pick.template operator()<Engine<avx2::Kernel>>();
#endif
#if defined(ORVANE_SSE2)
    case simd::Path::Sse2: return pick.template operator()<Engine<sse2::Kernel>>();
#endif
#if defined(ORVANE_NEON)
    case simd::Path::Neon: return pick.template operator()<Engine<neon::Kernel>>();
#endif
    default: return pick.template operator()<Engine<scalar::Kernel>>();
    }
}

}  // namespace orvane::lanes
