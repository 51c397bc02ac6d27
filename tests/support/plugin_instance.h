// One instance of a plug-in class, created and driven in-process through its effect record exactly as a
// host drives the built library: every request goes through the record's entry functions. The host side
// answers the version query and records every automation message the plug-in sends.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zel/zel.h>

namespace zeltest {

struct Automation {
    int32_t index;
    float value;
    bool operator==(const Automation&) const = default;
};

template <class PluginClass>
class PluginInstance {
public:
    explicit PluginInstance(bool withHostCallback = true) {
        effect_ = zel::detail::createEffect<PluginClass>(withHostCallback ? &PluginInstance::hostCallback : nullptr);
        if (effect_) effect_->user = this;
    }
    ~PluginInstance() {
        if (effect_) dispatch(zel::vst2::effClose);
    }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    zel::vst2::AEffect* effect() const { return effect_; }
    PluginClass& plugin() const { return *static_cast<PluginClass*>(effect_->object); }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float normalised) { effect_->setParameter(effect_, index, normalised); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }

    std::string display(int32_t index) {
        char text[64];
        // Filled, so a missing terminator shows; the last byte ends the text whatever happens.
        std::memset(text, 'x', sizeof text - 1);
        text[sizeof text - 1] = '\0';
        dispatch(zel::vst2::effGetParamDisplay, index, 0, text);
        return text;
    }
    intptr_t setText(int32_t index, const char* text) {
        return dispatch(zel::vst2::effString2Parameter, index, 0, const_cast<char*>(text));
    }

    // The chunk is copied out: the plug-in's buffer is only valid until its next save.
    std::vector<uint8_t> saveChunk() {
        void* data = nullptr;
        const intptr_t size = dispatch(zel::vst2::effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // Hands over a heap copy of exactly the chunk's size, so a read past its end is an overflow the
    // address sanitizer sees.
    intptr_t loadChunk(const std::vector<uint8_t>& chunk) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[chunk.size() ? chunk.size() : 1]);
        if (!chunk.empty()) std::memcpy(copy.get(), chunk.data(), chunk.size());
        return dispatch(zel::vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), copy.get());
    }

    // One block of silence through the processing entry function.
    void processBlock(int32_t frames = 32) {
        std::vector<float> in0(static_cast<size_t>(frames)), in1(in0), out0(in0), out1(in0);
        float* inputs[2] = {in0.data(), in1.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

    std::vector<Automation> automations;

private:
    static intptr_t hostCallback(zel::vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t /*value*/,
                                 void* /*ptr*/, float opt) {
        if (opcode == zel::vst2::audioMasterVersion) return 2400;
        if (opcode == zel::vst2::audioMasterAutomate && effect && effect->user)
            static_cast<PluginInstance*>(effect->user)->automations.push_back({index, opt});
        return 0;
    }

    zel::vst2::AEffect* effect_ = nullptr;
};

}  // namespace zeltest
