// The instance's creation, host callback, bounded requests and buffers.
#include "harness/instance.h"

#include "harness/clap_effect.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zel::harness {

namespace {

// The instance whose entry point is running: its record does not exist yet when the entry point calls back.
thread_local Instance* gCreating = nullptr;

}  // namespace

// Answers the version query with kVstVersion and every other opcode with 0, the same value a
// callback gets when no host function is set.
HostFunction versionOnlyHost() {
    return [](AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) -> intptr_t {
        return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : 0;
    };
}

namespace {

// A channel of exactly `frames` samples in an allocation of its own size, so that the address sanitizer
// sees any access past it; the samples that fit are kept.
void resizeChannel(std::vector<float>& channel, size_t frames) {
    // Capacity is compared too: a vector merely shrunk from 512 samples to 64 would keep its
    // larger allocation and hide an overrun.
    if (channel.size() == frames && channel.capacity() == frames) return;
    std::vector<float> fresh(frames, 0.0f);
    std::copy_n(channel.begin(), std::min(frames, channel.size()), fresh.begin());
    channel.swap(fresh);
}

// Replacing a channel moves its storage, so the pointer table is rebuilt on each call; pointers
// taken before a change of size are stale.
void resizeChannels(std::vector<std::vector<float>>& channels, std::vector<float*>& pointers, int count,
                    size_t frames) {
    channels.resize(static_cast<size_t>(std::max(count, 0)));
    pointers.clear();
    for (auto& channel : channels) {
        resizeChannel(channel, frames);
        pointers.push_back(channel.data());
    }
}

}  // namespace

void AudioBuffers::resize(int inputs, int outputs, int frames) {
    frames_ = std::max(frames, 0);
    resizeChannels(inputs_, inputPointers_, inputs, static_cast<size_t>(frames_));
    resizeChannels(outputs_, outputPointers_, outputs, static_cast<size_t>(frames_));
}

void AudioBuffers::clear() {
    for (auto& channel : inputs_) std::fill(channel.begin(), channel.end(), 0.0f);
    for (auto& channel : outputs_) std::fill(channel.begin(), channel.end(), 0.0f);
}

// Returns null for a null entry point, one that throws, or one that yields no effect. Until
// effect->user is set, callbacks find the instance through gCreating.
std::unique_ptr<Instance> Instance::create(EntryPoint entry, HostFunction host) {
    if (!entry) return nullptr;
    std::unique_ptr<Instance> instance(new Instance(std::move(host)));
    gCreating = instance.get();
    AEffect* effect = nullptr;
    try {
        // Tests host_ rather than the parameter, which has been moved from.
        effect = entry(instance->host_ ? &Instance::callback : nullptr);
    } catch (...) {
        effect = nullptr;
    }
    // Reached after a throw as well, so no later callback can pick up an instance that may be
    // gone.
    gCreating = nullptr;
    if (!effect) return nullptr;
    instance->effect_ = effect;
    effect->user = instance.get();
    // Sets the channel counts with zero frames; buffers() gives the channels their length.
    instance->buffers_.resize(instance->numInputs(), instance->numOutputs(), 0);
    return instance;
}

std::unique_ptr<Instance> Instance::create(const Library& library, HostFunction host) {
    if (!library.clapEntry()) return create(library.entry(), std::move(host));
    return create(*library.clapEntry(), library.path(), std::move(host));
}

std::unique_ptr<Instance> Instance::create(const clap::clap_plugin_entry& entry, const std::string& path,
                                           HostFunction host) {
    // Noted before host is moved into the instance, which is built only once the effect has
    // opened.
    const bool answers = static_cast<bool>(host);
    AEffect* effect = openClapEffect(entry, path, answers ? &Instance::callback : nullptr);
    if (!effect) return nullptr;
    std::unique_ptr<Instance> instance(new Instance(std::move(host)));
    instance->effect_ = effect;
    effect->user = instance.get();
    instance->buffers_.resize(instance->numInputs(), instance->numOutputs(), 0);
    return instance;
}

// Exceptions end here as an answer of 0 and do not unwind into the plug-in's frames.
intptr_t Instance::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    try {
        Instance* self = effect && effect->user ? static_cast<Instance*>(effect->user) : gCreating;
        if (!self || !self->host_) return 0;
        return self->host_(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// The plug-in's own count is not taken as it is: -1 becomes 0, and anything above kMaxChannels
// becomes kMaxChannels. After close() the answer is 0.
int Instance::numInputs() const { return effect_ ? std::clamp(effect_->numInputs, 0, kMaxChannels) : 0; }
int Instance::numOutputs() const { return effect_ ? std::clamp(effect_->numOutputs, 0, kMaxChannels) : 0; }

// Rate and block size go first, so that the plug-in knows both when effMainsChanged switches it
// on.
void Instance::start(float sampleRate, int32_t blockSize) {
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    dispatch(vst2::effMainsChanged, 0, 1);
}

std::string Instance::text(int32_t opcode, int32_t index, size_t limit, size_t room, char fill) {
    std::string answer;
    textAnswer(opcode, index, limit, answer, room, fill);
    return answer;
}

// `room` is the size of the buffer the plug-in writes to, `limit` the most characters kept. With
// limit 8 and room 64 up to 8 are kept; with limit 64 and room 16, up to 15.
intptr_t Instance::textAnswer(int32_t opcode, int32_t index, size_t limit, std::string& text, size_t room, char fill) {
    room = std::max<size_t>(room, 1);
    std::unique_ptr<char[]> buffer(new char[room]);
    std::memset(buffer.get(), fill, room);
    buffer[room - 1] = '\0';
    const intptr_t answer = dispatch(opcode, index, 0, buffer.get());
    // Terminated again, as the plug-in may have overwritten the last byte.
    buffer[room - 1] = '\0';
    text.assign(buffer.get(), ::strnlen(buffer.get(), std::min(limit, room - 1)));
    return answer;
}

// The plug-in hands out a pointer to its own memory, so the bytes are copied before anything else
// is dispatched. No size or no pointer gives an empty vector.
std::vector<uint8_t> Instance::saveChunk(bool preset) {
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    if (size > kMaxChunkBytes)
        throw std::length_error("plug-in reported an implausible state size of " + std::to_string(size) + " bytes");
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The plug-in gets a writable copy, freed on return, and the caller's chunk stays untouched. An
// empty chunk is sent as size 0 with a non-null pointer.
intptr_t Instance::loadChunk(const std::vector<uint8_t>& chunk, bool preset) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[chunk.empty() ? 1 : chunk.size()]);
    if (!chunk.empty()) std::memcpy(copy.get(), chunk.data(), chunk.size());
    return dispatch(vst2::effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(chunk.size()), copy.get());
}

AudioBuffers& Instance::buffers(int32_t frames) {
    buffers_.resize(numInputs(), numOutputs(), frames);
    return buffers_;
}

// Runs as many frames as the last buffers() call asked for.
void Instance::processBlock() {
    processReplacing(buffers_.inputPointers(), buffers_.outputPointers(), buffers_.frames());
}

Instance::~Instance() {
    try {
        close();
    } catch (...) {}
}

// effect_ is cleared before the call, so a second close(), including the destructor's after a
// throw, does not send effClose again. The effect must not be touched afterwards, since effClose
// lets the plug-in free it.
void Instance::close() {
    if (!effect_) return;
    AEffect* effect = effect_;
    effect_ = nullptr;
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace zel::harness
