// Audio through plug-in instances, block by block: the channel layout of a file mapped onto the plug-in's
// inputs and outputs, latency taken off the front, and automation lanes applied at every block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio.h"
#include "host.h"

namespace zel::tool {

// How the channels of a file meet the plug-in. A mono file feeds every input and comes out with the
// plug-in's outputs; wider files go through one instance per stereo pair (per channel for a plug-in with
// one output) and keep their channel count. With a channel map the pairs are the file's own (front, side,
// rear, front of centre, top front and top rear left and right), and every other channel (centre, LFE,
// rear centre, ...) goes through alone, as mono; without one, channels pair in order, an odd last one as
// mono.
struct ChannelGroup {
    std::vector<int> inputs;   // file channels this instance reads: plug-in input k reads inputs[k % size]
    std::vector<int> outputs;  // the output channel plug-in output j writes, for j below the size
};
struct ChannelLayout {
    int fileChannels = 1;
    int outputChannels = 1;
    std::vector<ChannelGroup> groups;
};
ChannelLayout layoutFor(int fileChannels, int pluginInputs, int pluginOutputs, const std::vector<int>& channelMap = {});

// A parameter moving during a render: normalised values at times in seconds, interpolated linearly in
// between as a host's automation lane is (or, stepped, holding each point's value until the next point),
// and held before the first point and after the last.
struct AutomationLane {
    int index = -1;
    std::vector<double> times;
    std::vector<float> values;
    bool stepped = false;  // for switches and choices, which have no values between theirs
    float valueAt(double seconds) const;
};

// Runs interleaved audio through one started instance per channel group.
class BlockProcessor {
public:
    BlockProcessor(std::vector<Host*> instances, ChannelLayout layout, std::vector<AutomationLane> lanes = {});

    int latency() const { return latency_; }
    const ChannelLayout& layout() const { return layout_; }
    // Processes n frames (at most the hosts' block size) of fileChannels interleaved input into
    // outputChannels interleaved output; input may be null for silence.
    void process(const float* input, float* output, int n);

private:
    void automate();
    void runGroup(size_t g, const float* input, float* output, int n);

    std::vector<Host*> hosts_;
    ChannelLayout layout_;
    std::vector<AutomationLane> lanes_;
    int latency_ = 0;
    int64_t position_ = 0;
    double sampleRate_ = 48000.0;
    std::vector<std::vector<float>> in_, out_;
    std::vector<float*> inPtr_, outPtr_;
};

// Streams frames through a processor: reads with pull(buffer, frames) until it returns 0, adds
// tailFrames of silence, drops the plug-in's latency from the front and hands every output block to
// push(frames, n). progress(done, total) follows the frames processed against expectedFrames.
struct StreamEnds {
    std::function<int64_t(float*, int64_t)> pull;
    std::function<void(float*, int64_t)> push;
    std::function<void(int64_t, int64_t)> progress;
    int64_t expectedFrames = 0;
    int64_t tailFrames = 0;
};
int64_t streamThrough(BlockProcessor& processor, int block, const StreamEnds& ends);

// The whole of a short signal through one started plug-in instance, with the output's length equal to
// the input's.
Audio processAudio(Host& host, const Audio& input);

}  // namespace zel::tool
