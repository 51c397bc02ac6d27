// A minimal VST 2 host for tests: loads a plug-in library by path, creates instances through its
// VSTPluginMain with a host callback of the test's choosing, and drives them only through the record.
//
//   zeltest::Library lib(ORVANE_PATH);
//   auto fx = zeltest::Instance::create(lib);            // a host that answers the version query
//   fx->dispatch(zel::vst2::effMainsChanged, 0, 1);
//   fx->close();                                          // or let the destructor close it
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <zel/vst2.h>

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

namespace zeltest {

using zel::vst2::AEffect;

// The host side of the callback, per instance. `effect` is null during the version query that
// VSTPluginMain makes before the record exists.
using HostFunction =
    std::function<intptr_t(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)>;

constexpr intptr_t kHostVersion = 2400;

// Answers the version query and nothing else, as the simplest real host would.
inline HostFunction standardHost() {
    return [](AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) -> intptr_t {
        return opcode == zel::vst2::audioMasterVersion ? kHostVersion : 0;
    };
}

// One loaded plug-in library; unloaded on destruction.
class Library {
public:
    using EntryProc = AEffect* (*)(zel::vst2::HostCallback);

    explicit Library(const std::string& path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(nativePath(path).c_str());
        if (!handle_) {
            error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
            return;
        }
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* message = dlerror();
            error_ = message ? message : "dlopen failed";
            return;
        }
#endif
        entry_ = reinterpret_cast<EntryProc>(symbol("VSTPluginMain"));
        if (!entry_) error_ = "no VSTPluginMain in " + path;
    }

    ~Library() {
        if (!handle_) return;
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool ok() const { return entry_ != nullptr; }
    const std::string& error() const { return error_; }
    EntryProc entry() const { return entry_; }

    void* symbol(const char* name) const {
        if (!handle_) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        return dlsym(handle_, name);
#endif
    }

private:
#if defined(_WIN32)
    // Build paths are Unix paths; under wine the Unix root is drive Z:.
    static std::string nativePath(const std::string& path) {
        if (!path.empty() && path[0] == '/') return "Z:" + path;
        return path;
    }
#endif

    void* handle_ = nullptr;
    EntryProc entry_ = nullptr;
    std::string error_;
};

// One plug-in instance. The record's `user` field, which belongs to the host, leads the shared static
// callback back to the instance's own HostFunction.
class Instance {
public:
    // Null when the library refused (VSTPluginMain returned null). An empty `host` passes a null callback.
    static std::unique_ptr<Instance> create(const Library& library, HostFunction host = standardHost()) {
        if (!library.ok()) return nullptr;
        std::unique_ptr<Instance> instance(new Instance(std::move(host)));
        creating() = instance.get();
        AEffect* effect = library.entry()(instance->host_ ? &Instance::callback : nullptr);
        creating() = nullptr;
        if (!effect) return nullptr;
        instance->effect_ = effect;
        effect->user = instance.get();
        return instance;
    }

    ~Instance() { close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* record() const { return effect_; }
    bool isOpen() const { return effect_ != nullptr; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }
    void processReplacing(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

    // Sample rate, block size and processing on, in the order hosts send them.
    void start(float sampleRate = 48000.0f, int32_t blockSize = 512) {
        dispatch(zel::vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch(zel::vst2::effSetBlockSize, 0, blockSize);
        dispatch(zel::vst2::effMainsChanged, 0, 1);
    }

    // effClose; the record is gone afterwards.
    void close() {
        if (!effect_) return;
        AEffect* effect = effect_;
        effect_ = nullptr;
        effect->dispatcher(effect, zel::vst2::effClose, 0, 0, nullptr, 0.0f);
    }

private:
    explicit Instance(HostFunction host) : host_(std::move(host)) {}

    static Instance*& creating() {
        static thread_local Instance* instance = nullptr;
        return instance;
    }

    static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        Instance* self = effect && effect->user ? static_cast<Instance*>(effect->user) : creating();
        if (!self || !self->host_) return 0;
        return self->host_(effect, opcode, index, value, ptr, opt);
    }

    HostFunction host_;
    AEffect* effect_ = nullptr;
};

}  // namespace zeltest
