// One plug-in library loaded by path (dlopen, or LoadLibrary on Windows) and its entry point: a VST 2
// library's VSTPluginMain, or a CLAP library's clap_entry, whose first plug-in Instance::create puts behind
// a VST 2 record (harness/clap_effect.h).
#pragma once

#include <string>

#include <zel/vst2/abi.h>

namespace zel::clap {
struct clap_plugin_entry;
}

namespace zel::harness {

// What a library exports, and what the SDK's in-process createEffect<T> is: makes one instance.
using EntryPoint = vst2::AEffect* (*)(vst2::HostCallback);

class Library {
public:
    // Never throws: a library that does not load, or has no entry point, says why in error().
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& path() const { return path_; }
    bool loaded() const { return handle_ != nullptr; }
    bool ok() const { return entry_ != nullptr || clapEntry_ != nullptr; }
    // The loader's message when the library did not load, else why it has no entry point.
    const std::string& error() const { return error_; }
    // The VST 2 entry point; null for a CLAP library, which has clapEntry() instead.
    EntryPoint entry() const { return entry_; }
    const clap::clap_plugin_entry* clapEntry() const { return clapEntry_; }
    void* symbol(const char* name) const;

    // Leaves the library mapped for the rest of the process: an instance that could not be closed may
    // still run its code.
    void keepLoaded() { handle_ = nullptr; }

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
    const clap::clap_plugin_entry* clapEntry_ = nullptr;
    std::string error_;
};

}  // namespace zel::harness
