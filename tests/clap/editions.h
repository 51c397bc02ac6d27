// The same programme through the CLAP and the VST 2 edition: blocks of given sizes of a fixed noise input,
// with parameter changes at given frames. The CLAP side sends each change as an event at its frame; the VST 2
// side cuts the block at the same frames and sets the normalised value before each piece, as a host does
// between blocks. Both give one interleaved stereo output, compared bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zel/clap/binding.h>

#include "clap/clap_host.h"
#include "harness/instance.h"

namespace zeltest::clap {

struct Change {
    uint32_t frame;
    int index;
    float plain;  // a value inside the parameter's range, whole for switches and choices
};

struct Block {
    uint32_t frames;
    std::vector<Change> changes;  // in frame order
    bool inPlace = false;
};

using Programme = std::vector<Block>;

// A small fixed generator, the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed | 1) {}
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    float unit() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

private:
    uint64_t state_;
};

// The input of the whole programme, frame by frame, left and right.
inline float inputSample(uint64_t frame, int channel) {
    Random r(frame * 2 + static_cast<uint64_t>(channel) + 0x9E3779B97F4A7C15ull);
    return (r.unit() - 0.5f) * (channel == 0 ? 0.8f : 0.6f);
}

// A value of a parameter drawn evenly over its normalised range, as the store maps it.
inline float randomPlain(const zel::Param& param, Random& random) { return param.toPlain(random.unit()); }

// Settings that keep every band busy: the shapes, dynamics and placements a mix uses.
inline std::vector<Change> busySettings(const std::vector<zel::Param>& params, Random& random) {
    std::vector<Change> changes;
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        if (id.ends_with("_on"))
            changes.push_back({0, i, 1.0f});
        else if (!id.ends_with("_auto"))
            changes.push_back({0, i, randomPlain(params[static_cast<size_t>(i)], random)});
    }
    return changes;
}

// Blocks of the sizes given, the first carrying the settings at its start.
inline Programme staticProgramme(const std::vector<Change>& settings, const std::vector<uint32_t>& sizes) {
    Programme programme;
    for (size_t k = 0; k < sizes.size(); ++k)
        programme.push_back({sizes[k], k == 0 ? settings : std::vector<Change>{}, k % 3 == 2});
    return programme;
}

// Changes of random parameters, `perBlock` a block, at random frames or (atStart) all at the first frame.
inline Programme movingProgramme(const std::vector<zel::Param>& params, const std::vector<uint32_t>& sizes,
                                 int perBlock, bool atStart, uint64_t seed) {
    Random random(seed);
    Programme programme = staticProgramme(busySettings(params, random), sizes);
    for (size_t k = 1; k < programme.size(); ++k) {
        Block& block = programme[k];
        for (int c = 0; c < perBlock; ++c) {
            const int index = static_cast<int>(random.below(static_cast<uint32_t>(params.size())));
            const uint32_t frame = atStart ? 0 : random.below(block.frames);
            block.changes.push_back({frame, index, randomPlain(params[static_cast<size_t>(index)], random)});
        }
        std::sort(block.changes.begin(), block.changes.end(),
                  [](const Change& a, const Change& b) { return a.frame < b.frame; });
    }
    return programme;
}

// The block's input in two channels of its own size; an in-place block writes its output over them.
struct StereoBlock {
    std::vector<float> left, right, outLeft, outRight;
    StereoBlock(uint64_t start, uint32_t frames) : left(frames), right(frames), outLeft(frames), outRight(frames) {
        for (uint32_t k = 0; k < frames; ++k) {
            left[k] = inputSample(start + k, 0);
            right[k] = inputSample(start + k, 1);
        }
    }
    void append(std::vector<float>& out, bool inPlace) const {
        const std::vector<float>& l = inPlace ? left : outLeft;
        const std::vector<float>& r = inPlace ? right : outRight;
        for (size_t k = 0; k < l.size(); ++k) {
            out.push_back(l[k]);
            out.push_back(r[k]);
        }
    }
};

inline std::vector<float> renderClap(HostedPlugin& fx, const std::vector<zel::Param>& params,
                                     const Programme& programme) {
    std::vector<float> out;
    uint64_t start = 0;
    for (const Block& block : programme) {
        StereoBlock io(start, block.frames);
        EventList events;
        for (const Change& c : block.changes)
            events.paramValue(c.frame, zel::clap::paramIdOf(params[static_cast<size_t>(c.index)].id), c.plain);
        float* in[2] = {io.left.data(), io.right.data()};
        float* out2[2] = {io.outLeft.data(), io.outRight.data()};
        fx.process(in, block.inPlace ? in : out2, block.frames, &events);
        io.append(out, block.inPlace);
        start += block.frames;
    }
    return out;
}

inline std::vector<float> renderVst2(zel::harness::Instance& fx, const std::vector<zel::Param>& params,
                                     const Programme& programme) {
    std::vector<float> out;
    uint64_t start = 0;
    for (const Block& block : programme) {
        StereoBlock io(start, block.frames);
        uint32_t done = 0;
        auto run = [&](uint32_t until) {
            if (until <= done) return;
            float* in[2] = {io.left.data() + done, io.right.data() + done};
            float* out2[2] = {io.outLeft.data() + done, io.outRight.data() + done};
            fx.processReplacing(in, block.inPlace ? in : out2, static_cast<int32_t>(until - done));
            done = until;
        };
        for (const Change& c : block.changes) {
            run(c.frame);
            fx.setParameter(c.index, params[static_cast<size_t>(c.index)].toNormalised(c.plain));
        }
        run(block.frames);
        io.append(out, block.inPlace);
        start += block.frames;
    }
    return out;
}

// Where two renders first differ, or -1; the bits are compared, so -0 and 0 differ and NaN equals itself.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0) return static_cast<long>(k);
    return -1;
}

}  // namespace zeltest::clap
