// The project's elementary functions against MPFR: the single-precision ones correctly rounded for every
// float of their finite range, the double ones within one unit in the last place on the inputs that the
// designs, the dynamics and the parameter mappings produce, and on random inputs across their range.
#include <zel/maths.h>

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kSweepStride = ZEL_MATHS_SWEEP_STRIDE;
// Debug and sanitizer builds (a sweep stride above 1) also draw a quarter of the double inputs.
constexpr int kThin = kSweepStride == 1 ? 1 : 4;
constexpr mpfr_prec_t kReferenceBits = 96;
constexpr double kRates[] = {8000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// One MPFR number of the reference precision, freed with its scope.
class Exact {
public:
    Exact() { mpfr_init2(v_, kReferenceBits); }
    ~Exact() { mpfr_clear(v_); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// |got - exact| in units in the last place of the double nearest to exact.
double ulpsFrom(double got, mpfr_ptr exact) {
    if (mpfr_nan_p(exact)) return std::isnan(got) ? 0.0 : std::numeric_limits<double>::infinity();
    const double nearest = mpfr_get_d(exact, MPFR_RNDN);
    if (std::isinf(nearest) || mpfr_zero_p(exact))
        return got == nearest ? 0.0 : std::numeric_limits<double>::infinity();
    const long e = std::max<long>(mpfr_get_exp(exact) - 53, -1074);  // exact = m 2^exp with m in [0.5, 1)
    Exact diff;
    mpfr_d_sub(diff.get(), got, exact, MPFR_RNDN);
    mpfr_mul_2si(diff.get(), diff.get(), -e, MPFR_RNDN);
    return std::fabs(mpfr_get_d(diff.get(), MPFR_RNDN));
}

double ulpsUnary(double got, double x, MpfrUnary f) {
    Exact in, out;
    mpfr_set_d(in.get(), x, MPFR_RNDN);
    f(out.get(), in.get(), MPFR_RNDN);
    return ulpsFrom(got, out.get());
}

double ulpsPow(double got, double x, double y) {
    Exact a, b, out;
    mpfr_set_d(a.get(), x, MPFR_RNDN);
    mpfr_set_d(b.get(), y, MPFR_RNDN);
    mpfr_pow(out.get(), a.get(), b.get(), MPFR_RNDN);
    return ulpsFrom(got, out.get());
}

// The worst error over a list of inputs, with the input where it occurs.
struct Worst {
    double ulps = 0.0;
    double x = 0.0;
    double y = 0.0;
    void take(double u, double at, double at2 = 0.0) {
        if (!(u <= ulps)) *this = {u, at, at2};
    }
};

void report(const char* name, size_t count, const Worst& w) {
    std::printf("  %-28s %9zu inputs, worst %.4f ulp at %a\n", name, count, w.ulps, w.x);
}

// Every float of [from, to] (same sign) at the sweep stride.
std::vector<float> floatsBetween(float from, float to, int stride) {
    std::vector<float> v;
    auto a = std::bit_cast<uint32_t>(from), b = std::bit_cast<uint32_t>(to);
    if (a > b) std::swap(a, b);
    for (uint64_t bits = a; bits <= b; bits += static_cast<uint64_t>(stride))
        v.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    return v;
}

// Doubles whose magnitude is spread evenly over the binades of [2^lo, 2^hi], both signs if asked.
std::vector<double> logUniform(size_t n, double lo, double hi, bool bothSigns, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> e(lo, hi), m(1.0, 2.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = std::ldexp(m(rng), static_cast<int>(std::floor(e(rng))));
        v[i] = bothSigns && (rng() & 1) ? -x : x;
    }
    return v;
}

std::vector<double> uniform(size_t n, double lo, double hi, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

// MPFR's caches of constants, freed at the end so that the leak checker sees none.
class FreeMpfrCaches : public ::testing::Environment {
public:
    void TearDown() override { mpfr_free_cache(); }
};
[[maybe_unused]] const auto* const kFreeMpfrCaches = ::testing::AddGlobalTestEnvironment(new FreeMpfrCaches);

// --- Double precision: within one unit in the last place -------------------------------------------------

struct UnaryCase {
    const char* name;
    std::function<double(double)> ours;
    MpfrUnary reference;
    std::vector<double> inputs;
};

// The angle of every design: 2 pi f / fs for every float frequency (at a stride) the bands and the
// detector can be designed at, at each rate.
std::vector<double> designAngles() {
    std::vector<double> w;
    for (float f : floatsBetween(20.0f, 20000.0f, 4099 * kThin)) {
        for (double fs : kRates) {
            w.push_back(6.283185307179586 * std::fmin(double(f), 0.45 * fs) / fs);
            w.push_back(6.283185307179586 * std::fmin(std::fmin(double(f), 19000.0), 0.45 * fs) / fs);
        }
    }
    return w;
}

// G/40 of the band designs (gain plus dynamic gain, both float) and +-G/80 of the tilt.
std::vector<double> designGainExponents() {
    std::vector<double> x;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dyn(-30.0f, 30.0f);
    for (float g : floatsBetween(0x1p-20f, 30.0f, 8191 * kThin)) {
        for (float sign : {1.0f, -1.0f}) {
            const double G = double(sign * g) + double(dyn(rng));
            x.push_back(G / 40.0);
            x.push_back((G * 0.5) / 40.0);
            x.push_back((G * -0.5) / 40.0);
            x.push_back(double(sign * g) / 40.0);
        }
    }
    return x;
}

// envelope + 1e-9 for float envelopes from silence to far above full scale.
std::vector<double> detectorLevels() {
    std::vector<double> x{1e-9};
    for (float e : floatsBetween(1e-12f, 1e6f, 2503 * kThin)) x.push_back(double(e) + 1e-9);
    return x;
}

TEST(Maths, DoubleFunctionsAreWithinOneUnitInTheLastPlace) {
    namespace maths = zel::maths;
    std::vector<UnaryCase> cases;
    const auto angles = designAngles();
    cases.push_back({"sin, design angles", maths::sin, mpfr_sin, angles});
    cases.push_back({"cos, design angles", maths::cos, mpfr_cos, angles});
    const auto wide = logUniform(200000 / kThin, -30, 20.6, true, 1);  // up to 2^20 pi/2
    cases.push_back({"sin, |x| < 2^20 pi/2", maths::sin, mpfr_sin, wide});
    cases.push_back({"cos, |x| < 2^20 pi/2", maths::cos, mpfr_cos, wide});
    cases.push_back({"exp10, design gains", maths::exp10, mpfr_exp10, designGainExponents()});
    cases.push_back({"exp10, [-324, 309]", maths::exp10, mpfr_exp10, uniform(200000 / kThin, -324, 309, 2)});
    cases.push_back({"exp10, small |x|", maths::exp10, mpfr_exp10, logUniform(100000 / kThin, -60, 2, true, 3)});
    cases.push_back({"log10, detector levels", maths::log10, mpfr_log10, detectorLevels()});
    const auto positive = logUniform(200000 / kThin, -1074, 1024, false, 4);
    cases.push_back({"log10, (0, inf)", maths::log10, mpfr_log10, positive});
    cases.push_back({"log, (0, inf)", maths::log, mpfr_log, positive});
    cases.push_back({"log, near 1", maths::log, mpfr_log, uniform(200000 / kThin, 0.5, 2.0, 5)});

    for (const UnaryCase& c : cases) {
        Worst worst;
        for (double x : c.inputs) worst.take(ulpsUnary(c.ours(x), x, c.reference), x);
        report(c.name, c.inputs.size(), worst);
        EXPECT_LE(worst.ulps, 1.0) << c.name << " at " << std::hexfloat << worst.x;
    }
}

// The designs take both from one reduction; they must be the very bits of the separate functions.
TEST(Maths, SineAndCosineTogetherAreTheSeparateOnesBitForBit) {
    namespace maths = zel::maths;
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> inputs = designAngles();
    const auto wide = logUniform(200000 / kThin, -1074, 20.6, true, 6);  // up to 2^20 pi/2, their range
    inputs.insert(inputs.end(), wide.begin(), wide.end());
    for (double x : {0.0, -0.0, 0x1p-27, -0x1p-27, 0x1.fffffffffffffp-28, 1.0, -1.0, inf, -inf,
                     std::numeric_limits<double>::quiet_NaN()})
        inputs.push_back(x);
    size_t wrong = 0, wrongInBatch = 0;
    for (double x : inputs) {
        const maths::SineCosine sc = maths::sinCos(x);
        const bool same = std::bit_cast<uint64_t>(sc.sin) == std::bit_cast<uint64_t>(maths::sin(x)) &&
                          std::bit_cast<uint64_t>(sc.cos) == std::bit_cast<uint64_t>(maths::cos(x));
        if (!same && wrong++ == 0) ADD_FAILURE() << "sinCos differs at " << std::hexfloat << x;
    }
    // Batches of every size, the special values among ordinary angles.
    constexpr size_t kLongestBatch = 11;
    maths::SineCosine batch[kLongestBatch];
    for (size_t start = 0, count = 1; start < inputs.size(); start += count, count = count % kLongestBatch + 1) {
        const int n = static_cast<int>(std::min(count, inputs.size() - start));
        maths::sinCos(&inputs[start], batch, n);
        for (int i = 0; i < n; ++i) {
            const maths::SineCosine one = maths::sinCos(inputs[start + size_t(i)]);
            const bool same = std::bit_cast<uint64_t>(batch[i].sin) == std::bit_cast<uint64_t>(one.sin) &&
                              std::bit_cast<uint64_t>(batch[i].cos) == std::bit_cast<uint64_t>(one.cos);
            if (!same && wrongInBatch++ == 0)
                ADD_FAILURE() << "a batch differs at " << std::hexfloat << inputs[start + size_t(i)];
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << inputs.size() << " inputs";
    EXPECT_EQ(wrongInBatch, 0u) << "of " << inputs.size() << " inputs";
}

// The parameter mappings keep the logarithm of their range's ratio; their powers must be pow's bits.
TEST(Maths, PowersOfOneBaseArePowsBitForBit) {
    namespace maths = zel::maths;
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> exponents;
    for (float n : floatsBetween(0.0f, 1.0f, 509 * kThin)) exponents.push_back(double(n));
    const auto wide = logUniform(20000 / kThin, -60, 12, true, 8);
    exponents.insert(exponents.end(), wide.begin(), wide.end());
    for (double y : {0.0, -0.0, 1.0, -1.0, 0.5, inf, -inf, nan}) exponents.push_back(y);
    const double bases[] = {20000.0 / 20.0,
                            double(30.0f) / double(0.1f),
                            double(2000.0f) / double(5.0f),
                            double(100.0f) / double(0.1f),
                            1e6,
                            0.5,
                            1.0,
                            0.0,
                            inf,
                            nan,
                            -2.0,
                            0x1p-1074};
    size_t wrong = 0;
    for (double x : bases) {
        const maths::PowerOf power(x);
        for (double y : exponents)
            if (std::bit_cast<uint64_t>(power(y)) != std::bit_cast<uint64_t>(maths::pow(x, y)) && wrong++ == 0)
                ADD_FAILURE() << "PowerOf(" << x << ") differs from pow at " << std::hexfloat << y;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(Maths, PowIsWithinOneUnitInTheLastPlace) {
    using zel::maths::pow;
    // The logarithmic mappings, lo (hi/lo)^n, of ranges that descriptors use, for floats n in [0, 1].
    struct Range {
        double lo, hi;
    };
    const Range ranges[] = {{20, 20000}, {0.1, 30}, {0.1, 100}, {5, 2000}, {1e-3, 1e3}};
    const auto n = floatsBetween(0.0f, 1.0f, 16381 * kThin);
    Worst mapping;
    for (const Range& r : ranges)
        for (float t : n) mapping.take(ulpsPow(pow(r.hi / r.lo, t), r.hi / r.lo, t), r.hi / r.lo, t);
    report("pow, logarithmic mappings", n.size() * std::size(ranges), mapping);
    EXPECT_LE(mapping.ulps, 1.0) << std::hexfloat << mapping.x << " ^ " << mapping.y;

    // The skewed mappings n^(1/skew) and their inverses t^skew.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> skew(0.05f, 20.0f);
    Worst skewed;
    for (size_t i = 0; i < n.size(); ++i) {
        const double s = skew(rng);
        skewed.take(ulpsPow(pow(n[i], 1.0 / s), n[i], 1.0 / s), n[i], 1.0 / s);
        skewed.take(ulpsPow(pow(n[i], s), n[i], s), n[i], s);
    }
    report("pow, skewed mappings", 2 * n.size(), skewed);
    EXPECT_LE(skewed.ulps, 1.0) << std::hexfloat << skewed.x << " ^ " << skewed.y;

    // Anywhere the result is a finite, non-zero double.
    const auto x = logUniform(200000 / kThin, -1074, 1024, false, 12);
    const auto u = uniform(x.size(), -740, 705, 13);
    Worst any;
    for (size_t i = 0; i < x.size(); ++i) {
        const double y = u[i] / std::log(x[i]);
        any.take(ulpsPow(pow(x[i], y), x[i], y), x[i], y);
    }
    report("pow, finite results", x.size(), any);
    EXPECT_LE(any.ulps, 1.0) << std::hexfloat << any.x << " ^ " << any.y;
}

// --- Single precision: correctly rounded -----------------------------------------------------------------

// The correctly rounded float of f(x).
float correctlyRounded(float x, MpfrUnary f) {
    Exact in, out;
    mpfr_set_flt(in.get(), x, MPFR_RNDN);
    f(out.get(), in.get(), MPFR_RNDN);
    return mpfr_get_flt(out.get(), MPFR_RNDN);
}

// Whether the double approximation g, within `margin` of its own units in the last place of the exact
// value, settles the float rounding: no float rounding boundary lies within that margin of g.
bool settles(double g, double margin) {
    if (!(g >= 0x1p-126 && g < 0x1p127)) return false;  // normal float results only
    const auto bits = std::bit_cast<uint64_t>(g);
    // The float rounding boundaries of g are the odd multiples of 2^-25 of its binade: the 29 low bits of
    // the double's significand at 0x10000000. The distance to the nearer one, in units of g's last place:
    const auto low = static_cast<int64_t>(bits & 0x1fffffff);
    const int64_t distance = low < 0x10000000 ? 0x10000000 - low : low - 0x10000000;
    return static_cast<double>(distance) > margin;
}

struct SweepResult {
    uint64_t inputs = 0;
    uint64_t settledByMpfr = 0;
    uint64_t wrong = 0;
    float firstWrong = 0.0f;
};

// Compares ours with the correct rounding for every float in [from, to] at `stride`. A fast double
// evaluation from the host's C library, good to a few units in the last place, settles most inputs; MPFR
// settles those near a rounding boundary and checks one input in 4096 besides.
SweepResult sweep(float (*ours)(float), double (*fast)(double), double fastMargin, MpfrUnary exact, float from,
                  float to, int stride) {
    auto first = std::bit_cast<uint32_t>(from), last = std::bit_cast<uint32_t>(to);
    if (first > last) std::swap(first, last);
    const uint64_t count = last - first + 1;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<SweepResult> parts(threads);
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            SweepResult& r = parts[t];
            for (uint64_t i = t * static_cast<uint64_t>(stride); i < count; i += threads * stride) {
                const float x = std::bit_cast<float>(static_cast<uint32_t>(first + i));
                const float got = ours(x);
                const double g = fast(double(x));
                float expected;
                if ((i & 4095) != 0 && settles(g, fastMargin)) {
                    expected = static_cast<float>(g);
                } else {
                    expected = correctlyRounded(x, exact);
                    ++r.settledByMpfr;
                }
                ++r.inputs;
                if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(expected)) {
                    if (r.wrong++ == 0) r.firstWrong = x;
                }
            }
            mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // MPFR keeps constants per thread
        });
    }
    for (std::thread& p : pool) p.join();
    SweepResult total;
    for (const SweepResult& r : parts) {
        if (r.wrong && !total.wrong) total.firstWrong = r.firstWrong;
        total.inputs += r.inputs;
        total.settledByMpfr += r.settledByMpfr;
        total.wrong += r.wrong;
    }
    return total;
}

struct FloatCase {
    const char* name;
    float (*ours)(float);
    double (*fast)(double);
    double fastMargin;  // units in the last place of the fast double function, with room to spare
    MpfrUnary exact;
    float lowest, highest;          // the finite, non-zero range of results
    float usedLowest, usedHighest;  // the arguments the plug-in can pass, every one of which is checked
};

double hostExp(double x) { return std::exp(x); }
#if defined(__APPLE__)
double hostExp10(double x) { return __exp10(x); }
#else
double hostExp10(double x) { return ::exp10(x); }
#endif

SweepResult& operator+=(SweepResult& a, const SweepResult& b) {
    if (b.wrong && !a.wrong) a.firstWrong = b.firstWrong;
    a.inputs += b.inputs;
    a.settledByMpfr += b.settledByMpfr;
    a.wrong += b.wrong;
    return a;
}

// Every float the plug-in passes (expf: the time constants' -1/samples and the automatic threshold's
// -n/(2 fs), at any rate from 8 kHz; exp10f: the output gain's dB/20), and every 16th float of the rest
// of the finite range. Below 2^-27 every result is 1 or the float below, so a sample of those suffices.
TEST(Maths, SinglePrecisionFunctionsAreCorrectlyRounded) {
    const FloatCase cases[] = {
        {"expf", zel::maths::expf, hostExp, 4.0, mpfr_exp, -104.0f, 89.0f, -2.5f, 0.0f},
        {"exp10f", zel::maths::exp10f, hostExp10, 8.0, mpfr_exp10, -46.0f, 39.0f, -1.2f, 1.2f},
    };
    constexpr float kTiny = 0x1p-27f;
    constexpr int kRestStride = 16 * kSweepStride;
    for (const FloatCase& c : cases) {
        auto run = [&c](float from, float to, int stride) {
            return sweep(c.ours, c.fast, c.fastMargin, c.exact, from, to, stride);
        };
        SweepResult all;
        all += run(0.0f, kTiny, 4099);
        all += run(-0.0f, -kTiny, 4099);
        if (c.usedHighest > kTiny) all += run(kTiny, c.usedHighest, kSweepStride);
        all += run(-kTiny, c.usedLowest, kSweepStride);
        all += run(std::max(kTiny, c.usedHighest), c.highest, kRestStride);
        all += run(c.usedLowest, c.lowest, kRestStride);
        std::printf("  %-8s %llu floats, %llu settled by MPFR, %llu wrong\n", c.name,
                    static_cast<unsigned long long>(all.inputs), static_cast<unsigned long long>(all.settledByMpfr),
                    static_cast<unsigned long long>(all.wrong));
        EXPECT_EQ(all.wrong, 0u) << c.name << ", first at " << std::hexfloat << all.firstWrong;
    }
}

// --- Special values --------------------------------------------------------------------------------------

TEST(Maths, SpecialValuesAndExactCases) {
    namespace m = zel::maths;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float inff = std::numeric_limits<float>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

    struct FloatCaseValue {
        const char* what;
        float got, expected;
    };
    const FloatCaseValue floats[] = {
        {"expf(0)", m::expf(0.0f), 1.0f},       {"expf(-0)", m::expf(-0.0f), 1.0f},
        {"expf(inf)", m::expf(inff), inff},     {"expf(-inf)", m::expf(-inff), 0.0f},
        {"expf(89)", m::expf(89.0f), inff},     {"expf(-104)", m::expf(-104.0f), 0.0f},
        {"exp10f(0)", m::exp10f(0.0f), 1.0f},   {"exp10f(1)", m::exp10f(1.0f), 10.0f},
        {"exp10f(-1)", m::exp10f(-1.0f), 0.1f}, {"exp10f(10)", m::exp10f(10.0f), 1e10f},
        {"exp10f(inf)", m::exp10f(inff), inff}, {"exp10f(-inf)", m::exp10f(-inff), 0.0f},
        {"exp10f(39)", m::exp10f(39.0f), inff}, {"exp10f(-46)", m::exp10f(-46.0f), 0.0f},
    };
    for (const auto& c : floats)
        EXPECT_EQ(std::bit_cast<uint32_t>(c.got), std::bit_cast<uint32_t>(c.expected)) << c.what;
    EXPECT_TRUE(std::isnan(m::expf(nanf)));
    EXPECT_TRUE(std::isnan(m::exp10f(nanf)));

    struct DoubleCaseValue {
        const char* what;
        double got, expected;
    };
    const DoubleCaseValue doubles[] = {
        {"exp10(0)", m::exp10(0.0), 1.0},
        {"exp10(22)", m::exp10(22.0), 1e22},
        {"exp10(-1)", m::exp10(-1.0), 0.1},
        {"exp10(inf)", m::exp10(inf), inf},
        {"exp10(-inf)", m::exp10(-inf), 0.0},
        {"exp10(309)", m::exp10(309.0), inf},
        {"log(1)", m::log(1.0), 0.0},
        {"log(0)", m::log(0.0), -inf},
        {"log(inf)", m::log(inf), inf},
        {"log10(1000)", m::log10(1e3), 3.0},
        {"log10(1e-9)", m::log10(1e-9), -9.0},
        {"log10(0)", m::log10(0.0), -inf},
        {"pow(0, 2)", m::pow(0.0, 2.0), 0.0},
        {"pow(0, -1)", m::pow(0.0, -1.0), inf},
        {"pow(3, 0)", m::pow(3.0, 0.0), 1.0},
        {"pow(1, inf)", m::pow(1.0, inf), 1.0},
        {"pow(2, 10)", m::pow(2.0, 10.0), 1024.0},
        {"pow(9, 0.5)", m::pow(9.0, 0.5), 3.0},
        {"pow(inf, 1)", m::pow(inf, 1.0), inf},
        {"pow(inf, -1)", m::pow(inf, -1.0), 0.0},
        {"sin(0)", m::sin(0.0), 0.0},
        {"cos(0)", m::cos(0.0), 1.0},
        {"sin(1e-300)", m::sin(1e-300), 1e-300},
    };
    for (const auto& c : doubles) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(std::signbit(m::sin(-0.0)));
    for (double v : {m::log(-1.0), m::log10(-1.0), m::log(nan), m::pow(-2.0, 0.5), m::pow(nan, 1.0), m::sin(inf),
                     m::cos(-inf), m::sin(nan)})
        EXPECT_TRUE(std::isnan(v));
}

}  // namespace
