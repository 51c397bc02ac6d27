// Libraries that look like plug-ins but are broken, for the tool's error paths. One source, three
// builds, chosen by FIXTURE_KIND.
#include <cstdint>

#include "zel/vst2/abi.h"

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
#elif FIXTURE_KIND == 4
// A well-formed record whose audio call crashes.
static intptr_t dispatch(zel::vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
static void crash(zel::vst2::AEffect*, float**, float** outputs, int32_t) {
    volatile float* nowhere = nullptr;
    *nowhere = outputs[0][0];
}
static zel::vst2::AEffect gRecord{};
extern "C" __attribute__((visibility("default"))) zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback) {
    gRecord.magic = zel::vst2::kEffectMagic;
    gRecord.dispatcher = dispatch;
    gRecord.numInputs = 2;
    gRecord.numOutputs = 2;
    gRecord.flags = zel::vst2::effFlagsCanReplacing;
    gRecord.processReplacing = crash;
    return &gRecord;
}
#else
// An entry point that refuses to create an instance.
extern "C" __attribute__((visibility("default"))) zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback) {
    return nullptr;
}
#endif
