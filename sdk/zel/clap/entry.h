// The CLAP library's entry and its plug-in factory: one descriptor and one kind of instance per SDK plug-in
// class. A plug-in's library names its classes once:
//
//   ZEL_CLAP_PLUGINS(zel::clap::pluginClass<MyPlugin>("com.example.my-plugin", "audio-effect", "stereo"))
//
// which defines `clap_entry`, the one symbol the library exports. Descriptors take the name, vendor and
// version from an instance of the class, so that they say what the VST 2 and LV2 editions say.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "abi.h"
#include "binding.h"

#if defined(_WIN32)
#define ZEL_CLAP_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEL_CLAP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Defines the library's entry for the plug-in classes listed (each a zel::clap::pluginClass). Use it in
// exactly one translation unit.
#define ZEL_CLAP_PLUGINS(...)                                                                                          \
    namespace {                                                                                                        \
    std::span<const zel::clap::PluginClass> zelClapClasses() {                                                         \
        static constexpr zel::clap::PluginClass kClasses[] = {__VA_ARGS__};                                            \
        return kClasses;                                                                                               \
    }                                                                                                                  \
    }                                                                                                                  \
    ZEL_CLAP_EXPORT const zel::clap::clap_plugin_entry clap_entry = zel::clap::Entry<&zelClapClasses>::entry;

namespace zel::clap {

constexpr size_t kMaxFeatures = 15;

// One plug-in class of the factory: its CLAP id (reverse domain, never changed), its feature strings and how to
// make one.
struct PluginClass {
    const char* id;
    const char* features[kMaxFeatures + 1];  // ended by a null pointer
    Plugin* (*make)();
};

template <class PluginType>
Plugin* makePlugin() {
    return new PluginType();
}

template <class PluginType, class... Features>
constexpr PluginClass pluginClass(const char* id, Features... features) {
    static_assert(sizeof...(Features) <= kMaxFeatures, "too many feature strings");
    return {id, {features...}, &makePlugin<PluginType>};
}

// "1.0.0" for the version 1000: thousands, hundreds, then the last two digits, as VST 2 versions count.
inline std::string versionText(int32_t version) {
    if (version < 0) version = 0;
    return std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) + "." +
           std::to_string(version % 100);
}

// One descriptor and the texts it points at.
struct Descriptor {
    std::string name, vendor, version;
    clap_plugin_descriptor record{};
};

// The descriptor of a class, from a fresh instance of it; null when the instance cannot be made (out of memory)
// or has no name.
inline std::unique_ptr<Descriptor> describe(const PluginClass& pluginClass) {
    const std::unique_ptr<Plugin> plugin(pluginClass.make());
    if (!plugin || !plugin->name || !*plugin->name || !pluginClass.id || !*pluginClass.id) return nullptr;
    auto descriptor = std::make_unique<Descriptor>();
    descriptor->name = plugin->name;
    descriptor->vendor = plugin->vendor ? plugin->vendor : "";
    descriptor->version = versionText(plugin->version);
    clap_plugin_descriptor& record = descriptor->record;
    record.clap_version = CLAP_VERSION;
    record.id = pluginClass.id;
    record.name = descriptor->name.c_str();
    record.vendor = descriptor->vendor.c_str();
    record.url = "";
    record.manual_url = "";
    record.support_url = "";
    record.version = descriptor->version.c_str();
    record.description = "";
    record.features = pluginClass.features;
    return descriptor;
}

// The factory and the entry of one list of classes. The descriptors are made on first use (thread-safe, as any
// function's static) and live as long as the library.
template <std::span<const PluginClass> (*Classes)()>
struct Entry {
    static const std::vector<std::unique_ptr<Descriptor>>& descriptors() {
        static const std::vector<std::unique_ptr<Descriptor>> all = [] {
            std::vector<std::unique_ptr<Descriptor>> made;
            for (const PluginClass& pluginClass : Classes()) made.push_back(describe(pluginClass));
            return made;
        }();
        return all;
    }

    // Nothing to set up beyond the descriptors, so a second init, or one after deinit, is as good as the first.
    static bool init(const char*) noexcept {
        try {
            for (const auto& descriptor : descriptors())
                if (!descriptor) return false;
            return true;
        } catch (...) {
            return false;
        }
    }
    static void deinit() noexcept {}

    static uint32_t count(const clap_plugin_factory*) noexcept { return static_cast<uint32_t>(Classes().size()); }

    static const clap_plugin_descriptor* descriptor(const clap_plugin_factory*, uint32_t index) noexcept {
        try {
            const auto& all = descriptors();
            return index < all.size() && all[index] ? &all[index]->record : nullptr;
        } catch (...) {
            return nullptr;
        }
    }

    // An instance of the class with exactly this id, for a host of a stable CLAP version.
    static const clap_plugin* create(const clap_plugin_factory*, const clap_host* host, const char* id) noexcept {
        if (!host || !clapVersionIsCompatible(host->clap_version) || !id) return nullptr;
        try {
            const std::span<const PluginClass> classes = Classes();
            for (uint32_t i = 0; i < classes.size(); ++i) {
                if (std::strcmp(classes[i].id, id) != 0) continue;
                const clap_plugin_descriptor* desc = descriptor(nullptr, i);
                if (!desc) return nullptr;
                Instance* instance = Instance::create(std::unique_ptr<Plugin>(classes[i].make()), desc, host);
                return instance ? instance->record() : nullptr;
            }
        } catch (...) {
            // Only allocation can fail here; whatever was made has been released.
        }
        return nullptr;
    }

    static const void* factory(const char* id) noexcept {
        return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
    }

    static constexpr clap_plugin_factory kFactory = {&count, &descriptor, &create};
    static constexpr clap_plugin_entry entry = {CLAP_VERSION, &init, &deinit, &factory};
};

}  // namespace zel::clap
