// The fast signal path: the same samples as running every section over the whole sub-block in turn, with
// the sections' feedback loops overlapped in vector lanes.
//
// A section's recurrence lets it take one sample only after the one before, and run one after another the
// sections of a pass spend most of their time waiting on it. Here all running sections of a pass advance
// together, each one frame behind the one before it in its channel (a wavefront), left and right (or mid
// and side) side by side; the detectors of all dynamic bands run together the same way. Every lane does the
// section runner's float operations in its order, so each sample is bit for bit what the plain path gives:
// the overlap changes when an operation runs, never which one. Left/right and mid/side bands share one
// wavefront, with each frame turned into mid and side between them. A pass whose sections are all at 0 dB
// with silent memory is skipped while every sample is one such a section hands on unchanged; parameters
// are converted to plain values only when they move.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "band_design.h"
#include "dynamics.h"
#include "layout.h"
#include "simd.h"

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
struct alignas(32) Grid {
    float b0[kMaxPositions * 2], b1[kMaxPositions * 2], b2[kMaxPositions * 2], a1[kMaxPositions * 2],
        a2[kMaxPositions * 2], s1[kMaxPositions * 2], s2[kMaxPositions * 2], live[kMaxPositions * 2],
        first[kMaxPositions * 2], end[kMaxPositions * 2],  // the steps a lane's position works: first .. end-1
        toMidSide[kMaxPositions * 2];                      // lanes whose input turns into mid and side
    int midSideRegister = -1;                              // the register holding those lanes, -1 none
    bool fromMidSide = false;                              // the output turns back into left and right
};

// Lane b holds the detector of band b.
struct alignas(32) DetectorGrid {
    float b0[kNumBands], b1[kNumBands], b2[kNumBands], a1[kNumBands], a2[kNumBands], z1[kNumBands], z2[kNumBands],
        env[kNumBands], attackStep[kNumBands], releaseFactor[kNumBands], useL[kNumBands], useR[kNumBands],
        useM[kNumBands], useS[kNumBands];
};

inline uint32_t bitsOf(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline float allOnes() {
    const uint32_t u = 0xFFFFFFFFu;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline void guardMemory(float& s1, float& s2) {
    if (!std::isfinite(s1) || !std::isfinite(s2)) s1 = s2 = 0.0f;
}

// A section that hands every sample on unchanged while its memory is +0: b0 = 1, b1 = a1, b2 = a2 (a band at
// 0 dB), memory exactly +0, and moderate coefficients so that a1*x - a1*x stays an exact +0.
inline bool isIdleIdentity(const Link& link) {
    const BiquadCoeffs& c = *link.coeffs;
    return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2 && std::fabs(c.a1) <= 4.0f && std::fabs(c.a2) <= 4.0f &&
           bitsOf(link.memory[0]) == 0 && bitsOf(link.memory[1]) == 0;
}

// Samples an idle identity section passes bit for bit: +0 and normal numbers up to 1e30 (not -0, which
// becomes +0, nor subnormals, read as zero while the frame flushes them, nor huge or non-finite values).
inline bool passesIdentity(const float* x, int count) {
    constexpr uint32_t kSmallestNormal = 0x00800000u, kLargest = 0x7149F2CAu;  // 1e30f
    int k = 0;
    uint32_t bad = 0;
#if defined(ORVANE_SSE2)
    // Magnitudes as signed integers compare like the floats; -0 is the one value with only the sign set.
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF), signOnly = _mm_set1_epi32(int(0x80000000u));
    const __m128i belowNormal = _mm_set1_epi32(int(kSmallestNormal)), aboveLargest = _mm_set1_epi32(int(kLargest));
    __m128i any = _mm_setzero_si128();
    for (; k + 4 <= count; k += 4) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i a = _mm_and_si128(u, magnitude);
        const __m128i subnormal =
            _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), _mm_cmplt_epi32(a, belowNormal));
        any = _mm_or_si128(
            any, _mm_or_si128(_mm_or_si128(subnormal, _mm_cmpgt_epi32(a, aboveLargest)), _mm_cmpeq_epi32(u, signOnly)));
    }
    bad = static_cast<uint32_t>(_mm_movemask_epi8(any));
#endif
    for (; k < count; ++k) {
        const uint32_t u = bitsOf(x[k]);
        const uint32_t a = u & 0x7FFFFFFFu;
        bad |= static_cast<uint32_t>(u != 0 && (a < kSmallestNormal || a > kLargest));
    }
    return bad == 0;
}

inline bool skippable(const Pass& pass, const float* x, int n) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pass.length[c]; ++i)
            if (!isIdleIdentity(pass.chain[c][i])) return false;
    return passesIdentity(x, 2 * n);
}

inline void runChains(const Pass& pass, float* x, int n, int from, int to) {
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < pass.length[c] && i < to; ++i) {
            const Link& link = pass.chain[c][i];
            if (link.coeffs) runBiquad(*link.coeffs, link.memory[0], link.memory[1], x + c, n);
        }
}

inline void toMidSide(float* x, int n) {
    for (int k = 0; k < n; ++k) {
        const float L = x[2 * k], R = x[2 * k + 1];
        x[2 * k] = (L + R) * 0.5f;
        x[2 * k + 1] = (L - R) * 0.5f;
    }
}

inline void fromMidSide(float* x, int n) {
    for (int k = 0; k < n; ++k) {
        const float M = x[2 * k], S = x[2 * k + 1];
        x[2 * k] = M + S;
        x[2 * k + 1] = M - S;
    }
}

// The plain order: each section over the whole sub-block of its channel, then the next.
inline void runPassPlain(const Pass& pass, float* x, int n) {
    if (pass.midSideAt < 0) {
        runChains(pass, x, n, 0, kMaxPositions);
        return;
    }
    runChains(pass, x, n, 0, pass.midSideAt);
    toMidSide(x, n);
    runChains(pass, x, n, pass.midSideAt, kMaxPositions);
    fromMidSide(x, n);
}

using WaveRunner = void (*)(Grid&, float*, int, int, bool);

// The wavefront over a sub-block, W lanes per register; sub-blocks shorter than the wave take the plain order.
inline void runPassWave(const Pass& pass, float* x, int n, int W, WaveRunner wave) {
    const int segments = W / 2;
    const int D = (pass.longest() + segments - 1) / segments;
    const int P = segments * D;
    if (n < P) {
        runPassPlain(pass, x, n);
        return;
    }
    Grid g;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) {
            const int at = (p % D) * W + 2 * (p / D) + c;
            const BiquadCoeffs* k = p < pass.length[c] ? pass.chain[c][p].coeffs : nullptr;
            g.b0[at] = k ? k->b0 : 0.0f;
            g.b1[at] = k ? k->b1 : 0.0f;
            g.b2[at] = k ? k->b2 : 0.0f;
            g.a1[at] = k ? k->a1 : 0.0f;
            g.a2[at] = k ? k->a2 : 0.0f;
            g.s1[at] = k ? pass.chain[c][p].memory[0] : 0.0f;
            g.s2[at] = k ? pass.chain[c][p].memory[1] : 0.0f;
            g.live[at] = k ? allOnes() : 0.0f;
            g.first[at] = float(p);
            g.end[at] = float(p + n);
            g.toMidSide[at] = p == pass.midSideAt ? allOnes() : 0.0f;
        }
    g.midSideRegister = pass.midSideAt >= 0 ? pass.midSideAt % D : -1;
    g.fromMidSide = pass.midSideAt >= 0;
    bool masked = false;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < P; ++p) masked = masked || p >= pass.length[c] || !pass.chain[c][p].coeffs;
    wave(g, x, n, D, masked);
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < pass.length[c]; ++p) {
            if (!pass.chain[c][p].coeffs) continue;
            const int at = (p % D) * W + 2 * (p / D) + c;
            float s1 = g.s1[at], s2 = g.s2[at];
            guardMemory(s1, s2);
            pass.chain[c][p].memory[0] = s1;
            pass.chain[c][p].memory[1] = s2;
        }
}

}  // namespace orvane::lanes

// ---- The vector kernels, once per instruction set ------------------------------------------------------

#if defined(ORVANE_SSE2)
namespace orvane::lanes::sse2 {

struct Vec {
    using T = __m128;
    static constexpr int kWidth = 4;
    static T load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, T v) { _mm_store_ps(p, v); }
    static T broadcast(float v) { return _mm_set1_ps(v); }
    static T add(T a, T b) { return _mm_add_ps(a, b); }
    static T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm_mul_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm_and_ps(a, b); }
    static T bitOr(T a, T b) { return _mm_or_ps(a, b); }
    static T abs(T a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static T less(T a, T b) { return _mm_cmplt_ps(a, b); }
    static T lessEqual(T a, T b) { return _mm_cmple_ps(a, b); }
    static T setZero() { return _mm_setzero_ps(); }
    // mask ? a : b, lane by lane
    static T select(T mask, T a, T b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    // The frame at pair (its left and right sample) in lanes 0, 1, and lanes 0, 1 of last moved up to 2, 3.
    static T inject(const float* pair, T last) {
        return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pair))), last);
    }
    static void storeTopPair(float* pair, T v) { _mm_storeh_pi(reinterpret_cast<__m64*>(pair), v); }
    // Each pair of lanes (a, b) becomes (a + b, a - b), each with a as the left operand as in the plain
    // conversions (that order decides which NaN comes through).
    static T sumAndDifference(T v) {
        const T swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
        const T even = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
        return select(even, _mm_add_ps(v, swapped), _mm_sub_ps(swapped, v));
    }
};

#include "section_wave.inc"

}  // namespace orvane::lanes::sse2
#endif

#if defined(ORVANE_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace orvane::lanes::avx2 {

struct Vec {
    using T = __m256;
    static constexpr int kWidth = 8;
    static T load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, T v) { _mm256_store_ps(p, v); }
    static T broadcast(float v) { return _mm256_set1_ps(v); }
    static T add(T a, T b) { return _mm256_add_ps(a, b); }
    static T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T bitAnd(T a, T b) { return _mm256_and_ps(a, b); }
    static T bitOr(T a, T b) { return _mm256_or_ps(a, b); }
    static T abs(T a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static T less(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static T lessEqual(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    static T setZero() { return _mm256_setzero_ps(); }
    static T select(T mask, T a, T b) { return _mm256_blendv_ps(b, a, mask); }
    // The frame at pair in lanes 0, 1; lanes 0 .. 5 of last moved up to 2 .. 7.
    static T inject(const float* pair, T last) {
        const __m256 up = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(last), 0x90));
        const __m256 frame = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(pair)));
        return _mm256_blend_ps(up, frame, 0x03);
    }
    static void storeTopPair(float* pair, T v) {
        _mm_storeh_pi(reinterpret_cast<__m64*>(pair), _mm256_extractf128_ps(v, 1));
    }
    static T sumAndDifference(T v) {
        const T swapped = _mm256_permute_ps(v, 0xB1);
        return _mm256_blend_ps(_mm256_add_ps(v, swapped), _mm256_sub_ps(swapped, v), 0xAA);
    }
};

#include "section_wave.inc"

// Eight frames at a time; returns the frames done.
inline int interleave(const float* in0, const float* in1, float* x, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 l = _mm256_loadu_ps(in0 + k), r = _mm256_loadu_ps(in1 + k);
        const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
        _mm256_storeu_ps(x + 2 * k, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(x + 2 * k + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    return k;
}

inline int writeSteadyOutput(const float* x, float* out0, float* out1, float g, int n) {
    const __m256 gain = _mm256_set1_ps(g);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 a = _mm256_loadu_ps(x + 2 * k), b = _mm256_loadu_ps(x + 2 * k + 8);
        const __m256 l = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        _mm256_storeu_ps(out0 + k,
                         _mm256_mul_ps(gain, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(l), 0xD8))));
        if (out1) {
            const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            _mm256_storeu_ps(out1 + k,
                             _mm256_mul_ps(gain, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), 0xD8))));
        }
    }
    return k;
}

}  // namespace orvane::lanes::avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// ---- What the pipeline calls ---------------------------------------------------------------------------

namespace orvane::lanes {

// The sub-block's input as frames of two samples; a missing input reads as silence.
inline void interleave(const float* in0, const float* in1, float* x, int n) {
    int k = 0;
#if defined(ORVANE_AVX2)
    if (in0 && in1 && simd::activePath() == simd::Path::Avx2) k = avx2::interleave(in0, in1, x, n);
#endif
#if defined(ORVANE_SSE2)
    if (in0 && in1)
        for (; k + 4 <= n; k += 4) {
            const __m128 l = _mm_loadu_ps(in0 + k), r = _mm_loadu_ps(in1 + k);
            _mm_storeu_ps(x + 2 * k, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(x + 2 * k + 4, _mm_unpackhi_ps(l, r));
        }
#endif
    for (; k < n; ++k) {
        x[2 * k] = in0 ? in0[k] : 0.0f;
        x[2 * k + 1] = in1 ? in1[k] : 0.0f;
    }
}

// out0 = g * left, out1 (unless null) = g * right, g stepping by step after each frame. A constant gain
// (step 0, so g + step is g again) is applied four frames at a time.
inline void writeOutput(const float* x, float* out0, float* out1, float g, float step, int n) {
    int k = 0;
#if defined(ORVANE_AVX2)
    if (step == 0.0f && simd::activePath() == simd::Path::Avx2) k = avx2::writeSteadyOutput(x, out0, out1, g, n);
#endif
#if defined(ORVANE_SSE2)
    if (step == 0.0f) {
        const __m128 gain = _mm_set1_ps(g);
        for (; k + 4 <= n; k += 4) {
            const __m128 a = _mm_loadu_ps(x + 2 * k), b = _mm_loadu_ps(x + 2 * k + 4);
            _mm_storeu_ps(out0 + k, _mm_mul_ps(gain, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
            if (out1) _mm_storeu_ps(out1 + k, _mm_mul_ps(gain, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        }
    }
#endif
    for (; k < n; ++k) {
        out0[k] = g * x[2 * k];
        if (out1) out1[k] = g * x[2 * k + 1];
        g = g + step;
    }
}

// Runs one pass (see Pass) over the interleaved sub-block x of n frames, on the fastest path available.
inline void runPass(const Pass& pass, float* x, int n) {
    if (pass.length[0] == 0 && pass.length[1] == 0) return;
    if (skippable(pass, x, n)) return;
    switch (simd::activePath()) {
#if defined(ORVANE_AVX2)
    case simd::Path::Avx2: runPassWave(pass, x, n, avx2::Vec::kWidth, &avx2::runSectionWave); return;
#endif
#if defined(ORVANE_SSE2)
    case simd::Path::Sse2: runPassWave(pass, x, n, sse2::Vec::kWidth, &sse2::runSectionWave); return;
#endif
    default: runPassPlain(pass, x, n); return;
    }
}

// The left/right pass of the pipeline's bands; returns whether a mid/side band is waiting.
template <class Eq>
void addMidSideBands(Eq& eq, const BandSettings (&settings)[kNumBands], Pass& pass) {
    for (int b = 0; b < kNumBands; ++b) {
        if (eq.stageCount[b] == 0) continue;
        if (settings[b].stereo == kMid)
            pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
        else if (settings[b].stereo == kSide)
            pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
    }
}

// Both passes in one wavefront when that runs at all: returns whether it ran (then nothing is left to do).
inline bool runFused(const Pass& leftRight, const Pass& midSide, float* x, int n) {
    const simd::Path path = simd::activePath();
    if (path == simd::Path::Scalar || skippable(leftRight, x, n)) return false;
    Pass fused = leftRight;
    fused.midSideAt = fused.longest();
    for (int c = 0; c < 2; ++c) {
        fused.padTo(c, fused.midSideAt);
        for (int i = 0; i < midSide.length[c]; ++i) fused.chain[c][fused.length[c]++] = midSide.chain[c][i];
    }
    const int W = path == simd::Path::Avx2 ? 8 : 4;
    const int segments = W / 2;
    if (n < segments * ((fused.longest() + segments - 1) / segments)) return false;
    switch (path) {
#if defined(ORVANE_AVX2)
    case simd::Path::Avx2: runPassWave(fused, x, n, W, &avx2::runSectionWave); return true;
#endif
#if defined(ORVANE_SSE2)
    case simd::Path::Sse2: runPassWave(fused, x, n, W, &sse2::runSectionWave); return true;
#endif
    default: return false;
    }
}

template <class Eq>
bool runLeftRightBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    Pass pass;
    bool midSide = false;
    for (int b = 0; b < kNumBands; ++b) {
        if (eq.stageCount[b] == 0) continue;
        switch (settings[b].stereo) {
        case kMid:
        case kSide: midSide = true; break;
        case kLeft: pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]); break;
        case kRight: pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]); break;
        default:
            pass.add(0, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
            pass.add(1, eq.coeffs[b], eq.filterState[b], eq.stageCount[b]);
            break;
        }
    }
    if (midSide) {
        Pass second;
        addMidSideBands(eq, settings, second);
        if (runFused(pass, second, eq.scratch.data(), n)) return false;
    }
    runPass(pass, eq.scratch.data(), n);
    return midSide;
}

// The mid/side pass over a sub-block already turned into mid (even) and side (odd) samples.
template <class Eq>
void runMidSideBands(Eq& eq, const BandSettings (&settings)[kNumBands], int n) {
    Pass pass;
    addMidSideBands(eq, settings, pass);
    runPass(pass, eq.scratch.data(), n);
}

// Detector designs and time constants kept between sub-blocks, so that only changes cost an expf.
struct DetectorTimes {
    double attack = -1.0, release = -1.0, rate = -1.0;
    float attackStep = 0.0f, releaseFactor = 0.0f;
};

// The dynamics step of every band for one sub-block: the detectors of all dynamic bands over the sub-block
// together, then each band's level, threshold and gain as the plain step computes them.
template <class Eq>
void updateAllDynamics(Eq& eq, DetectorTimes (&times)[kNumBands], const BandSettings (&settings)[kNumBands], int n,
                       float aAuto) {
    const simd::Path path = simd::activePath();
    bool any = false;
    for (int b = 0; b < kNumBands; ++b) any = any || isDynamic(settings[b]);
    if (!any) {  // a band that is not dynamic only has its gain set to 0
        for (int b = 0; b < kNumBands; ++b) eq.dynGainDb[b] = 0.0f;
        return;
    }
    if (path == simd::Path::Scalar) {
        for (int b = 0; b < kNumBands; ++b) eq.updateDynamics(b, settings[b], n, aAuto);
        return;
    }
    DetectorGrid g{};
    for (int b = 0; b < kNumBands; ++b) {
        const BandSettings& s = settings[b];
        if (!isDynamic(s)) continue;
        if (s.freq != eq.detFreq[b] || s.q != eq.detQ[b]) {
            eq.detCoeffs[b] = designDetector(s.freq, s.q, eq.designRate);
            eq.detFreq[b] = s.freq;
            eq.detQ[b] = s.q;
        }
        DetectorTimes& t = times[b];
        if (t.attack != s.attack || t.release != s.release || t.rate != eq.designRate) {
            t = {s.attack, s.release, eq.designRate, 1.0f - timeCoefficient(s.attack, 0.1, 100.0, eq.designRate),
                 timeCoefficient(s.release, 5.0, 2000.0, eq.designRate)};
        }
        const BiquadCoeffs& c = eq.detCoeffs[b];
        g.b0[b] = c.b0;
        g.b1[b] = c.b1;
        g.b2[b] = c.b2;
        g.a1[b] = c.a1;
        g.a2[b] = c.a2;
        g.z1[b] = eq.detState[b][0];
        g.z2[b] = eq.detState[b][1];
        g.env[b] = eq.envelope[b];
        g.attackStep[b] = t.attackStep;
        g.releaseFactor[b] = t.releaseFactor;
        const int32_t placement = s.stereo;
        g.useL[b] = placement == kLeft ? allOnes() : 0.0f;
        g.useR[b] = placement == kRight ? allOnes() : 0.0f;
        g.useS[b] = placement == kSide ? allOnes() : 0.0f;
        g.useM[b] = placement != kLeft && placement != kRight && placement != kSide ? allOnes() : 0.0f;
    }
    [[maybe_unused]] const float* x = eq.scratch.data();  // unused where no vector path is compiled (ARM)
    switch (path) {
#if defined(ORVANE_AVX2)
    case simd::Path::Avx2: avx2::runDetectorWave(g, x, n); break;
#endif
#if defined(ORVANE_SSE2)
    case simd::Path::Sse2: sse2::runDetectorWave(g, x, n); break;
#endif
    default: break;
    }
    for (int b = 0; b < kNumBands; ++b) {
        if (isDynamic(settings[b])) {
            eq.detState[b][0] = g.z1[b];
            eq.detState[b][1] = g.z2[b];
            eq.envelope[b] = g.env[b];
        }
        // With the sub-block measured, the plain step over no frames does the rest: guard, level, gain.
        eq.updateDynamics(b, settings[b], 0, aAuto);
    }
}

// Plain parameter values by index, recomputed only when the normalised value changed: the log mappings
// cost a pow each, and most parameters stand still from block to block.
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
        if (!valid[i] || bitsOf(n) != lastBits[i]) {
            lastPlain[i] = plugin.params[i].toPlain(n);
            lastBits[i] = bitsOf(n);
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
            same = same && bitsOf(plugin.normalised(paramIndex(b, f))) == bandBits[b][f];
        if (same) return bands[b];
        bands[b] = make(b);
        for (int f = 0; f < kFieldsPerBand; ++f) bandBits[b][f] = lastBits[paramIndex(b, f)];
        bandValid[b] = true;
        return bands[b];
    }
};

}  // namespace orvane::lanes
