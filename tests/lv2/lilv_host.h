// A small LV2 host on Debian's lilv for tests: finds a plug-in on LV2_PATH, instantiates it with a URID map
// and the block-length options, connects every port to buffers of its own and runs blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

namespace lv2test {

// URIs to numbers and back, as a host's feature.
class UridMap {
public:
    // Both feature structs carry this object's address as their handle, so a copy would still call
    // back into the original; hence the deleted copy operations.
    UridMap() {
        map_.handle = this;
        map_.map = &mapUri;
        unmap_.handle = this;
        unmap_.unmap = &unmapUrid;
    }
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID_Map* map() { return &map_; }
    LV2_URID_Unmap* unmap() { return &unmap_; }
    LV2_URID id(const char* uri) { return mapUri(this, uri); }

private:
    // A URI's number is its position in uris_ plus one, so 0, which LV2 reserves for "no URID", is
    // not handed out. The first URI asked for gets 1, the next new one 2, and asking for the first
    // again gives 1. Entries are not removed, so a number keeps its meaning for the map's
    // lifetime.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<UridMap*>(handle);
        for (size_t i = 0; i < self->uris_.size(); ++i)
            if (self->uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        self->uris_.emplace_back(uri);
        return static_cast<LV2_URID>(self->uris_.size());
    }
    // Reverses mapUri: 1 reads uris_[0]. Zero and numbers beyond the list give null.
    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        auto* self = static_cast<UridMap*>(handle);
        return urid >= 1 && urid <= self->uris_.size() ? self->uris_[urid - 1].c_str() : nullptr;
    }

    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// The world with everything on LV2_PATH loaded, and the plug-in under test.
class World {
public:
    // plugin_ stays null when no loaded bundle describes the URI, so a test checks plugin() before
    // it uses the port methods or builds an Instance.
    explicit World(const char* pluginUri) : world_(lilv_world_new()) {
        lilv_world_load_all(world_);
#if defined(LV2_TEST_BUNDLE)
        // Under qemu-user a 32-bit readdir on a 64-bit file system stops at the first entry whose offset
        // needs 64 bits, so the scan of LV2_PATH finds nothing; the bundle is named directly instead.
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, LV2_TEST_BUNDLE "/");
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
#endif
        LilvNode* uri = lilv_new_uri(world_, pluginUri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri);
        lilv_node_free(uri);
    }
    // The plug-in description belongs to the world, so an Instance made from it has to be
    // destroyed first.
    ~World() { lilv_world_free(world_); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }

    bool portIs(uint32_t index, const char* classUri) {
        LilvNode* cls = lilv_new_uri(world_, classUri);
        const bool is = lilv_port_is_a(plugin_, lilv_plugin_get_port_by_index(plugin_, index), cls);
        lilv_node_free(cls);
        return is;
    }
    std::string symbol(uint32_t index) const {
        return lilv_node_as_string(lilv_port_get_symbol(plugin_, lilv_plugin_get_port_by_index(plugin_, index)));
    }

private:
    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
};

// One instance with its own buffers: stereo audio and one value per control port, all connected.
class Instance {
public:
    // Length in frames of each audio buffer, and so the upper bound on what a caller may pass to
    // run(), whatever block length was announced.
    static constexpr uint32_t kMaxBlock = 4096;

    // The world and the map are held by reference and must outlive the instance. The plug-in
    // starts from its ports' default values, already activated; if it refuses to instantiate, ok()
    // is false.
    Instance(World& world, UridMap& urids, double rate, int32_t blockLength)
        : world_(world), urids_(urids), blockLength_(blockLength) {
        const uint32_t ports = lilv_plugin_get_num_ports(world.plugin());
        // Sized once, before any port is connected: the ports get the addresses of these elements,
        // and a later resize could move them.
        values_.assign(ports, 0.0f);
        std::vector<float> defaults(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(world.plugin(), nullptr, nullptr, defaults.data());
        // lilv reports NaN for a port without a default, so only control ports take theirs and the
        // other slots stay 0.
        for (uint32_t p = 0; p < ports; ++p)
            if (world.portIs(p, LILV_URI_CONTROL_PORT)) values_[p] = defaults[p];

        const LV2_URID atomInt = urids.id(LV2_ATOM__Int);
        // Both options point at the blockLength_ member, not at the constructor's parameter, so
        // the address stays valid after the constructor returns.
        options_[0] = {LV2_OPTIONS_INSTANCE, 0,       urids.id(LV2_BUF_SIZE__maxBlockLength),
                       sizeof(int32_t),      atomInt, &blockLength_};
        options_[1] = {LV2_OPTIONS_INSTANCE, 0,       urids.id(LV2_BUF_SIZE__nominalBlockLength),
                       sizeof(int32_t),      atomInt, &blockLength_};
        // The zeroed entry ends the option list, as the null pointer below ends the feature list.
        options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature_ = {LV2_URID__map, urids.map()};
        unmapFeature_ = {LV2_URID__unmap, urids.unmap()};
        optionsFeature_ = {LV2_OPTIONS__options, options_};
        features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_, nullptr};

        instance_ = lilv_plugin_instantiate(world.plugin(), rate, features_.data());
        if (!instance_) return;
        for (uint32_t p = 0; p < ports; ++p) {
            if (world.portIs(p, LILV_URI_AUDIO_PORT)) {
                // Growing audio_ moves the inner vectors but not their samples, so the pointers
                // already connected stay valid.
                audio_.emplace_back(kMaxBlock, 0.0f);
                lilv_instance_connect_port(instance_, p, audio_.back().data());
            } else {
                // The port reads its slot in values_ directly: a value written through control()
                // reaches the plug-in at the next run() without reconnecting.
                lilv_instance_connect_port(instance_, p, &values_[p]);
            }
        }
        lilv_instance_activate(instance_);
    }
    // Deactivation mirrors the activate at the end of the constructor and has to come before the
    // free. After a failed instantiation there is nothing to undo.
    ~Instance() {
        if (!instance_) return;
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* get() { return instance_; }
    const LV2_Feature* const* features() const { return features_.data(); }

    float& control(const char* symbol) { return values_[portIndex(symbol)]; }
    uint32_t portIndex(const char* symbol) {
        LilvNode* s = lilv_new_string(world_.get(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(world_.plugin(), s);
        lilv_node_free(s);
        // An unknown symbol gives 0, so control() then refers to the slot of port 0.
        return port ? lilv_port_get_index(world_.plugin(), port) : 0;
    }

    // Runs one block: in[c] feeds audio input c, the outputs land in out[c] (both of `frames` samples).
    void run(const float* const* in, float* const* out, uint32_t frames) {
        // audio_ is in port order, so this relies on the two inputs being declared before the two
        // outputs: 0 and 1 are fed, 2 and 3 are read back. As the plug-in works on these buffers
        // only, in and out may be the same memory.
        for (size_t c = 0; c < 2; ++c) std::memcpy(audio_[c].data(), in[c], frames * sizeof(float));
        lilv_instance_run(instance_, frames);
        for (size_t c = 0; c < 2; ++c) std::memcpy(out[c], audio_[2 + c].data(), frames * sizeof(float));
    }

    // The state as a host saves it: the ports' values and the plug-in's own state.
    LilvState* saveState() {
        // lilv calls portValue for the control values and the plug-in's own save for the rest. The
        // caller owns the returned state and releases it with lilv_state_free.
        return lilv_state_new_from_instance(world_.plugin(), instance_, urids_.map(), nullptr, nullptr, nullptr,
                                            nullptr, &portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                            features_.data());
    }
    // Port values from the state arrive through setPortValue in values_, so control() shows them
    // at once and the plug-in reads them in its next block.
    void restoreState(const LilvState* state) {
        lilv_state_restore(state, instance_, &setPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                           features_.data());
    }

private:
    static const void* portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
        auto* self = static_cast<Instance*>(user);
        *size = sizeof(float);
        *type = self->urids_.id(LV2_ATOM__Float);
        return &self->values_[self->portIndex(symbol)];
    }
    static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
        auto* self = static_cast<Instance*>(user);
        // Size alone would not do: an atom Int also has four bytes, and its bits would be taken
        // for a float. A value of another type is skipped and the port keeps what it had.
        if (size == sizeof(float) && type == self->urids_.id(LV2_ATOM__Float))
            std::memcpy(&self->values_[self->portIndex(symbol)], value, sizeof(float));
    }

    World& world_;
    UridMap& urids_;
    int32_t blockLength_;
    std::vector<float> values_;
    std::vector<std::vector<float>> audio_;
    // Two options and the terminator. features_ points at the feature members and these at
    // options_, so the object must stay where it was built.
    LV2_Options_Option options_[3]{};
    LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{};
    std::vector<const LV2_Feature*> features_;
    LilvInstance* instance_ = nullptr;
};

}  // namespace lv2test
