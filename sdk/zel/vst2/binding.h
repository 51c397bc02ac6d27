// The VST 2 host binding: the exported entry point, the effect record and the four C-callable functions
// the host drives an instance through. Every function here is a host entry: nothing may throw out of it.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "../param_rules.h"
#include "../plugin.h"
#include "../text.h"
#include "../typed_values.h"
#include "abi.h"

// ---- Platform differences of the entry point, kept in this one place -----------------------------------
#if defined(_WIN32)
#define ZEL_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(__APPLE__)
// macOS hosts look for a second, older entry name; it only forwards.
#define ZEL_PLATFORM_ENTRIES                                                                                           \
    ZEL_EXPORT zel::vst2::AEffect* main_macho(zel::vst2::HostCallback hostCallback) {                                  \
        return VSTPluginMain(hostCallback);                                                                            \
    }
#else
#define ZEL_PLATFORM_ENTRIES
#endif

// Defines the library's entry points for one plug-in class. Use it in exactly one translation unit.
#define ZEL_VST2_PLUGIN(PluginClass)                                                                                   \
    ZEL_EXPORT zel::vst2::AEffect* VSTPluginMain(zel::vst2::HostCallback hostCallback) {                               \
        return zel::detail::createEffect<PluginClass>(hostCallback);                                                   \
    }                                                                                                                  \
    ZEL_PLATFORM_ENTRIES

namespace zel {

namespace detail {

// The host's transport record into the context, field by field as its flags allow.
inline void fillTransport(ProcessContext& context, const vst2::VstTimeInfo& info) {
    const int32_t flags = info.flags;
    context.hasTimeInfo = true;
    context.isPlaying = (flags & vst2::kVstTransportPlaying) != 0;
    context.isLooping = (flags & vst2::kVstTransportCycleActive) != 0;
    context.isRecording = (flags & vst2::kVstTransportRecording) != 0;
    context.ppqValid = (flags & vst2::kVstPpqPosValid) != 0;
    context.tempoValid = (flags & vst2::kVstTempoValid) != 0;
    if (context.tempoValid) context.tempo = info.tempo;
    if (context.ppqValid) context.ppqPosition = info.ppqPos;
    if (flags & vst2::kVstBarsValid) context.barStartPpq = info.barStartPos;
    if (flags & vst2::kVstCyclePosValid) {
        context.loopStartPpq = info.cycleStartPos;
        context.loopEndPpq = info.cycleEndPos;
    }
    context.samplePosition = info.samplePos;
    if (flags & vst2::kVstTimeSigValid) {
        context.timeSigNumerator = info.timeSigNumerator;
        context.timeSigDenominator = info.timeSigDenominator;
    }
}

}  // namespace detail

// The VST 2 binding's privileged access to a plug-in: the internal operations and the stores that only the
// format glue touches (a friend of zel::Plugin). The rest of this file goes through public members.
struct Vst2Binding {
    static void attach(Plugin& plugin, vst2::AEffect* effect, vst2::HostCallback hostCallback) {
        plugin.effect = effect;
        plugin.hostCallback = hostCallback;
    }
    // A new sample rate or block size prepares the plug-in again at the next resume or block.
    static void setSampleRate(Plugin& plugin, float rate) {
        plugin.sampleRate = static_cast<double>(rate);
        plugin.prepared = false;
    }
    static void setBlockSize(Plugin& plugin, intptr_t size) {
        plugin.maxBlockSize = static_cast<int32_t>(size);
        plugin.prepared = false;
    }
    static void mainsChanged(Plugin& plugin, intptr_t on) {
        if (on != 0) plugin.internalResume();
    }
    static void addMidi(Plugin& plugin, const vst2::VstEvents* events) { plugin.internalAddMidi(events); }
    static intptr_t getChunk(Plugin& plugin, void* ptr) {
        if (!ptr) return 0;
        std::vector<uint8_t>& chunk = plugin.internalSaveState();
        *static_cast<void**>(ptr) = chunk.data();
        return static_cast<intptr_t>(chunk.size());
    }
    static intptr_t setChunk(Plugin& plugin, intptr_t size, void* ptr) {
        // A negative size would turn into an enormous unsigned one.
        if (size < 0) return 0;
        return plugin.internalLoadState(static_cast<const uint8_t*>(ptr), static_cast<size_t>(size)) ? 1 : 0;
    }
    static intptr_t vendorSpecific(Plugin& plugin, int32_t code, int value, void* ptr) {
        if (code == kMpeVendorCode) return plugin.internalMpeExtension(value, ptr);
        if (code == kSdkToolVendorCode) return plugin.internalSdkTool(value, ptr);
        return 0;
    }
    static void process(Plugin& plugin, float** inputs, float** outputs, int32_t frames) {
        plugin.internalProcess(inputs, outputs, frames, queryTransport);
    }
    // Asked anew for every block: the host's record is only valid right after the request.
    static void queryTransport(Plugin& plugin, ProcessContext& context) {
        vst2::VstTimeInfo info;
        if (plugin.hostTimeInfo(info)) detail::fillTransport(context, info);
    }
};

}  // namespace zel

namespace zel::detail {

using vst2::AEffect;

// Text limits of the host's buffers, without the terminating NUL.
constexpr size_t kProgramNameChars = 24;
constexpr size_t kParamTextChars = 31;
constexpr size_t kEffectNameChars = 32;
constexpr size_t kVendorTextChars = 64;
constexpr size_t kPropertiesLabelChars = 63;
constexpr size_t kPropertiesShortLabelChars = 7;

constexpr const char* kDefaultProgramName = "Default";

inline Plugin* pluginOf(AEffect* effect) { return effect ? static_cast<Plugin*>(effect->object) : nullptr; }

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
inline int32_t truncToInt32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Whether a pointer-sized request argument is an int; a wider one must not wrap onto a valid number.
inline bool fitsInt(intptr_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// ---- Record ----------------------------------------------------------------------------------------------

inline intptr_t dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
inline void setParameter(AEffect* effect, int32_t index, float value);
inline float getParameter(AEffect* effect, int32_t index);
inline void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);

inline void fillEffect(AEffect& e, Plugin& plugin) {
    e.magic = vst2::kEffectMagic;
    e.dispatcher = &dispatcher;
    e.setParameter = &setParameter;
    e.getParameter = &getParameter;
    // A plug-in without programs still shows the host one, named "Default".
    e.numPrograms = plugin.programs.empty() ? 1 : static_cast<int32_t>(plugin.programs.size());
    e.numParams = plugin.numParams();
    e.numInputs = plugin.numInputs;
    e.numOutputs = plugin.numOutputs;
    e.flags =
        vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks | (plugin.isInstrument ? vst2::effFlagsIsSynth : 0);
    e.initialDelay = plugin.initialDelay;
    e.ioRatio = 1.0f;
    e.object = &plugin;
    e.uniqueID = plugin.uniqueId;
    e.version = plugin.version;
    e.processReplacing = &processReplacing;
}

// The body of VSTPluginMain. Null when the host refuses the version query, the parameter list breaks a
// rule, or memory runs out.
template <class PluginClass>
AEffect* createEffect(vst2::HostCallback hostCallback) noexcept {
    try {
        if (hostCallback && hostCallback(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        std::unique_ptr<Plugin> plugin(new PluginClass());
        if (!keepsParamRules(*plugin)) return nullptr;
        auto* effect = static_cast<AEffect*>(std::calloc(1, sizeof(AEffect)));
        if (!effect) return nullptr;
        Plugin* owned = plugin.release();  // from here on the record owns it; effClose deletes it
        fillEffect(*effect, *owned);
        Vst2Binding::attach(*owned, effect, hostCallback);
        return effect;
    } catch (...) {
        // Only allocation can fail here; whatever was built has been released.
        return nullptr;
    }
}

// ---- Dispatcher requests -----------------------------------------------------------------------------------

inline void closeEffect(AEffect* effect, Plugin* plugin) {
    delete plugin;
    std::free(effect);
}

inline void copyProgramName(const Plugin& plugin, char* text) {
    if (plugin.programs.empty()) return boundedCopy(text, kDefaultProgramName, kProgramNameChars);
    const int current = plugin.currentProgram;
    if (current >= 0 && current < static_cast<int>(plugin.programs.size()))
        return boundedCopy(text, plugin.programs[static_cast<size_t>(current)].name.c_str(), kProgramNameChars);
    boundedCopy(text, "", kProgramNameChars);
}

inline intptr_t programNameIndexed(const Plugin& plugin, int32_t index, char* text) {
    if (index < 0) return 0;
    if (plugin.programs.empty()) {
        if (index != 0) return 0;
        boundedCopy(text, kDefaultProgramName, kProgramNameChars);
        return 1;
    }
    if (index >= static_cast<int32_t>(plugin.programs.size())) return 0;
    boundedCopy(text, plugin.programs[static_cast<size_t>(index)].name.c_str(), kProgramNameChars);
    return 1;
}

inline intptr_t stringToParameter(Plugin& plugin, int32_t index, const char* text) {
    float plainValue = 0.0f;
    if (!parseTypedValue(plugin, index, text, plainValue)) return 0;
    plugin.set(index, plainValue);
    return 1;
}

// "In 1", "Out2": the word, the separator and the channel number, as "%s%s%d" would print them.
inline std::array<char, 32> pinLabel(const char* word, const char* separator, int number) {
    std::array<char, 32> label{};
    size_t n = 0;
    for (const char* p = word; *p; ++p) label[n++] = *p;
    for (const char* p = separator; *p; ++p) label[n++] = *p;
    std::to_chars(label.data() + n, label.data() + label.size() - 1, number);
    return label;
}

inline intptr_t pinProperties(const Plugin& plugin, bool input, int32_t index, void* ptr) {
    const int32_t count = input ? plugin.numInputs : plugin.numOutputs;
    if (index < 0 || !ptr || index >= count) return 0;
    auto* pin = static_cast<vst2::VstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof(vst2::VstPinProperties));
    const char* word = input ? "In" : "Out";
    boundedCopy(pin->label, pinLabel(word, " ", index + 1).data(), sizeof pin->label - 1);
    boundedCopy(pin->shortLabel, pinLabel(word, "", index + 1).data(), sizeof pin->shortLabel - 1);
    pin->flags = vst2::kVstPinIsActive;
    // Channels pair up into stereo pins from the first one on.
    if (index % 2 == 0 && index + 1 < count) pin->flags |= vst2::kVstPinIsStereo;
    return 1;
}

// The share of the normalised range one whole step of an Int or Choice parameter takes, or 0 when the
// parameter has a single value.
inline double normalisedWholeStep(const Param& param) {
    const double span = param.kind == Param::Choice ? static_cast<double>(param.choices.size()) - 1.0
                                                    : static_cast<double>(param.max) - static_cast<double>(param.min);
    return span > 0.0 ? 1.0 / span : 0.0;
}

// Whole-number parameters. The value a host exchanges through setParameter stays normalised, so the steps
// are given in it (kVstParameterUsesFloatStep). The whole-number range is filled in for hosts that show
// it but not flagged valid: a host that takes a flagged integer range for the range of setParameter itself
// (Ardour 7 does) would send 0, 1, 2 ... and reach only the first and the last value.
inline void describeWholeSteps(const Param& param, vst2::VstParameterProperties& props) {
    props.flags |= vst2::kVstParameterUsesIntStep;
    props.minInteger = truncToInt32(param.min);
    props.maxInteger = truncToInt32(param.max);
    props.stepInteger = 1;
    props.largeStepInteger = 1;
    const double step = normalisedWholeStep(param);
    if (step == 0.0) return;
    props.flags |= vst2::kVstParameterUsesFloatStep;
    props.stepFloat = props.smallStepFloat = props.largeStepFloat = static_cast<float>(step);
}

inline intptr_t parameterProperties(const Plugin& plugin, int32_t index, void* ptr) {
    if (!plugin.isValidParam(index) || !ptr) return 0;
    const Param& param = plugin.params[static_cast<size_t>(index)];
    auto* props = static_cast<vst2::VstParameterProperties*>(ptr);
    std::memset(props, 0, sizeof(vst2::VstParameterProperties));
    boundedCopy(props->label, param.name.c_str(), kPropertiesLabelChars);
    boundedCopy(props->shortLabel, param.name.c_str(), kPropertiesShortLabelChars);
    switch (param.kind) {
    case Param::Int:
    case Param::Choice: describeWholeSteps(param, *props); break;
    case Param::Bool: props->flags |= vst2::kVstParameterIsSwitch; break;
    case Param::Float:
    default: break;
    }
    return 1;
}

inline intptr_t canDo(const Plugin& plugin, const char* text) {
    if (!text) return 0;
    auto is = [text](const char* capability) { return std::strcmp(text, capability) == 0; };
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) return plugin.isInstrument || plugin.receivesMidi ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstMidiEvent")) return plugin.sendsMidi ? 1 : -1;
    if (is("receiveVstTimeInfo")) return 1;
    if (is("MPE") || is("zelMPESettings")) return plugin.mpeEnabledParam != -1 ? 1 : 0;
    if (is("bypass") || is("offline")) return -1;
    return 0;
}

inline intptr_t vendorSpecific(Plugin& plugin, int32_t code, intptr_t value, void* ptr) {
    if (!fitsInt(value)) return 0;
    return Vst2Binding::vendorSpecific(plugin, code, static_cast<int>(value), ptr);
}

// The parameter texts a host asks for by index; an invalid index or a null buffer leaves nothing written.
inline void copyParamLabel(const Plugin& plugin, int32_t index, char* text) {
    if (plugin.isValidParam(index) && text)
        boundedCopy(text, plugin.params[static_cast<size_t>(index)].unit.c_str(), kParamTextChars);
}

inline void copyParamName(const Plugin& plugin, int32_t index, char* text) {
    if (plugin.isValidParam(index) && text)
        boundedCopy(text, plugin.params[static_cast<size_t>(index)].name.c_str(), kParamTextChars);
}

inline void copyParamDisplay(Plugin& plugin, int32_t index, char* text) {
    if (!plugin.isValidParam(index)) return;
    const std::string display = plugin.displayText(index);
    if (text) boundedCopy(text, display.c_str(), kParamTextChars);
}

inline intptr_t canBeAutomated(const Plugin& plugin, int32_t index) {
    return plugin.isValidParam(index) && plugin.params[static_cast<size_t>(index)].automatable ? 1 : 0;
}

// The name and vendor requests: copied when the host gave a buffer, answered 1 either way.
inline intptr_t answerText(char* text, const char* value, size_t limit) {
    if (text) boundedCopy(text, value, limit);
    return 1;
}

inline intptr_t midiChannels(bool used) { return used ? 16 : 0; }

// The requests that only describe the plug-in: pins, category, names, versions, capabilities.
inline intptr_t describe(Plugin& plugin, int32_t opcode, int32_t index, intptr_t value, void* ptr) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case vst2::effGetInputProperties: return pinProperties(plugin, true, index, ptr);
    case vst2::effGetOutputProperties: return pinProperties(plugin, false, index, ptr);
    case vst2::effGetPlugCategory: return plugin.isInstrument ? vst2::kPlugCategSynth : vst2::kPlugCategEffect;
    case vst2::effGetEffectName: return answerText(text, plugin.name, kEffectNameChars);
    case vst2::effGetVendorString: return answerText(text, plugin.vendor, kVendorTextChars);
    case vst2::effGetProductString: return answerText(text, plugin.name, kVendorTextChars);
    case vst2::effGetVendorVersion: return plugin.version;
    case vst2::effVendorSpecific: return vendorSpecific(plugin, index, value, ptr);
    case vst2::effCanDo: return canDo(plugin, text);
    case vst2::effGetTailSize: return plugin.tailSize;
    case vst2::effGetParameterProperties: return parameterProperties(plugin, index, ptr);
    case vst2::effGetVstVersion: return vst2::kVstVersion;
    case vst2::effSetProcessPrecision: return value == 0 ? 1 : 0;
    case vst2::effGetNumMidiInputChannels: return midiChannels(plugin.isInstrument || plugin.receivesMidi);
    case vst2::effGetNumMidiOutputChannels: return midiChannels(plugin.sendsMidi);
    default: return 0;  // program name editing, editor, offline and speaker requests are not supported
    }
}

// The requests that change or read the plug-in's programs, parameters and processing.
inline intptr_t dispatch(AEffect* effect, Plugin& plugin, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                         float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case vst2::effClose: closeEffect(effect, &plugin); return 0;
    case vst2::effSetProgram:
        if (fitsInt(value)) plugin.setProgram(static_cast<int>(value));
        return 0;
    case vst2::effGetProgram: return plugin.currentProgram;
    case vst2::effGetProgramName:
        if (text) copyProgramName(plugin, text);
        return 0;
    case vst2::effGetParamLabel: copyParamLabel(plugin, index, text); return 0;
    case vst2::effGetParamDisplay: copyParamDisplay(plugin, index, text); return 0;
    case vst2::effGetParamName: copyParamName(plugin, index, text); return 0;
    case vst2::effSetSampleRate: Vst2Binding::setSampleRate(plugin, opt); return 0;
    case vst2::effSetBlockSize: Vst2Binding::setBlockSize(plugin, value); return 0;
    case vst2::effMainsChanged: Vst2Binding::mainsChanged(plugin, value); return 0;
    case vst2::effGetChunk: return Vst2Binding::getChunk(plugin, ptr);
    case vst2::effSetChunk: return Vst2Binding::setChunk(plugin, value, ptr);
    case vst2::effProcessEvents: Vst2Binding::addMidi(plugin, static_cast<const vst2::VstEvents*>(ptr)); return 1;
    case vst2::effCanBeAutomated: return canBeAutomated(plugin, index);
    case vst2::effString2Parameter: return stringToParameter(plugin, index, text);
    case vst2::effGetProgramNameIndexed: return programNameIndexed(plugin, index, text);
    default: return describe(plugin, opcode, index, value, ptr);
    }
}

// ---- The four functions of the record -----------------------------------------------------------------------

inline intptr_t dispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Plugin* plugin = pluginOf(effect);
    if (!plugin || opcode < vst2::effClose || opcode > vst2::kLastOpcode) return 0;
    try {
        return dispatch(effect, *plugin, opcode, index, value, ptr, opt);
    } catch (...) {
        // Out of memory while answering: the request fails, the instance stays as it was.
        return 0;
    }
}

inline void setParameter(AEffect* effect, int32_t index, float value) {
    Plugin* plugin = pluginOf(effect);
    if (!plugin || !plugin->isValidParam(index)) return;
    try {
        plugin->storeNormalised(index, value);
    } catch (...) {
        // The value is stored before the hook runs; a failing hook loses nothing else.
    }
}

inline float getParameter(AEffect* effect, int32_t index) {
    Plugin* plugin = pluginOf(effect);
    if (!plugin || !plugin->isValidParam(index)) return 0.0f;
    return plugin->normalised(index);
}

inline void processReplacing(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames) {
    Plugin* plugin = pluginOf(effect);
    if (!plugin || sampleFrames <= 0) return;
    try {
        Vst2Binding::process(*plugin, inputs, outputs, sampleFrames);
    } catch (...) {
        // The audio path does not allocate; nothing is expected here, but nothing may reach the host either.
    }
}

}  // namespace zel::detail
