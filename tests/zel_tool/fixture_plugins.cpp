// Libraries that look like plug-ins but are broken, for the tool's error paths. One source, three
// builds, chosen by FIXTURE_KIND.
#include <cstdint>

#include "zel/vst2.h"

#if FIXTURE_KIND == 1
// No entry point at all.
extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 7; }
#elif FIXTURE_KIND == 2
// An entry point that hands back a record with the wrong magic.
static zel::vst2::AEffect gRecord{};
extern "C" __attribute__((visibility("default"))) zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback) {
    gRecord.magic = zel::vst2::fourCC('N', 'o', 'p', 'e');
    return &gRecord;
}
#else
// An entry point that refuses to create an instance.
extern "C" __attribute__((visibility("default"))) zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback) {
    return nullptr;
}
#endif
