// The golden programme: one long, fixed sequence of sample rates, restarts, scenes, automation, block
// sizes and hostile input (NaN, infinities, subnormals, huge values), rendered through the plug-in's
// effect record on every instruction-set path this build and processor offer. Prints a digest of each
// block's output, then digests of the elementary functions over fixed inputs. Fails when two paths
// disagree; scripts/test-cross compares the printed digests of every platform with the native ones.
// Given a plug-in library (golden_render LIBRARY), renders the programme through that file instead, on
// the path it chooses on this processor, so that the very file users install is held to the same digests.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include <zel/maths.h>
#include <zel/vst2/binding.h>

#include "OrvaneEq.h"
#include "harness/instance.h"
#include "harness/library.h"

namespace {

using namespace orvane;

// A generator defined here, not by the standard library, so every platform draws the same numbers.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }  // [0, 1)
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    template <class T, size_t N>
    T pick(const T (&list)[N]) {
        return list[below(N)];
    }

private:
    uint64_t state_;
};

// FNV-1a over the output bits, with every NaN counted as one (platforms differ in the NaN they produce).
class Digest {
public:
    void add(const float* samples, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const float v = samples[k];
            add(v != v ? 0x7fc00000u : std::bit_cast<uint32_t>(v));
        }
    }
    void add(uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (word >> (8 * i)) & 0xff;
            hash_ *= 0x100000001b3ULL;
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xcbf29ce484222325ULL;
};

using Instance = zel::harness::Instance;

// Where every instance comes from: the equaliser built into this program, or a loaded library's entry.
zel::harness::EntryPoint entryPoint = &zel::detail::createEffect<OrvaneEq>;

std::unique_ptr<Instance> newInstance() { return Instance::create(entryPoint, {}); }

// Processing switched off, a new rate and block size, and on again, as a host restarts.
void start(Instance& fx, float rate, int blockSize) {
    fx.dispatch(zel::vst2::effMainsChanged, 0, 0);
    fx.dispatch(zel::vst2::effSetSampleRate, 0, 0, nullptr, rate);
    fx.dispatch(zel::vst2::effSetBlockSize, 0, blockSize);
    fx.dispatch(zel::vst2::effMainsChanged, 0, 1);
}

constexpr float kRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000};
constexpr int kPreparedSizes[] = {1, 32, 64, 256, 512, 1024, 0};
constexpr int kBlockSizes[] = {1, 2, 7, 31, 32, 64, 100, 128, 333, 512, 1000, 1024, 2049, 4096};
constexpr int kSegments = 28;
constexpr int kBlocksPerSegment = 48;

// A host's parameter value: mostly anywhere in [0, 1], now and then an end, the middle or garbage the
// binding must clamp.
float hostValue(Random& rng) {
    const size_t kind = rng.below(32);
    if (kind == 0) return 0.0f;
    if (kind == 1) return 1.0f;
    if (kind == 2) return 0.5f;
    if (kind == 3) return std::numeric_limits<float>::quiet_NaN();
    if (kind == 4) return -0.25f + 1.5f * rng.unit();
    return rng.unit();
}

// A whole scene: most bands on, many of them dynamic, every shape, slope and placement.
void newScene(Instance& fx, Random& rng) {
    fx.setParameter(kOutputParam, rng.unit());
    for (int b = 0; b < kNumBands; ++b) {
        for (int f = 0; f < kFieldsPerBand; ++f) fx.setParameter(paramIndex(b, f), hostValue(rng));
        fx.setParameter(paramIndex(b, kFieldOn), rng.unit() < 0.75f ? 1.0f : 0.0f);
        if (rng.unit() < 0.3f) fx.setParameter(paramIndex(b, kFieldDynRange), 0.5f);  // static
    }
}

// Automation: a few parameters moved between blocks.
void automate(Instance& fx, Random& rng) {
    const size_t moves = rng.below(5);
    for (size_t i = 0; i < moves; ++i) {
        const auto index = static_cast<int>(rng.below(kNumParams));
        fx.setParameter(index, hostValue(rng));
    }
}

// Programme material: noise, a sine, a square wave or impulses at a random level, and now and then
// silence, signed zeros, subnormals, huge values or NaN and infinite bursts.
void material(Random& rng, std::vector<float>& l, std::vector<float>& r, double& phase) {
    const size_t n = l.size();
    const float level = zel::maths::exp10f(-4.0f * rng.unit());
    const size_t kind = rng.below(12);
    const double step = 0.001 + 0.5 * double(rng.unit());
    for (size_t k = 0; k < n; ++k) {
        switch (kind) {
        case 0: l[k] = r[k] = 0.0f; break;
        case 1:
            l[k] = level * float(zel::maths::sin(phase));
            r[k] = level * float(zel::maths::cos(phase));
            phase += step;
            break;
        case 2: l[k] = r[k] = (k / 37) % 2 ? level : -level; break;
        case 3: l[k] = r[k] = k % 211 == 0 ? level : 0.0f; break;
        default:
            l[k] = level * (2.0f * rng.unit() - 1.0f);
            r[k] = rng.unit() < 0.3f ? l[k] : level * (2.0f * rng.unit() - 1.0f);
        }
    }
    constexpr float kHostile[] = {-0.0f,
                                  std::numeric_limits<float>::denorm_min() * 77.0f,
                                  -std::numeric_limits<float>::min() * 0.5f,
                                  3e30f,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity()};
    if (rng.below(4) == 0) {
        const float v = rng.pick(kHostile);
        const size_t start = rng.below(n), length = 1 + rng.below(8);
        for (size_t k = start; k < n && k < start + length; ++k) (rng.below(2) ? l : r)[k] = v;
    }
}

// A platform difference in the last bit of a design or gain shows only for a few settings in thousands,
// so the programme ends with a sweep: short blocks, each under a new output gain and new dynamics for
// one band.
void settingsSweep(Random& rng, std::vector<uint64_t>& digests) {
    constexpr int kBlocks = 20000;
    constexpr size_t kFrames = 8;
    const std::unique_ptr<Instance> instance = newInstance();
    Instance& fx = *instance;
    start(fx, 48000.0f, static_cast<int>(kFrames));
    for (int b = 0; b < kNumBands; ++b) {
        fx.setParameter(paramIndex(b, kFieldOn), 1.0f);
        fx.setParameter(paramIndex(b, kFieldShape), static_cast<float>(b % 3) / float(kNumShapes - 1));
    }
    std::vector<float> l(kFrames), r(kFrames);
    for (int block = 0; block < kBlocks; ++block) {
        const int band = block % kNumBands;
        fx.setParameter(kOutputParam, rng.unit());
        for (int field : {kFieldFreq, kFieldGain, kFieldQ, kFieldDynRange, kFieldThreshold, kFieldAttack, kFieldRelease,
                          kFieldAutoThr})
            fx.setParameter(paramIndex(band, field), rng.unit());
        for (size_t k = 0; k < kFrames; ++k) {
            l[k] = 0.5f * (2.0f * rng.unit() - 1.0f);
            r[k] = 0.5f * (2.0f * rng.unit() - 1.0f);
        }
        float* io[2] = {l.data(), r.data()};
        fx.record()->processReplacing(fx.record(), io, io, static_cast<int>(kFrames));
        Digest d;
        d.add(l.data(), kFrames);
        d.add(r.data(), kFrames);
        digests.push_back(d.value());
    }
}

// The whole programme on the path in force; one digest per block.
std::vector<uint64_t> render() {
    Random rng(0x6f7276616e65ULL);
    std::vector<uint64_t> digests;
    std::vector<float> inL, inR, outL, outR;
    double phase = 0.0;
    for (int segment = 0; segment < kSegments; ++segment) {
        const std::unique_ptr<Instance> instance = newInstance();  // now and then, as a host reopens a project
        Instance& fx = *instance;
        for (int restart = 0; restart < 2; ++restart) {
            // One draw per statement: the order in which a call's arguments are evaluated differs by compiler.
            const float rate = rng.pick(kRates);
            const int prepared = rng.pick(kPreparedSizes);
            start(fx, rate, prepared);
            newScene(fx, rng);
            for (int block = 0; block < kBlocksPerSegment / 2; ++block) {
                automate(fx, rng);
                const auto n = static_cast<size_t>(rng.pick(kBlockSizes));
                inL.assign(n, 0.0f), inR.assign(n, 0.0f), outL.assign(n, 0.0f), outR.assign(n, 0.0f);
                material(rng, inL, inR, phase);
                float* ins[2] = {inL.data(), inR.data()};
                float* outs[2] = {outL.data(), outR.data()};
                const bool inPlace = rng.below(4) == 0;
                fx.record()->processReplacing(fx.record(), ins, inPlace ? ins : outs, static_cast<int>(n));
                Digest d;
                d.add(inPlace ? inL.data() : outL.data(), n);
                d.add(inPlace ? inR.data() : outR.data(), n);
                digests.push_back(d.value());
            }
        }
    }
    settingsSweep(rng, digests);
    return digests;
}

// The elementary functions on fixed inputs, so that a difference shows by name even where the
// programme happens not to reach it.
void printMathsDigests() {
    namespace m = zel::maths;
    struct Line {
        const char* name;
        Digest digest;
    };
    Line lines[] = {{"sin cos", {}}, {"exp10", {}}, {"log log10", {}}, {"pow", {}}, {"expf exp10f", {}}};
    Random rng(0x6d61746873ULL);
    for (int i = 0; i < 200000; ++i) {
        const double coarse = 4.0 * double(rng.unit());
        const double x = coarse + double(rng.unit()) * 0x1p-24;
        const float f = 60.0f * rng.unit() - 40.0f;
        const double y = double(rng.next() >> 11) * 0x1p-30;  // [0, 2^23)
        lines[0].digest.add(std::bit_cast<uint64_t>(m::sin(x)) ^ std::bit_cast<uint64_t>(m::cos(x * 1000.0)));
        lines[1].digest.add(std::bit_cast<uint64_t>(m::exp10(x * 70.0 - 150.0)));
        lines[2].digest.add(std::bit_cast<uint64_t>(m::log(y)) ^ std::bit_cast<uint64_t>(m::log10(x)));
        lines[3].digest.add(std::bit_cast<uint64_t>(m::pow(x, y * 0x1p-20)));
        lines[4].digest.add(std::bit_cast<uint32_t>(m::expf(f)) ^ uint64_t(std::bit_cast<uint32_t>(m::exp10f(f)))
                                                                      << 32);
    }
    for (const Line& l : lines)
        std::printf("maths %s %016llx\n", l.name, static_cast<unsigned long long>(l.digest.value()));
}

void printDigests(const std::vector<uint64_t>& digests) {
    for (uint64_t d : digests) std::printf("%016llx\n", static_cast<unsigned long long>(d));
    printMathsDigests();
}

// The programme through a plug-in library, on the path its processor detection picks here (the same
// detection as this program's).
int renderLibrary(const char* path) {
    zel::harness::Library library(path);
    if (!library.ok()) {
        std::fprintf(stderr, "golden programme: %s: %s\n", path, library.error().c_str());
        return 1;
    }
    entryPoint = library.entry();
    if (!newInstance()) {
        std::fprintf(stderr, "golden programme: %s made no instance\n", path);
        return 1;
    }
    const std::vector<uint64_t> digests = render();
    std::fprintf(stderr, "golden programme: %zu blocks through %s on the %s path\n", digests.size(), path,
                 simd::pathLabel(simd::detectedPath()));
    printDigests(digests);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return renderLibrary(argv[1]);
    std::vector<uint64_t> first;
    const char* firstName = nullptr;
    for (simd::Path path : simd::kPaths) {
        if (!simd::runs(path)) {
            std::fprintf(stderr, "golden programme: skips the %s path, which this build or processor lacks\n",
                         simd::pathLabel(path));
            continue;
        }
        simd::forcePath(static_cast<int>(path));
        const std::vector<uint64_t> digests = render();
        std::fprintf(stderr, "golden programme: %zu blocks on the %s path\n", digests.size(), simd::pathLabel(path));
        if (!firstName) {
            first = digests;
            firstName = simd::pathLabel(path);
            continue;
        }
        for (size_t i = 0; i < digests.size(); ++i) {
            if (digests[i] != first[i]) {
                std::fprintf(stderr, "golden programme: block %zu differs between the %s and the %s path\n", i,
                             firstName, simd::pathLabel(path));
                return 1;
            }
        }
    }
    simd::forcePath(-1);
    printDigests(first);
    return 0;
}
