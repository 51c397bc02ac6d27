// The shapes the fast path's kernels work on: the sections of a pass as links to their coefficients and
// memory, the lane registers of the section and detector kernels, and the bit helpers every kernel shares.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "band_design.h"
#include "float_bits.h"
#include "layout.h"

namespace orvane::lanes {

constexpr int kMaxPositions = kNumBands * kMaxStages;  // the longest chain: eight bands of four sections

template <int... Is>
struct IntList {};
template <int N, int... Is>
struct MakeIntListImpl : MakeIntListImpl<N - 1, N - 1, Is...> {};
template <int... Is>
struct MakeIntListImpl<0, Is...> {
    using type = IntList<Is...>;
};
template <int N>
using MakeIntList = typename MakeIntListImpl<N>::type;

// One section of a chain: its coefficients and its memory pair s1, s2.
struct Link {
    const BiquadCoeffs* coeffs;
    float* memory;
};

// The sections one pass runs: chain 0 over the even samples, chain 1 over the odd ones, in running order.
// A fused pass runs the left/right sections, turns each frame into mid and side at position midSideAt, runs
// the mid/side sections and turns the frame back, all in one wavefront. Unused links (coeffs null) pass on.
struct Pass {
    Link chain[2][kMaxPositions];  // left uninitialised: only the first length[c] entries are ever read
    int length[2] = {0, 0};
    int midSideAt = -1;

    void add(int c, const BiquadCoeffs* sections, float (*memory)[4], int count) {
        for (int i = 0; i < count; ++i) chain[c][length[c]++] = {sections + i, memory[i] + 2 * c};
    }
    void padTo(int c, int count) {
        while (length[c] < count) chain[c][length[c]++] = {nullptr, nullptr};
    }
    int longest() const { return length[0] > length[1] ? length[0] : length[1]; }
};

// Lane registers of the section kernel: register j occupies [j * W, j * W + W). Wide enough for either width.
struct alignas(64) Grid {
    float b0[kMaxPositions * 2], b1[kMaxPositions * 2], b2[kMaxPositions * 2], a1[kMaxPositions * 2],
        a2[kMaxPositions * 2], s1[kMaxPositions * 2], s2[kMaxPositions * 2], live[kMaxPositions * 2],
        first[kMaxPositions * 2], end[kMaxPositions * 2],  // the steps a lane's position works: first .. end-1
        toMidSide[kMaxPositions * 2];                      // lanes whose input turns into mid and side
    int midSideRegister = -1;                              // the register holding those lanes, -1 none
};

// A pass's grid cached between sub-blocks (see FilterMemory). The lanes are laid out again only when the pass
// changed (the equaliser's layout count moved) or the lane width did, the coefficients only when a band was
// designed since (its design count moved).
struct alignas(64) WaveCache {
    Grid grid;
    uint32_t layout = ~0u;  // the layout count the lanes were laid out for
    uint32_t designs = 0;   // the design count of the coefficients in the lanes
    int width = 0;          // lanes per register of that layout
    int depth = 0;          // registers
    bool masked = false;    // some lane passes its input on
    int frames = -1;        // the sub-block length the end lanes hold
    int liveCount = 0;
    int liveAt[kMaxPositions * 2];                      // grid index of each linked section
    const BiquadCoeffs* liveCoeffs[kMaxPositions * 2];  // its coefficients
    float* liveMemory[kMaxPositions * 2];               // and its memory pair
};

// The channel a detector listens to: the frame's mid, side, left or right sample. A register whose lanes
// listen to different channels is mixed and picks each lane's input by its masks.
enum DetectorInput : int32_t { kInputMid, kInputSide, kInputLeft, kInputRight, kInputMixed };
constexpr int kDetectorChannels = 4, kDetectorInputs = 5;

// The narrowest registers a detector kernel has (SSE2, NEON): the most registers a detector grid holds.
constexpr int kNarrowestLanes = 4, kMaxDetectorRegisters = kNumBands / kNarrowestLanes;

// The detectors of the dynamic bands, one lane each, grouped by the channel they listen to so that a
// register whose lanes share one needs no choice of input per frame. Lanes without a band have zero
// coefficients and are never read back.
struct alignas(32) DetectorGrid {
    float b0[kNumBands], b1[kNumBands], b2[kNumBands], a1[kNumBands], a2[kNumBands], z1[kNumBands], z2[kNumBands],
        env[kNumBands], attackStep[kNumBands], releaseFactor[kNumBands], useL[kNumBands], useR[kNumBands],
        useM[kNumBands], useS[kNumBands];
    int32_t laneOf[kNumBands];                  // each dynamic band's lane
    int32_t registers = 0;                      // registers in use, from the first
    int32_t input[kMaxDetectorRegisters] = {};  // each register's DetectorInput
};

inline float allOnes() {
    const uint32_t u = 0xFFFFFFFFu;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// A constant select mask of a W-lane register: lanes From .. To-1 all ones, the others zero.
template <int W, int From, int To>
struct LaneRange {
    alignas(64) float lanes[W];
};

template <int W, int From, int To>
constexpr LaneRange<W, From, To> laneRange() {
    LaneRange<W, From, To> r{};
    for (int i = 0; i < W; ++i) r.lanes[i] = i >= From && i < To ? std::bit_cast<float>(0xFFFFFFFFu) : 0.0f;
    return r;
}

template <int W, int From, int To>
inline constexpr LaneRange<W, From, To> kLaneRange = laneRange<W, From, To>();

// The exponent of a float: all ones for infinities and NaN, whose magnitude bits are at least these.
constexpr uint32_t kExponentBits = 0x7F800000u, kMagnitudeBits = 0x7FFFFFFFu;

// Samples an idle identity section passes bit for bit: +0 and normal numbers up to 1e30 (not -0, which
// becomes +0, nor subnormals, read as zero while the processing wrapper flushes them, nor huge or
// non-finite values).
constexpr uint32_t kSmallestNormalBits = 0x00800000u, kLargestPassedBits = 0x7149F2CAu;  // 1e30f

}  // namespace orvane::lanes
