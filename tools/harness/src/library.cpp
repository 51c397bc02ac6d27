// Loading a plug-in library with the platform's loader and finding its VST 2 or CLAP entry.
#include "harness/library.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zel::harness {

namespace {

#if defined(_WIN32)
// Build paths are Unix paths; under wine the Unix root is drive Z:.
std::string nativePath(const std::string& path) {
    // "/tmp/a.dll" becomes "Z:/tmp/a.dll"; a path without a leading slash passes unchanged.
    if (!path.empty() && path[0] == '/') return "Z:" + path;
    return path;
}

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE handle = LoadLibraryA(nativePath(path).c_str());
    if (!handle) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(handle);
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
void* openLibrary(const std::string& path, std::string& error) {
    ::dlerror();
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL
    // keeps one plug-in's symbols from resolving those of the next.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = ::dlerror();
        error = message ? message : "dlopen failed";
    }
    return handle;
}

void closeLibrary(void* handle) { ::dlclose(handle); }

void* findSymbol(void* handle, const char* name) { return ::dlsym(handle, name); }
#endif

}  // namespace

// Failure does not throw: it leaves both entries null and the reason in error_.
Library::Library(const std::string& path) : path_(path) {
    handle_ = openLibrary(path, error_);
    if (!handle_) return;
    void* entry = symbol("VSTPluginMain");
    if (!entry) entry = symbol("main");  // the name of the oldest plug-ins
    entry_ = reinterpret_cast<EntryPoint>(entry);
    // Looked up only without a VST 2 entry, so a library offering both is used as VST 2.
    // Instance::create relies on this when it tests clapEntry() first.
    if (!entry_) clapEntry_ = static_cast<const clap::clap_plugin_entry*>(symbol("clap_entry"));
    if (!entry_ && !clapEntry_) error_ = "no VSTPluginMain or clap_entry in " + path;
}

// Unloading takes the plug-in's code with it, so instances made from this library must be
// destroyed before it: their close() still calls the dispatcher.
Library::~Library() {
    if (handle_) closeLibrary(handle_);
}

// Null both for a missing name and for a library that failed to load.
void* Library::symbol(const char* name) const { return handle_ ? findSymbol(handle_, name) : nullptr; }

}  // namespace zel::harness
