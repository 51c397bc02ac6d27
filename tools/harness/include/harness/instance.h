// One VST 2 plug-in instance driven as a host drives it: created through an entry point (a loaded
// library's, or the SDK's in-process createEffect<T>), answered through its own host function, fed from
// buffers it owns, and closed when it goes.
//
//   zel::harness::Library library(path);
//   auto fx = zel::harness::Instance::create(library);          // or create(&zel::detail::createEffect<T>)
//   fx->start(48000.0f, 512);
//   fx->buffers(64).input(0)[0] = 1.0f;
//   fx->processBlock();                                          // fx->buffers().output(0) holds the answer
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zel/vst2/abi.h>

#include "harness/library.h"

namespace zel::harness {

using vst2::AEffect;

// The host side of the callback, per instance. `effect` is null during the version query that the entry
// point makes before the record exists. An exception it throws is answered with 0 at the C boundary.
using HostFunction =
    std::function<intptr_t(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)>;

// Answers the version query and nothing else, as the simplest real host would.
HostFunction versionOnlyHost();

// Room given to every text request unless the caller asks for less: plug-ins often write past the
// documented limits, and a host must survive that.
constexpr size_t kTextRoom = 1024;
// A state chunk larger than this is taken for a broken size, not a state.
constexpr intptr_t kMaxChunkBytes = intptr_t(1) << 30;
// Channel counts beyond this are taken for a broken record.
constexpr int kMaxChannels = 256;

// Input and output channels of one size, with the pointer arrays processReplacing takes.
class AudioBuffers {
public:
    void resize(int inputs, int outputs, int frames);
    int frames() const { return frames_; }
    int numInputs() const { return static_cast<int>(inputs_.size()); }
    int numOutputs() const { return static_cast<int>(outputs_.size()); }
    std::vector<float>& input(int channel) { return inputs_[static_cast<size_t>(channel)]; }
    std::vector<float>& output(int channel) { return outputs_[static_cast<size_t>(channel)]; }
    float** inputPointers() { return inputPointers_.data(); }
    float** outputPointers() { return outputPointers_.data(); }
    void clear();

private:
    int frames_ = 0;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float*> inputPointers_, outputPointers_;
};

class Instance {
public:
    // Null when the entry point refused (returned null). An empty `host` hands the entry point a null
    // callback. The record is taken as it comes: callers that must not trust it check it first.
    static std::unique_ptr<Instance> create(EntryPoint entry, HostFunction host = versionOnlyHost());
    static std::unique_ptr<Instance> create(const Library& library, HostFunction host = versionOnlyHost());
    // A CLAP entry's first plug-in behind a VST 2 record (openClapEffect), answered through `host`.
    static std::unique_ptr<Instance> create(const clap::clap_plugin_entry& entry, const std::string& path,
                                            HostFunction host = versionOnlyHost());

    // Closes the record; an exception from the plug-in's close ends here.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* record() const { return effect_; }
    bool isOpen() const { return effect_ != nullptr; }
    // The record's channel counts, bounded.
    int numInputs() const;
    int numOutputs() const;

    // The record's entry functions, called as they are: a plug-in's exception passes through to the caller.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }
    void processReplacing(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

    // Sample rate, block size and processing on, in the order hosts send them.
    void start(float sampleRate = 48000.0f, int32_t blockSize = 512);

    // A text request into a heap buffer of exactly `room` bytes filled with `fill` (so that a missing
    // terminator or a write past the room shows); the answer is read up to its NUL, at most `limit` bytes.
    std::string text(int32_t opcode, int32_t index = 0, size_t limit = kTextRoom - 1, size_t room = kTextRoom,
                     char fill = '\0');
    // The same, for requests whose answer says whether the text is there: returns the answer.
    intptr_t textAnswer(int32_t opcode, int32_t index, size_t limit, std::string& text, size_t room = kTextRoom,
                        char fill = '\0');

    // The state chunk, copied out: the plug-in's buffer is only valid until its next save. Empty when the
    // plug-in answers none; std::length_error when it reports more than kMaxChunkBytes.
    std::vector<uint8_t> saveChunk(bool preset = false);
    // Hands over a heap copy of exactly the chunk's size (one byte for an empty one, so that the pointer
    // is never null), so that a read past its end is an overflow the address sanitizer sees.
    intptr_t loadChunk(const std::vector<uint8_t>& chunk, bool preset = false);

    // The instance's own buffers: one channel for each of the record's inputs and outputs, exactly
    // `frames` long (so that a read or write past the block is an overflow), contents kept where they
    // fit. processBlock runs the buffers through processReplacing as they are.
    AudioBuffers& buffers(int32_t frames);
    AudioBuffers& buffers() { return buffers_; }
    void processBlock();

    // effClose; the record is gone afterwards.
    void close();
    // Forgets the record without closing it, for a record that is not safe to call.
    void abandon() { effect_ = nullptr; }

private:
    explicit Instance(HostFunction host) : host_(std::move(host)) {}
    static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    HostFunction host_;
    AEffect* effect_ = nullptr;
    AudioBuffers buffers_;
};

}  // namespace zel::harness
