// The LV2 host binding: the exported descriptor and the C functions an LV2 host drives an instance through,
// translated into the same parameter store, processing wrapper and state chunk the VST 2 binding uses.
// Every function here is a host entry: nothing may throw out of it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "ports.h"
#include "vocabulary.h"
#include "../plugin.h"

#if defined(ZEL_LV2_TURTLE_GENERATOR)
#include "turtle.h"
// The same entry source, built as the program that writes the bundle's Turtle from the descriptors.
#define ZEL_LV2_PLUGIN(PluginClass, uri, pluginClass)                                                                  \
    int main(int argc, char** argv) { return zel::lv2::writeBundleTurtle<PluginClass>(argc, argv, uri, pluginClass); }
#else
// Defines the library's descriptor for one plug-in class, its URI and its LV2 plug-in class (the local name
// of a subclass of lv2:Plugin, such as "ParaEQPlugin"). Use it in exactly one translation unit.
#define ZEL_LV2_PLUGIN(PluginClass, uri, pluginClass)                                                                  \
    extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {           \
        return index == 0 ? &zel::lv2::descriptorOf<PluginClass>(uri) : nullptr;                                       \
    }
#endif

namespace zel::lv2 {

// One host instance: the plug-in object and the host's port buffers. Everything is sized in instantiate.
class Instance {
public:
    explicit Instance(std::unique_ptr<Plugin> plugin)
        : plugin_(std::move(plugin)), layout_(portLayoutOf(*plugin_)),
          inputs_(static_cast<size_t>(layout_.audioInputs), nullptr),
          outputs_(static_cast<size_t>(layout_.audioOutputs), nullptr),
          controls_(static_cast<size_t>(layout_.controls), nullptr),
          cachedPorts_(static_cast<size_t>(layout_.controls), kNotCached) {}

    Plugin& plugin() { return *plugin_; }
    void resume() { plugin_->internalResume(); }

    void applyFeatures(double rate, const LV2_Feature* const* features) {
        plugin_->sampleRate = rate;
        plugin_->prepared = false;
        const LV2_Options_Option* options = nullptr;
        for (size_t i = 0; features && features[i]; ++i) {
            if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
                map_ = static_cast<const LV2_URID_Map*>(features[i]->data);
            else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
                options = static_cast<const LV2_Options_Option*>(features[i]->data);
        }
        if (map_) {
            chunkKey_ = map_->map(map_->handle, kStateChunkUri);
            chunkType_ = map_->map(map_->handle, LV2_ATOM__Chunk);
        }
        applyBlockLength(options);
    }

    void connect(uint32_t port, void* data) {
        const int p = static_cast<int>(port);
        if (port >= static_cast<uint32_t>(layout_.count())) return;
        if (p < layout_.firstOutput())
            inputs_[static_cast<size_t>(p)] = static_cast<float*>(data);
        else if (p < layout_.firstControl())
            outputs_[static_cast<size_t>(p - layout_.firstOutput())] = static_cast<float*>(data);
        else
            controls_[static_cast<size_t>(p - layout_.firstControl())] = static_cast<const float*>(data);
    }

    // Control ports the host moved since the last block reach the store as one block of automation would;
    // untouched ports leave the store alone, so a restored state is not rounded through plain values.
    void run(uint32_t frames) {
        applyMovedControls();
        if (frames == 0 || frames > static_cast<uint32_t>(std::numeric_limits<int>::max())) return;
        // The binding has no time:Position input: its blocks carry no transport.
        plugin_->internalProcess(inputs_.data(), outputs_.data(), static_cast<int>(frames), Plugin::kNoTransport);
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) {
        if (!store || chunkKey_ == 0) return LV2_STATE_ERR_NO_FEATURE;
        const std::vector<uint8_t>& chunk = plugin_->internalSaveState();
        return store(handle, chunkKey_, chunk.data(), chunk.size(), chunkType_,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
        if (!retrieve || chunkKey_ == 0) return LV2_STATE_ERR_NO_FEATURE;
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const void* data = retrieve(handle, chunkKey_, &size, &type, &flags);
        if (!data) return LV2_STATE_ERR_NO_PROPERTY;
        if (type != chunkType_) return LV2_STATE_ERR_BAD_TYPE;
        const bool loaded = plugin_->internalLoadState(static_cast<const uint8_t*>(data), size);
        // A host that restores the ports with the values the state implies must not move them again.
        for (int i = 0; i < layout_.controls; ++i) cachedPorts_[static_cast<size_t>(i)] = plugin_->plain(i);
        return loaded ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }

private:
    // No port value has this bit pattern (a quiet NaN with a payload), so every port is applied once.
    static constexpr float kNotCached = std::bit_cast<float>(0x7FC0DEADu);

    void applyBlockLength(const LV2_Options_Option* options) {
        if (!options || !map_) return;
        const LV2_URID maxLength = map_->map(map_->handle, LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID nominalLength = map_->map(map_->handle, LV2_BUF_SIZE__nominalBlockLength);
        const LV2_URID atomInt = map_->map(map_->handle, LV2_ATOM__Int);
        int nominal = 0;
        int maximum = 0;
        for (const LV2_Options_Option* o = options; o->key != 0; ++o) {
            if (o->type != atomInt || o->size != sizeof(int32_t) || !o->value) continue;
            const int32_t value = *static_cast<const int32_t*>(o->value);
            if (o->key == maxLength) maximum = value;
            if (o->key == nominalLength) nominal = value;
        }
        if (maximum > 0)
            plugin_->maxBlockSize = maximum;
        else if (nominal > 0)
            plugin_->maxBlockSize = nominal;
    }

    void applyMovedControls() {
        for (int i = 0; i < layout_.controls; ++i) {
            const float* port = controls_[static_cast<size_t>(i)];
            if (!port) continue;
            const float value = *port;
            float& cached = cachedPorts_[static_cast<size_t>(i)];
            if (std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(cached)) continue;
            cached = value;
            plugin_->set(i, value);
        }
    }

    std::unique_ptr<Plugin> plugin_;
    PortLayout layout_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
    std::vector<const float*> controls_;
    std::vector<float> cachedPorts_;  // the port value last applied to the store, per parameter
    const LV2_URID_Map* map_ = nullptr;
    LV2_URID chunkKey_ = 0;
    LV2_URID chunkType_ = 0;
};

inline Instance* instanceOf(LV2_Handle handle) { return static_cast<Instance*>(handle); }

// ---- The descriptor's functions ----------------------------------------------------------------------------

template <class PluginClass>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) noexcept {
    try {
        auto plugin = std::make_unique<PluginClass>();
        if (!detail::keepsParamRules(*plugin)) return nullptr;
        auto instance = std::make_unique<Instance>(std::move(plugin));
        instance->applyFeatures(rate, features);
        return instance.release();
    } catch (...) {
        // Only allocation can fail here.
        return nullptr;
    }
}

inline void connectPort(LV2_Handle handle, uint32_t port, void* data) noexcept {
    if (Instance* instance = instanceOf(handle)) instance->connect(port, data);
}

inline void activate(LV2_Handle handle) noexcept {
    Instance* instance = instanceOf(handle);
    if (!instance) return;
    try {
        instance->resume();
    } catch (...) {
        // prepare() failed to get memory; the plug-in keeps its last preparation.
    }
}

inline void run(LV2_Handle handle, uint32_t frames) noexcept {
    Instance* instance = instanceOf(handle);
    if (!instance) return;
    try {
        instance->run(frames);
    } catch (...) {
        // The audio path does not allocate; nothing is expected here, but nothing may reach the host either.
    }
}

// Suspending changes nothing in the object, as in VST 2; the next activate resets the signal path.
inline void deactivate(LV2_Handle) noexcept {}

inline void cleanup(LV2_Handle handle) noexcept { delete instanceOf(handle); }

inline LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                                  const LV2_Feature* const*) noexcept {
    Instance* instance = instanceOf(handle);
    if (!instance) return LV2_STATE_ERR_UNKNOWN;
    try {
        return instance->save(store, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

inline LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                     uint32_t, const LV2_Feature* const*) noexcept {
    Instance* instance = instanceOf(handle);
    if (!instance) return LV2_STATE_ERR_UNKNOWN;
    try {
        return instance->restore(retrieve, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

inline const void* extensionData(const char* uri) noexcept {
    static const LV2_State_Interface stateInterface = {&saveState, &restoreState};
    if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &stateInterface;
    return nullptr;
}

template <class PluginClass>
const LV2_Descriptor& descriptorOf(const char* uri) {
    static const LV2_Descriptor descriptor = {
        uri, &instantiate<PluginClass>, &connectPort, &activate, &run, &deactivate, &cleanup, &extensionData};
    return descriptor;
}

}  // namespace zel::lv2
