// Audio through plug-in instances block by block, with the channel layout, latency and automation.
#include "stream.h"

#include <sndfile.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace zel::tool {

namespace {

// The left and right halves of the pairs a channel map can hold.
constexpr std::pair<int, int> kPairs[] = {{SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT},
                                          {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT},
                                          {SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
                                          {SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT},
                                          {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER},
                                          {SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_RIGHT},
                                          {SF_CHANNEL_MAP_TOP_REAR_LEFT, SF_CHANNEL_MAP_TOP_REAR_RIGHT}};

// The group of channel i: i with the other half of its pair when the map has it unused, left first;
// i alone otherwise.
std::vector<int> pairOf(const std::vector<int>& map, const std::vector<bool>& used, int i) {
    // A role occurs in one pair at most, so the first match decides. With a map of right, left and
    // i = 0 the result is {1, 0}; if the partner is absent or taken, the loop runs out and i stays
    // alone.
    const int role = map[static_cast<size_t>(i)];
    for (const auto& [left, right] : kPairs) {
        if (role != left && role != right) continue;
        const int other = role == left ? right : left;
        for (int j = 0; j < static_cast<int>(map.size()); ++j)
            if (j != i && !used[static_cast<size_t>(j)] && map[static_cast<size_t>(j)] == other)
                return role == left ? std::vector<int>{i, j} : std::vector<int>{j, i};
    }
    return {i};
}

}  // namespace

ChannelLayout layoutFor(int fileChannels, int pluginInputs, int pluginOutputs, const std::vector<int>& channelMap) {
    (void)pluginInputs;  // inputs beyond a group's channels repeat them
    ChannelLayout layout;
    layout.fileChannels = std::max(1, fileChannels);
    const int outputs = std::max(1, pluginOutputs);
    if (layout.fileChannels == 1) {
        layout.outputChannels = outputs;
        std::vector<int> all(static_cast<size_t>(outputs));
        std::iota(all.begin(), all.end(), 0);
        // One instance reads the single channel at every input, and each of its outputs becomes a
        // channel of the result: mono through a stereo plug-in comes out as stereo.
        layout.groups.push_back({{0}, all});
        return layout;
    }
    const int width = std::min(2, outputs);
    layout.outputChannels = layout.fileChannels;
    // A map is used only if it names every channel and the plug-in can return a pair. Front left,
    // front right, centre, LFE, rear left, rear right gives the groups {0, 1}, {2}, {3}, {4, 5}.
    if (width == 2 && channelMap.size() == static_cast<size_t>(layout.fileChannels)) {
        std::vector<bool> used(channelMap.size());
        for (int i = 0; i < layout.fileChannels; ++i) {
            if (used[static_cast<size_t>(i)]) continue;
            const std::vector<int> group = pairOf(channelMap, used, i);
            // Marking both halves keeps the partner from getting a second group when the loop
            // reaches it.
            for (int c : group) used[static_cast<size_t>(c)] = true;
            layout.groups.push_back({group, group});
        }
        return layout;
    }
    // Five channels with a stereo plug-in give {0, 1}, {2, 3}, {4}; with one output, each channel
    // gets its own group.
    for (int first = 0; first < layout.fileChannels; first += width) {
        std::vector<int> group{first};
        if (width == 2 && first + 1 < layout.fileChannels) group.push_back(first + 1);
        layout.groups.push_back({group, group});
    }
    return layout;
}

float AutomationLane::valueAt(double seconds) const {
    if (values.empty()) return 0.0f;
    // Finds the first point strictly later than seconds, so times must be in ascending order. At
    // the exact time of a point that point's value applies, and of several points at one time the
    // last wins.
    const auto after = std::upper_bound(times.begin(), times.end(), seconds);
    if (after == times.begin()) return values.front();
    if (after == times.end()) return values.back();
    const auto i = static_cast<size_t>(after - times.begin());
    if (stepped) return values[i - 1];
    // The divisor is above zero, since times[i - 1] <= seconds < times[i]. Points 0.2 at 0 s and
    // 0.6 at 2 s give t = 0.25 and a value of 0.3 at 0.5 s.
    const double t = (seconds - times[i - 1]) / (times[i] - times[i - 1]);
    return static_cast<float>(values[i - 1] + t * (values[i] - values[i - 1]));
}

BlockProcessor::BlockProcessor(std::vector<Host*> instances, ChannelLayout layout, std::vector<AutomationLane> lanes)
    : hosts_(std::move(instances)), layout_(std::move(layout)), lanes_(std::move(lanes)) {
    if (hosts_.size() != layout_.groups.size()) throw Error("internal: one plug-in instance per channel group");
    // Latency, sample rate, block size and buffer counts come from the first instance and hold for
    // all, so the instances must be set up alike. They are kept as plain pointers and must outlive
    // the processor.
    const Host& first = *hosts_.front();
    latency_ = std::max(0, first.initialDelay());
    sampleRate_ = first.sampleRate();
    const auto block = static_cast<size_t>(std::max(1, first.blockSize()));
    // At least one buffer each way, so that no plug-in sees a null array.
    in_.assign(static_cast<size_t>(std::max(1, first.numInputs())), std::vector<float>(block));
    out_.assign(static_cast<size_t>(std::max(1, first.numOutputs())), std::vector<float>(block));
    // The plug-in gets these pointers at each call, so the buffers must not be resized afterwards.
    for (auto& b : in_) inPtr_.push_back(b.data());
    for (auto& b : out_) outPtr_.push_back(b.data());
}

// Sets one value per block, that of the block's first frame, on every instance, so smaller blocks
// follow a lane more closely. A parameter that already has the value is not set again.
void BlockProcessor::automate() {
    const double seconds = static_cast<double>(position_) / sampleRate_;
    for (const auto& lane : lanes_) {
        const float v = lane.valueAt(seconds);
        for (Host* h : hosts_)
            if (h->getParameter(lane.index) != v) h->setParameter(lane.index, v);
    }
}

void BlockProcessor::runGroup(size_t g, const float* input, float* output, int n) {
    const ChannelGroup& group = layout_.groups[g];
    const int inStride = layout_.fileChannels, outStride = layout_.outputChannels;
    for (size_t k = 0; k < in_.size(); ++k) {
        float* dst = in_[k].data();
        // The modulo repeats a group's channels over surplus inputs: a lone channel feeds both
        // inputs of a stereo plug-in.
        const int src = group.inputs[k % group.inputs.size()];
        for (int i = 0; i < n; ++i) dst[i] = input ? input[static_cast<ptrdiff_t>(i) * inStride + src] : 0.0f;
    }
    // Otherwise an output the plug-in leaves unwritten would repeat the previous block.
    for (auto& b : out_) std::fill(b.begin(), b.end(), 0.0f);
    hosts_[g]->process(inPtr_.data(), outPtr_.data(), n);
    // Outputs beyond the group's are dropped: a lone channel keeps only output 0 of a stereo
    // plug-in.
    const size_t outputs = std::min(group.outputs.size(), out_.size());
    for (size_t j = 0; j < outputs; ++j) {
        const float* src = out_[j].data();
        const int channel = group.outputs[j];
        for (int i = 0; i < n; ++i) output[static_cast<ptrdiff_t>(i) * outStride + channel] = src[i];
    }
}

// Parameters are set once before the groups run, so all of them hear the block with the same
// values; the position moves on only after the last group. n must not exceed the buffers sized in
// the constructor.
void BlockProcessor::process(const float* input, float* output, int n) {
    automate();
    for (size_t g = 0; g < hosts_.size(); ++g) runGroup(g, input, output, n);
    position_ += n;
}

// With block 512, latency 100, no tail and 1000 frames of input, the pushes are 412, 512 and 76
// frames: 1000 again. In general the result is the input's length plus the tail, because the
// latency is added as silence at the end and skipped at the front.
int64_t streamThrough(BlockProcessor& processor, int block, const StreamEnds& ends) {
    const ChannelLayout& layout = processor.layout();
    std::vector<float> in(static_cast<size_t>(block) * static_cast<size_t>(layout.fileChannels));
    std::vector<float> out(static_cast<size_t>(block) * static_cast<size_t>(layout.outputChannels));
    const int64_t latency = processor.latency();
    int64_t processed = 0, written = 0;
    int64_t remaining = -1;  // frames still to process once the input has ended
    for (;;) {
        int64_t got = 0;
        if (remaining < 0) {
            got = ends.pull(in.data(), block);
            // A short read counts as the end and pull is not called again, so pull must fill the
            // block as long as it has frames.
            if (got < block) remaining = ends.tailFrames + latency;
        }
        // Silence fills up the block in which the input ends, then further blocks until remaining
        // is 0.
        const int64_t silent = remaining < 0 ? 0 : std::min<int64_t>(block - got, remaining);
        if (remaining >= 0) remaining -= silent;
        std::fill(in.begin() + got * layout.fileChannels, in.end(), 0.0f);
        const auto n = static_cast<int>(got + silent);
        if (n == 0) break;
        processor.process(in.data(), out.data(), n);
        // A latency longer than a block is skipped over several: 1000 at block 512 drops 512, then
        // 488 frames. A block dropped whole is not pushed.
        const int64_t skip = std::clamp<int64_t>(latency - processed, 0, n);
        processed += n;
        if (n > skip) ends.push(out.data() + skip * layout.outputChannels, n - skip);
        written += n - skip;
        if (ends.progress) ends.progress(processed, ends.expectedFrames + ends.tailFrames + latency);
    }
    return written;
}

// Builds one group of all channels instead of calling layoutFor, as there is a single instance to
// run. The tail stays 0, so streamThrough returns as many frames as it pulled.
Audio processAudio(Host& host, const Audio& input) {
    // Input k of the plug-in reads channel k of the signal (modulo its channels), every output is kept.
    ChannelLayout layout;
    layout.fileChannels = std::max(1, input.channels);
    layout.outputChannels = std::max(1, host.numOutputs());
    ChannelGroup all;
    for (int c = 0; c < layout.fileChannels; ++c) all.inputs.push_back(c);
    for (int c = 0; c < layout.outputChannels; ++c) all.outputs.push_back(c);
    layout.groups.push_back(all);
    BlockProcessor processor({&host}, layout);
    Audio out;
    out.sampleRate = input.sampleRate;
    out.channels = layout.outputChannels;
    out.samples.reserve(static_cast<size_t>(input.frames()) * static_cast<size_t>(out.channels));
    int64_t at = 0;
    StreamEnds ends;
    ends.pull = [&](float* buffer, int64_t frames) {
        // Falls below the request at the end of the signal, which tells streamThrough to flush the
        // latency.
        const int64_t n = std::min(frames, input.frames() - at);
        std::copy_n(input.samples.begin() + at * input.channels, n * input.channels, buffer);
        at += n;
        return n;
    };
    ends.push = [&](float* frames, int64_t n) {
        out.samples.insert(out.samples.end(), frames, frames + n * out.channels);
    };
    streamThrough(processor, std::max(1, host.blockSize()), ends);
    return out;
}

}  // namespace zel::tool
