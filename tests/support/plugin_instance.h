// One instance of a plug-in class, created in-process through the SDK's createEffect and driven by the
// project's host harness through its effect record exactly as a host drives the built library. The host
// side answers the version query and records every automation message the plug-in sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zel/vst2/binding.h>

#include "harness/instance.h"

namespace zeltest {

struct Automation {
    int32_t index;
    float value;
    bool operator==(const Automation&) const = default;
};

template <class PluginClass>
class PluginInstance {
public:
    // `entry` makes the plug-in: the SDK's own entry function unless the test builds it another way
    // (uncheckedEntry, for a list the SDK's entry refuses).
    explicit PluginInstance(bool withHostCallback = true,
                            zel::harness::EntryPoint entry = &zel::detail::createEffect<PluginClass>)
        : instance_(zel::harness::Instance::create(entry, withHostCallback ? recordingHost()
                                                                           : zel::harness::HostFunction{})) {}
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    zel::vst2::AEffect* effect() const { return instance_ ? instance_->record() : nullptr; }
    PluginClass& plugin() const { return *static_cast<PluginClass*>(static_cast<zel::Plugin*>(effect()->object)); }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return instance_->dispatch(opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float normalised) { instance_->setParameter(index, normalised); }
    float getParameter(int32_t index) { return instance_->getParameter(index); }

    // Into 64 bytes filled with 'x', so that a missing terminator shows.
    std::string display(int32_t index) { return instance_->text(zel::vst2::effGetParamDisplay, index, 63, 64, 'x'); }
    intptr_t setText(int32_t index, const char* text) {
        return dispatch(zel::vst2::effString2Parameter, index, 0, const_cast<char*>(text));
    }

    std::vector<uint8_t> saveChunk() { return instance_->saveChunk(); }
    intptr_t loadChunk(const std::vector<uint8_t>& chunk) { return instance_->loadChunk(chunk); }

    // One block of silence through the processing entry function.
    void processBlock(int32_t frames = 32) {
        instance_->buffers(frames).clear();
        instance_->processBlock();
    }

    std::vector<Automation> automations;

private:
    zel::harness::HostFunction recordingHost() {
        return [this](zel::vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) -> intptr_t {
            if (opcode == zel::vst2::audioMasterVersion) return zel::vst2::kVstVersion;
            if (opcode == zel::vst2::audioMasterAutomate) automations.push_back({index, opt});
            return 0;
        };
    }

    std::unique_ptr<zel::harness::Instance> instance_;  // closed before the automations go
};

}  // namespace zeltest
