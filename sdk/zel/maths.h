// Elementary functions for everything that shapes the sound (filter designs, dynamics, gains, parameter
// mappings), written in plain IEEE arithmetic so that every platform and compiler computes the same bits:
// no call reaches the C library, whose results differ between systems in the last place.
//
// Accuracy: expf and exp10f are correctly rounded; the double functions are within one unit in the last
// place (sin and cos for |x| up to 2^20 * pi/2, where the argument reduction is exact). Each function
// evaluates its result as an unevaluated sum of two doubles (relative error near 2^-64) and rounds it once.
// The code relies on round-to-nearest double arithmetic without contraction into fused multiply-adds
// (the build uses -ffp-contract=off), which is what makes it portable.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// The lane kernels only pay off inlined: a call would pass every lane through memory.
#if defined(__GNUC__)
#define ZEL_MATHS_INLINE [[gnu::always_inline]] inline
#else
#define ZEL_MATHS_INLINE inline
#endif

namespace zel::maths {

// Whether a and b are the same double bit for bit (NaN and -0 included): whether a result cached for a is
// the one for b.
inline bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// N doubles side by side, every operation lane by lane. The kernels below are written once over a number
// type: over double they are the functions themselves; over lanes they compute exactly the bits of N
// separate calls, with the lanes' independent arithmetic interleaved.
template <int N>
struct Lanes {
    double v[N];
};

template <int N>
ZEL_MATHS_INLINE Lanes<N> operator+(Lanes<N> a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] + b.v[i];
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator-(Lanes<N> a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] - b.v[i];
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator*(Lanes<N> a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] * b.v[i];
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator/(Lanes<N> a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] / b.v[i];
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator-(Lanes<N> a) {
    for (int i = 0; i < N; ++i) a.v[i] = -a.v[i];
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator+(double a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) b.v[i] = a + b.v[i];
    return b;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator-(double a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) b.v[i] = a - b.v[i];
    return b;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator*(double a, Lanes<N> b) {
    for (int i = 0; i < N; ++i) b.v[i] = a * b.v[i];
    return b;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator+(Lanes<N> a, double b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] + b;
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator-(Lanes<N> a, double b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] - b;
    return a;
}
template <int N>
ZEL_MATHS_INLINE Lanes<N> operator*(Lanes<N> a, double b) {
    for (int i = 0; i < N; ++i) a.v[i] = a.v[i] * b;
    return a;
}

namespace detail {

// hi + lo, with |lo| at most half a unit in the last place of hi.
template <class D>
struct WideOf {
    D hi;
    D lo;
};
using Wide = WideOf<double>;

// a + b exactly, for any a and b.
template <class D>
ZEL_MATHS_INLINE WideOf<D> twoSum(D a, D b) {
    const D s = a + b;
    const D bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b|.
template <class D>
ZEL_MATHS_INLINE WideOf<D> fastTwoSum(D a, D b) {
    const D s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split into two halves of 26 bits, whose products are exact.
template <class D>
ZEL_MATHS_INLINE WideOf<D> split(D a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const D t = kSplitter * a;
    const D hi = t - (t - a);
    return {hi, a - hi};
}

// a * b exactly (Dekker), for |a|, |b| below 2^996.
template <class D>
ZEL_MATHS_INLINE WideOf<D> twoProduct(D a, D b) {
    const D p = a * b;
    const WideOf<D> x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

inline Wide add(Wide a, Wide b) {
    Wide s = twoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return fastTwoSum(s.hi, s.lo);
}

inline Wide multiply(Wide a, Wide b) {
    Wide p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum(p.hi, p.lo);
}

// Nearest integer, halves to even, for |t| < 2^51.
template <class D>
ZEL_MATHS_INLINE D roundToInteger(D t) {
    constexpr double kShift = 0x1.8p52;
    return (t + kShift) - kShift;
}

// 2^e for -1022 <= e <= 1023.
inline double powerOfTwo(int e) { return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr Wide kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};
constexpr Wide kLn10 = {0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr Wide kInvLn10 = {0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;

// exp: x = (32 m + j) ln2/32 + r with |r| <= ln2/64, exp x = 2^m * 2^(j/32) * exp r.
constexpr int kExpTableBits = 5;
constexpr int kExpTableSize = 1 << kExpTableBits;
constexpr double kTableOverLn2 = 0x1.71547652b82fep+5;  // 32/ln2
// ln2/32 in two parts; the first has 36 bits, so its product with any |k| < 2^17 is exact.
constexpr double kLn2OverTable1 = 0x1.62e42fefap-6;
constexpr double kLn2OverTable2 = 0x1.cf79abc9e3b3ap-45;
// 2^(j/32) for j = 0 .. 31.
constexpr Wide kExp2Table[kExpTableSize] = {
    {0x1p+0, 0x0p+0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
};

// Taylor coefficients 1/n!, correctly rounded.
constexpr double kInvFactorial[21] = {
    0x1p+0,
    0x1p+0,
    0x1p-1,
    0x1.5555555555555p-3,
    0x1.5555555555555p-5,
    0x1.1111111111111p-7,
    0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-13,
    0x1.a01a01a01a01ap-16,
    0x1.71de3a556c734p-19,
    0x1.27e4fb7789f5cp-22,
    0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29,
    0x1.6124613a86d09p-33,
    0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-41,
    0x1.ae7f3e733b81fp-45,
    0x1.952c77030ad4ap-49,
    0x1.6827863b97d97p-53,
    0x1.2f49b46814157p-57,
    0x1.e542ba4020225p-62,
};

// exp(x.hi + x.lo) = 2^scale * value, for |x.hi| < 746; value lies in [0.98, 2.02).
struct Scaled {
    Wide value;
    int scale;
};

inline Scaled expWide(Wide x) {
    const double k = roundToInteger(x.hi * kTableOverLn2);
    // x - k ln2/32: the first product and difference are exact; r = rh + rl, |r| <= ln2/64 + 2^-40.
    const Wide reduced = twoSum(x.hi - k * kLn2OverTable1, -(k * kLn2OverTable2));
    const double rh = reduced.hi;
    const double rl = reduced.lo + x.lo;
    // exp(r) - 1 = rh + tail; the series is cut after r^7 (the next term is below 2^-67).
    const double p =
        rh * rh *
        (kInvFactorial[2] +
         rh * (kInvFactorial[3] +
               rh * (kInvFactorial[4] + rh * (kInvFactorial[5] + rh * (kInvFactorial[6] + rh * kInvFactorial[7])))));
    const double tail = p + rl * (1.0 + rh);

    const auto n = static_cast<int64_t>(k);
    const Wide t = kExp2Table[n & (kExpTableSize - 1)];
    // t * (1 + rh + tail), keeping t.hi * rh exact.
    const Wide head = twoProduct(t.hi, rh);
    Wide sum = fastTwoSum(t.hi, head.hi);
    sum.lo += head.lo + (t.hi * tail + t.lo * (1.0 + rh + tail));
    return {fastTwoSum(sum.hi, sum.lo), static_cast<int>(n >> kExpTableBits)};
}

// The double nearest to 2^scale * value (twice rounded where the result is subnormal).
inline double toDouble(Scaled e) {
    if (e.scale > 1000) return e.value.hi * powerOfTwo(e.scale - 1000) * powerOfTwo(1000);
    if (e.scale < -1000) return e.value.hi * powerOfTwo(e.scale + 1000) * powerOfTwo(-1000);
    return e.value.hi * powerOfTwo(e.scale);
}

// The float nearest to v.hi + v.lo, for 0 < v.hi. Converting v.hi alone is right unless v.hi lies exactly
// halfway between two floats; then the sign of v.lo decides.
inline float nearestFloat(Wide v) {
    const float f = static_cast<float>(v.hi);
    if (v.lo == 0.0) return f;
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const float g = std::bit_cast<float>(v.lo > 0.0 ? bits + 1 : bits - 1);
    const double halfway = (static_cast<double>(f) + static_cast<double>(g)) * 0.5;
    return v.hi == halfway ? g : f;
}

// The float nearest to 2^scale * value, for -152 <= scale <= 129 (the products below are exact).
inline float toFloat(Scaled e) {
    const double s = powerOfTwo(e.scale);
    return nearestFloat({e.value.hi * s, e.value.lo * s});
}

// ln x for finite x > 0, relative error near 2^-65.
inline Wide logWide(double x) {
    int e = 0;
    if (x < 0x1p-1022) {  // subnormal: scale into the normal range first
        x *= 0x1p54;
        e = -54;
    }
    const auto bits = std::bit_cast<uint64_t>(x);
    e += static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    if (m > kSqrt2) {
        m *= 0.5;
        ++e;
    }
    // x = 2^e m with m in (1/sqrt2, sqrt2]; ln m = 2 atanh s with s = (m - 1)/(m + 1), |s| < 0.1716.
    const double f = m - 1.0;  // exact
    const Wide u = twoSum(m, 1.0);
    const double sh = f / u.hi;
    const Wide back = twoProduct(sh, u.hi);
    const double sl = (((f - back.hi) - back.lo) - sh * u.lo) / u.hi;

    // 2 atanh s = 2s + (2/3) s^3 + s^3 z (2/5 + (2/7) z + ...), z = s^2; the first two terms in double-double.
    Wide z = twoProduct(sh, sh);
    z.lo += 2.0 * sh * sl;
    Wide s3 = twoProduct(z.hi, sh);
    s3.lo += z.hi * sl + z.lo * sh;
    constexpr Wide kTwoThirds = {0x1.5555555555555p-1, 0x1.5555555555555p-55};
    const Wide cubic = multiply(s3, kTwoThirds);
    const double w = z.hi;
    const double rest =
        s3.hi * w *
        (2.0 / 5 +
         w * (2.0 / 7 +
              w * (2.0 / 9 +
                   w * (2.0 / 11 +
                        w * (2.0 / 13 +
                             w * (2.0 / 15 +
                                  w * (2.0 / 17 +
                                       w * (2.0 / 19 +
                                            w * (2.0 / 21 + w * (2.0 / 23 + w * (2.0 / 25 + w * (2.0 / 27))))))))))));

    Wide exponentPart = twoProduct(static_cast<double>(e), kLn2.hi);
    exponentPart.lo += static_cast<double>(e) * kLn2.lo;
    Wide sum = add(exponentPart, {2.0 * sh, 2.0 * sl});
    sum = add(sum, cubic);
    return add(sum, {rest, 0.0});
}

// r and k with x = r + k pi/2, |r| <= pi/4 + 2^-30; the quadrant is k mod 4.
template <class D>
ZEL_MATHS_INLINE WideOf<D> reduceHalfPi(D x, D& k) {
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    // pi/2 in three parts; the first two have 33 bits, so their products with any |k| < 2^20 are exact.
    constexpr double kHalfPi1 = 0x1.921fb544p+0;
    constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
    constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
    k = roundToInteger(x * kTwoOverPi);
    WideOf<D> r = twoSum(x - k * kHalfPi1, -(k * kHalfPi2));
    r.lo = r.lo - k * kHalfPi3;
    return twoSum(r.hi, r.lo);
}

// r and the quadrant q with x = r + q pi/2 (mod 2 pi).
struct Quadrant {
    Wide r;
    int q;
};

inline int quadrantOf(double k) { return static_cast<int>(static_cast<int64_t>(k) & 3); }

inline Quadrant reduceHalfPi(double x) {
    double k = 0.0;
    const Wide r = reduceHalfPi(x, k);
    return {r, quadrantOf(k)};
}

// sin r for |r| <= pi/4: r - r^3/3! + ... - r^19/19! (the next term is below 2^-70 of the result).
template <class D>
ZEL_MATHS_INLINE D sinKernel(WideOf<D> r) {
    const D z = r.hi * r.hi;
    const D poly =
        z * (-kInvFactorial[3] +
             z * (kInvFactorial[5] +
                  z * (-kInvFactorial[7] +
                       z * (kInvFactorial[9] +
                            z * (-kInvFactorial[11] +
                                 z * (kInvFactorial[13] +
                                      z * (-kInvFactorial[15] + z * (kInvFactorial[17] - z * kInvFactorial[19]))))))));
    return r.hi + (r.lo * (1.0 - 0.5 * z) + r.hi * poly);
}

// cos r for |r| <= pi/4: 1 - r^2/2! + ... + r^20/20!, with 1 - r^2/2 kept to twice double precision.
template <class D>
ZEL_MATHS_INLINE D cosKernel(WideOf<D> r) {
    const WideOf<D> z = twoProduct(r.hi, r.hi);
    const D half = 0.5 * z.hi;
    const D w = 1.0 - half;
    const D zz = z.hi;
    const D poly = zz * zz *
                   (kInvFactorial[4] +
                    zz * (-kInvFactorial[6] +
                          zz * (kInvFactorial[8] +
                                zz * (-kInvFactorial[10] +
                                      zz * (kInvFactorial[12] +
                                            zz * (-kInvFactorial[14] +
                                                  zz * (kInvFactorial[16] +
                                                        zz * (-kInvFactorial[18] + zz * kInvFactorial[20]))))))));
    const D tail = (((1.0 - w) - half) - 0.5 * z.lo) - r.hi * r.lo + poly;
    return w + tail;
}

}  // namespace detail

// e^x, correctly rounded.
inline float expf(float x) {
    if (!(x == x)) return x + x;
    if (x > 89.0f) return std::numeric_limits<float>::infinity();
    if (x < -104.0f) return 0.0f;
    return detail::toFloat(detail::expWide({static_cast<double>(x), 0.0}));
}

// 10^x, correctly rounded (the same as a correctly rounded powf(10, x)).
inline float exp10f(float x) {
    if (!(x == x)) return x + x;
    if (x > 39.0f) return std::numeric_limits<float>::infinity();
    if (x < -46.0f) return 0.0f;
    detail::Wide y = detail::twoProduct(static_cast<double>(x), detail::kLn10.hi);
    y.lo += static_cast<double>(x) * detail::kLn10.lo;
    return detail::toFloat(detail::expWide(y));
}

// 10^x.
inline double exp10(double x) {
    if (!(x == x)) return x + x;
    if (x > 309.0) return detail::kInf;
    if (x < -324.0) return 0.0;
    detail::Wide y = detail::twoProduct(x, detail::kLn10.hi);
    y.lo += x * detail::kLn10.lo;
    return detail::toDouble(detail::expWide(y));
}

// Natural logarithm.
inline double log(double x) {
    if (!(x > 0.0)) return x == 0.0 ? -detail::kInf : detail::kNaN;  // NaN stays NaN
    if (x == detail::kInf) return x;
    return detail::logWide(x).hi;
}

// Base-10 logarithm.
inline double log10(double x) {
    if (!(x > 0.0)) return x == 0.0 ? -detail::kInf : detail::kNaN;
    if (x == detail::kInf) return x;
    return detail::multiply(detail::logWide(x), detail::kInvLn10).hi;
}

namespace detail {

// The powers x^y that need no logarithm of x, in result; false for the others (finite x > 0, x != 1, y != 0).
inline bool powerWithoutLogarithm(double x, double y, double& result) {
    if (y == 0.0 || x == 1.0) {
        result = 1.0;
    } else if (!(x == x) || !(y == y)) {
        result = x + y;
    } else if (x < 0.0) {
        result = kNaN;
    } else if (x == 0.0) {
        result = y > 0.0 ? 0.0 : kInf;
    } else if (x == kInf) {
        result = y > 0.0 ? kInf : 0.0;
    } else {
        return false;
    }
    return true;
}

// e^(y l) for l = ln x: the rest of x^y.
inline double powerFromLogarithm(Wide l, double y) {
    const double zh = y * l.hi;
    if (zh > 710.0) return kInf;
    if (zh < -746.0) return 0.0;
    Wide z = twoProduct(y, l.hi);
    z.lo += y * l.lo;
    return toDouble(expWide(z));
}

}  // namespace detail

// x^y for x >= 0 (negative bases give NaN: the mappings never need them).
inline double pow(double x, double y) {
    double result = 0.0;
    if (detail::powerWithoutLogarithm(x, y, result)) return result;
    return detail::powerFromLogarithm(detail::logWide(x), y);
}

// Powers of one base: its logarithm is worked out once, and every power has exactly the bits of pow.
class PowerOf {
public:
    explicit PowerOf(double base) : base_(base) {
        double unused = 0.0;
        if (!detail::powerWithoutLogarithm(base, 0.5, unused)) log_ = detail::logWide(base);
    }
    double base() const { return base_; }
    double operator()(double y) const {
        double result = 0.0;
        if (detail::powerWithoutLogarithm(base_, y, result)) return result;
        return detail::powerFromLogarithm(log_, y);
    }

private:
    double base_;
    detail::Wide log_{0.0, 0.0};
};

// Sine and cosine of x in radians.
inline double sin(double x) {
    if (x - x != 0.0) return x - x;  // NaN or infinite
    if (x < 0x1p-27 && x > -0x1p-27) return x;
    const detail::Quadrant a = detail::reduceHalfPi(x);
    switch (a.q) {
    case 0: return detail::sinKernel(a.r);
    case 1: return detail::cosKernel(a.r);
    case 2: return -detail::sinKernel(a.r);
    default: return -detail::cosKernel(a.r);
    }
}

inline double cos(double x) {
    if (x - x != 0.0) return x - x;
    if (x < 0x1p-27 && x > -0x1p-27) return 1.0;
    const detail::Quadrant a = detail::reduceHalfPi(x);
    switch (a.q) {
    case 0: return detail::cosKernel(a.r);
    case 1: return -detail::sinKernel(a.r);
    case 2: return -detail::cosKernel(a.r);
    default: return detail::sinKernel(a.r);
    }
}

// sin x and cos x from one argument reduction, with exactly the bits of sin(x) and cos(x) above.
struct SineCosine {
    double sin;
    double cos;
};

namespace detail {

// sin and cos in quadrant q from the kernels' s and c.
inline SineCosine inQuadrant(int q, double s, double c) {
    switch (q) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
    }
}

// Whether x takes the kernels: the rest are NaN, infinite or so small that sin x is x.
inline bool takesKernels(double x) { return x - x == 0.0 && !(x < 0x1p-27 && x > -0x1p-27); }

}  // namespace detail

inline SineCosine sinCos(double x) {
    if (x - x != 0.0) return {x - x, x - x};
    if (x < 0x1p-27 && x > -0x1p-27) return {x, 1.0};
    const detail::Quadrant a = detail::reduceHalfPi(x);
    return detail::inQuadrant(a.q, detail::sinKernel(a.r), detail::cosKernel(a.r));
}

namespace detail {

// sinCos of up to N angles side by side.
template <int N>
void sinCosLanes(const double* x, SineCosine* out, int count) {
    Lanes<N> angles{};
    for (int i = 0; i < N; ++i) angles.v[i] = i < count && takesKernels(x[i]) ? x[i] : 1.0;
    Lanes<N> k{};
    const WideOf<Lanes<N>> r = reduceHalfPi(angles, k);
    const Lanes<N> s = sinKernel(r), c = cosKernel(r);
    for (int i = 0; i < count && i < N; ++i)
        out[i] = takesKernels(x[i]) ? inQuadrant(quadrantOf(k.v[i]), s.v[i], c.v[i]) : maths::sinCos(x[i]);
}

}  // namespace detail

// sinCos of count angles, out[i] exactly sinCos(x[i]) bit for bit: the kernels of eight angles at a time
// run side by side, at a fraction of eight single calls.
inline void sinCos(const double* x, SineCosine* out, int count) {
    constexpr int kLanes = 8;
    for (int first = 0; first < count; first += kLanes)
        detail::sinCosLanes<kLanes>(x + first, out + first, count - first);
}

}  // namespace zel::maths
