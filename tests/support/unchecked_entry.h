// The entry function of a plug-in built without the SDK's parameter-list check, as one built on an older
// SDK would be: the record and binding of VSTPluginMain, for a list the checked entry refuses.
#pragma once

#include <cstdlib>
#include <new>

#include <zel/vst2/binding.h>

namespace zeltest {

template <class PluginClass>
zel::vst2::AEffect* uncheckedEntry(zel::vst2::HostCallback hostCallback) noexcept {
    auto* effect = static_cast<zel::vst2::AEffect*>(std::calloc(1, sizeof(zel::vst2::AEffect)));
    if (!effect) return nullptr;
    auto* plugin = new (std::nothrow) PluginClass();
    if (!plugin) {
        std::free(effect);
        return nullptr;
    }
    zel::detail::fillEffect(*effect, *plugin);
    zel::Vst2Binding::attach(*plugin, effect, hostCallback);
    return effect;
}

}  // namespace zeltest
