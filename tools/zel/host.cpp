// zel's host: finds and loads a plug-in through the harness, answers its requests to the host and wraps
// each request the tool makes, so that a misbehaving plug-in costs one line on the error stream.
#include "host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "lower_case.h"
#include "plugin_path.h"
#include "utf8.h"
#include "harness/clap_effect.h"
#include "zel/clap/param_ids.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

// Travels as the index of an effVendorSpecific request, with one of the commands below as its
// value; sdkTool puts the two together.
constexpr int32_t kSdkToolCode = vst2::fourCC('Z', 'E', 'l', 's');
constexpr int kDescribe = 1;
constexpr int kSetPlainValues = 2;
constexpr int kGetPlainValues = 3;

// Host opcodes the tool answers, beyond the four the SDK's own binding uses.
constexpr int32_t audioMasterCurrentId = 2;
constexpr int32_t audioMasterIdle = 3;
constexpr int32_t audioMasterGetSampleRate = 16;
constexpr int32_t audioMasterGetBlockSize = 17;
constexpr int32_t audioMasterGetCurrentProcessLevel = 23;
constexpr int32_t audioMasterGetAutomationState = 24;
constexpr int32_t audioMasterGetVendorString = 32;
constexpr int32_t audioMasterGetProductString = 33;
constexpr int32_t audioMasterGetVendorVersion = 34;
constexpr int32_t audioMasterCanDo = 37;
constexpr int32_t audioMasterGetLanguage = 38;

constexpr int32_t effStartProcess = 71;
constexpr int32_t effStopProcess = 72;

// Runs one call into the plug-in; whatever it throws becomes one line for the user.
template <class Call>
auto guarded(const char* what, long long number, Call&& call) -> decltype(call()) {
    // A length_error keeps its own text, so its handler must stay ahead of the general one, which
    // replaces the text by what the tool was doing. A negative number is left out of the message;
    // with 3 it ends in "setting parameter 3".
    try {
        return call();
    } catch (const std::length_error& e) {
        throw Error(e.what());
    } catch (...) {
        std::string message = std::string("plug-in threw an exception ") + what;
        if (number >= 0) message += " " + std::to_string(number);
        throw Error(message);
    }
}

// The process may have crashed while holding the heap or a stream lock, so the handler allocates
// nothing and uses write() on descriptor 2 instead of stdio.
extern "C" void onFatalSignal(int sig) {
    const char* what = sig == SIGSEGV  ? "segmentation fault"
                       : sig == SIGBUS ? "bus error"
                       : sig == SIGILL ? "illegal instruction"
                       : sig == SIGFPE ? "arithmetic exception"
                                       : "abort";
    static const char kStart[] = "zel: error: the process crashed (";
    static const char kEnd[] = "), most likely inside the plug-in\n";
    [[maybe_unused]] ssize_t n = ::write(2, kStart, sizeof kStart - 1);
    n = ::write(2, what, std::strlen(what));
    n = ::write(2, kEnd, sizeof kEnd - 1);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so whoever started it still sees a crash and not a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void reportCrashesInWords() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers report such crashes through handlers of their own, which ours would replace.
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) std::signal(sig, onFatalSignal);
}

std::string fourCCText(int32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFF);
        // Only printable ASCII passes; one other byte makes the whole result empty, which callers
        // take as a cue to show the number. Bytes from 0x80 up fail whether char is signed or not.
        if (c < 0x20 || c > 0x7E) return {};
        s += c;
    }
    return s;
}

Host::Host(const std::string& path) : path_(path) {
    if (!isFile(path_)) throw Error("cannot load plug-in '" + path + "': no such file");
    library_ = std::make_unique<harness::Library>(path_);
    if (!library_->loaded()) throw Error("cannot load plug-in '" + path_ + "': " + library_->error());
    if (!library_->ok())
        throw Error("'" + path_ + "' is not a VST 2 or CLAP plug-in: it exports no VSTPluginMain or clap_entry");
    // The callback holds this, so the Host must stay at its address while the instance lives. The
    // plug-in may call it during creation, before effect_ is set, so answerHost has to cope with a
    // null effect_.
    instance_ = harness::Instance::create(
        *library_, [this](vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
            return opcode == vst2::audioMasterVersion ? vst2::kVstVersion : answerHost(opcode, index, value, ptr, opt);
        });
    if (!instance_) throw Error("plug-in '" + path_ + "' refused to create an instance (VSTPluginMain returned null)");
    vst2::AEffect* effect = instance_->record();
    if (effect->magic != vst2::kEffectMagic || !effect->dispatcher) {
        // A record of unknown shape: calling anything in it could crash, so leave it alone.
        instance_->abandon();
        if (effect->magic == vst2::kEffectMagic)
            throw Error("plug-in '" + path_ + "' returned a record without a dispatcher");
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(effect->magic));
        throw Error("plug-in '" + path_ + "' returned a record with the wrong magic 0x" + hex + " (expected 'VstP')");
    }
    effect_ = effect;
    // A negative count becomes 0 and a huge one 1048576, which bounds the lists sized by it. The
    // index checks below use this number, not the one in the record.
    numParams_ = std::clamp(effect_->numParams, 0, 1 << 20);
    numInputs_ = instance_->numInputs();
    numOutputs_ = instance_->numOutputs();
    try {
        // effect_ must be set before this, since dispatch answers 0 without calling the plug-in
        // while it is null.
        dispatch(vst2::effOpen);
    } catch (...) {
        // The instance may still run code of the library, so the library stays mapped.
        instance_->abandon();
        library_->keepLoaded();
        effect_ = nullptr;
        // The Host destructor does not run when the constructor throws, but the members already
        // built are destroyed, so the instance and library had to be dealt with before this.
        throw;
    }
}

// stop() calls into the plug-in and can throw Error; letting that out of a destructor would end
// the program.
Host::~Host() {
    try {
        stop();
    } catch (...) {}
    // Cleared before the instance closes, so a plug-in that asks for its id while closing gets 0
    // instead of a read from a record that is going away.
    effect_ = nullptr;
    instance_.reset();  // closes the record before the library goes
}

intptr_t Host::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!effect_) return 0;
    return guarded("on request", opcode, [&] { return instance_->dispatch(opcode, index, value, ptr, opt); });
}

std::string Host::textRequest(int32_t opcode, int32_t index, size_t limit) {
    if (!effect_) return {};
    // Plug-ins of other makers answer in Latin-1 as often as in UTF-8.
    return validUtf8(guarded("on request", opcode, [&] { return instance_->text(opcode, index, limit); }));
}

std::string Host::effectName() { return textRequest(vst2::effGetEffectName, 0, 64); }
std::string Host::vendor() { return textRequest(vst2::effGetVendorString, 0, 128); }
std::string Host::product() { return textRequest(vst2::effGetProductString, 0, 128); }
intptr_t Host::vendorVersion() { return dispatch(vst2::effGetVendorVersion); }
intptr_t Host::vstVersion() { return dispatch(vst2::effGetVstVersion); }
intptr_t Host::category() { return dispatch(vst2::effGetPlugCategory); }
intptr_t Host::tailSize() { return dispatch(vst2::effGetTailSize); }

std::string Host::displayName() {
    std::string n = effectName();
    if (n.empty()) n = product();
    if (n.empty()) {
        // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
        // path. "/a/gain.so" becomes "gain", while a file called just ".so" keeps its name.
        n = path_.substr(path_.find_last_of('/') + 1);
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) n.resize(n.size() - 3);
    }
    return n;
}

int Host::canDo(const char* what) {
    // The request takes a writable pointer, so the plug-in gets a copy and not the caller's
    // constant text.
    std::string text = what;
    const intptr_t r = dispatch(vst2::effCanDo, 0, 0, text.data());
    // Reduced to the sign before narrowing, so that a large answer cannot change its meaning when
    // cut to int.
    return r > 0 ? 1 : (r < 0 ? -1 : 0);
}

std::string Host::paramName(int index) {
    if (index < 0 || index >= numParams_) return {};
    return textRequest(vst2::effGetParamName, index, 128);
}
std::string Host::paramLabel(int index) {
    if (index < 0 || index >= numParams_) return {};
    return textRequest(vst2::effGetParamLabel, index, 128);
}
std::string Host::paramDisplay(int index) {
    if (index < 0 || index >= numParams_) return {};
    return textRequest(vst2::effGetParamDisplay, index, 128);
}

float Host::getParameter(int index) {
    if (index < 0 || index >= numParams_ || !effect_->getParameter) return 0.0f;
    return guarded("reading parameter", index, [&] { return instance_->getParameter(index); });
}

void Host::setParameter(int index, float normalised) {
    if (index < 0 || index >= numParams_ || !effect_->setParameter) return;
    // Values outside 0 to 1 are pulled to the nearer end, so 1.2 arrives as 1.
    guarded("setting parameter", index, [&] { instance_->setParameter(index, std::clamp(normalised, 0.0f, 1.0f)); });
}

bool Host::stringToParameter(int index, const std::string& text) {
    if (index < 0 || index >= numParams_) return false;
    std::string copy = text;
    return dispatch(vst2::effString2Parameter, index, 0, copy.data()) != 0;
}

int Host::program() { return static_cast<int>(dispatch(vst2::effGetProgram)); }
// The program number goes in the value argument, unlike a parameter number, which goes in the
// index.
void Host::setProgram(int index) { dispatch(vst2::effSetProgram, 0, index); }

std::string Host::programName(int index) {
    std::string name;
    // The answer tells whether the plug-in knows this request, so an empty name with a nonzero
    // answer counts as a real, unnamed program.
    const intptr_t answer = guarded("on request", vst2::effGetProgramNameIndexed, [&] {
        return instance_->textAnswer(vst2::effGetProgramNameIndexed, index, 128, name);
    });
    if (answer != 0) return validUtf8(name);
    // Older plug-ins only name the current program.
    if (index != program()) return {};
    return textRequest(vst2::effGetProgramName, 0, 128);
}

std::vector<uint8_t> Host::getChunk(bool preset) {
    return guarded("on request", vst2::effGetChunk, [&] { return instance_->saveChunk(preset); });
}

bool Host::setChunk(const std::vector<uint8_t>& chunk, bool preset) {
    // The plug-in may keep or modify what it gets: it gets a copy.
    return guarded("on request", vst2::effSetChunk, [&] { return instance_->loadChunk(chunk, preset); }) != 0;
}

intptr_t Host::sdkTool(int command, void* data) {
    return dispatch(vst2::effVendorSpecific, kSdkToolCode, command, data);
}

void Host::loadDescriptor() {
    if (descriptorLoaded_) return;
    // Set before the attempt, so a plug-in that fails to answer, or answers with unusable text, is
    // asked only once.
    descriptorLoaded_ = true;
    const char* text = nullptr;
    const intptr_t length = sdkTool(kDescribe, &text);
    // Nothing is read without both a positive length and a pointer, and lengths above 2^28 bytes
    // (256 MiB) are refused.
    if (length <= 0 || !text || length > (intptr_t(1) << 28)) return;
    // The text is copied up to its first zero or the told length, whichever comes first. It stays
    // available through describeText() even when parsing fails and hasSdkTools() says false.
    describeText_.assign(text, ::strnlen(text, static_cast<size_t>(length)));
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::parse(describeText_);
        if (!j.is_object() || !j.contains("params") || !j["params"].is_array()) return;
        // Filled aside and moved into ids_ only at the end, so an exception halfway leaves ids_
        // empty. Parameters that the description does not name keep an empty id, and entries with
        // an index outside the record's count are dropped.
        std::vector<std::string> ids(static_cast<size_t>(numParams_));
        for (const auto& p : j["params"]) {
            if (!p.is_object() || !p.contains("index") || !p["index"].is_number_integer()) continue;
            const auto i = p["index"].get<long long>();
            if (i >= 0 && i < numParams_ && p.contains("id") && p["id"].is_string())
                ids[static_cast<size_t>(i)] = p["id"].get<std::string>();
        }
        ids_ = std::move(ids);
        descriptor_ = std::move(j);
    } catch (const nlohmann::ordered_json::exception&) {
        descriptor_.reset();
    }
}

bool Host::hasSdkTools() {
    loadDescriptor();
    return descriptor_.has_value();
}

const std::string& Host::describeText() {
    loadDescriptor();
    return describeText_;
}

const nlohmann::ordered_json* Host::descriptor() {
    loadDescriptor();
    return descriptor_ ? &*descriptor_ : nullptr;
}

std::string Host::paramId(int index) {
    loadDescriptor();
    if (index < 0 || static_cast<size_t>(index) >= ids_.size()) return {};
    return ids_[static_cast<size_t>(index)];
}

std::optional<std::vector<float>> Host::plainValues() {
    if (!hasSdkTools() || numParams_ == 0) return std::nullopt;
    // Room beyond the count, in case the plug-in's idea of its parameter count differs from the record's.
    std::vector<float> values(static_cast<size_t>(numParams_) + 256, 0.0f);
    // Any count other than the record's means the values cannot be matched to indices, so none are
    // returned.
    if (sdkTool(kGetPlainValues, values.data()) != numParams_) return std::nullopt;
    values.resize(static_cast<size_t>(numParams_));
    return values;
}

bool Host::setPlainValues(const std::vector<float>& values) {
    if (!hasSdkTools() || values.size() != static_cast<size_t>(numParams_)) return false;
    // The record is a 32-bit count followed by the floats in the machine's own byte order: 3
    // values take 4 + 12 = 16 bytes.
    std::vector<uint8_t> record(sizeof(int32_t) + values.size() * sizeof(float));
    const int32_t count = numParams_;
    std::memcpy(record.data(), &count, sizeof count);
    // An empty vector may have a null data(), which memcpy must not be given even for 0 bytes.
    if (!values.empty()) std::memcpy(record.data() + sizeof count, values.data(), values.size() * sizeof(float));
    return sdkTool(kSetPlainValues, record.data()) == count;
}

// Tries the most exact meaning first: string id, CLAP id, exact name, name without regard to case,
// and last a plain index. The first match in index order wins among duplicates, and a parameter
// named "3" is found before the one at index 3.
int Host::findParam(const std::string& key) {
    if (key.empty()) return -1;
    for (int i = 0; i < numParams_; ++i)
        if (paramId(i) == key) return i;
    // A CLAP edition of an SDK plug-in tells no string ids, but its CLAP ids are their hashes.
    for (int i = 0; i < numParams_; ++i)
        if (clap::clap_id id = 0; harness::clapParamIdOf(effect_, i, id) && id == clap::paramIdOf(key)) return i;
    // Each name costs a call into the plug-in, so they are fetched once for the two passes that
    // compare them.
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(numParams_));
    for (int i = 0; i < numParams_; ++i) names.push_back(paramName(i));
    for (int i = 0; i < numParams_; ++i)
        if (names[static_cast<size_t>(i)] == key) return i;
    const std::string wanted = lower(key);
    for (int i = 0; i < numParams_; ++i)
        if (lower(names[static_cast<size_t>(i)]) == wanted) return i;
    // At most 8 digits pass, so atoi stays within int. A sign or a space fails the test, so the
    // index cannot be negative.
    if (std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) && key.size() < 9) {
        const int index = std::atoi(key.c_str());
        if (index < numParams_) return index;
    }
    return -1;
}

void Host::start(double sampleRate, int blockSize) {
    // The rate and block size must change while processing is off, so a running plug-in is stopped
    // first and switched on again only after both are told.
    stop();
    // Stored before the requests, because the plug-in may ask the host for them while it handles
    // one. Clearing timeInfo_ puts the song position back to 0.
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    timeInfo_ = {};
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    // Asks for 32-bit samples, which is what process() hands over.
    dispatch(vst2::effSetProcessPrecision, 0, 0);
    dispatch(vst2::effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running_ = true;
}

void Host::stop() {
    if (!running_) return;
    // Cleared before the requests, so if one of them throws, a later stop(), such as the
    // destructor's, does not send them again. They go out in the reverse order of start().
    running_ = false;
    dispatch(effStopProcess);
    dispatch(vst2::effMainsChanged, 0, 0);
}

void Host::process(float** inputs, float** outputs, int frames) {
    // Returning here leaves the output buffers as they were, so the caller cannot count on them
    // being cleared.
    if (!running_ || frames <= 0 || !effect_->processReplacing) return;
    guarded("while processing audio", -1, [&] { instance_->processReplacing(inputs, outputs, frames); });
    // Advanced after the call, so a plug-in that asks for the time during a block gets the
    // position of its first sample.
    timeInfo_.samplePos += frames;
}

intptr_t Host::answerHost(int32_t opcode, int32_t /*index*/, intptr_t /*value*/, void* ptr, float /*opt*/) {
    switch (opcode) {
    case vst2::audioMasterGetTime:
        timeInfo_.sampleRate = sampleRate_;
        timeInfo_.tempo = 120.0;
        // 120 beats a minute are 2 quarter notes a second. Sample 132300 at 44100 Hz is 3 seconds,
        // so ppqPos is 6; the bar of four that holds it starts at 4 * 1 = 4, the cast cutting 1.5
        // to 1.
        timeInfo_.ppqPos = timeInfo_.samplePos / sampleRate_ * 2.0;
        timeInfo_.barStartPos = 4.0 * static_cast<double>(static_cast<long long>(timeInfo_.ppqPos / 4.0));
        timeInfo_.timeSigNumerator = 4;
        timeInfo_.timeSigDenominator = 4;
        timeInfo_.flags = vst2::kVstTransportPlaying | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                          vst2::kVstBarsValid | vst2::kVstTimeSigValid;
        // Points at a member that the next such request overwrites, so it is good only while the
        // Host exists.
        return reinterpret_cast<intptr_t>(&timeInfo_);
    case audioMasterCurrentId: return effect_ ? effect_->uniqueID : 0;
    case audioMasterIdle: return 0;
    case audioMasterGetSampleRate: return static_cast<intptr_t>(sampleRate_);
    case audioMasterGetBlockSize: return blockSize_;
    case audioMasterGetCurrentProcessLevel: return 4;  // offline: the tool is not bound to real time
    case audioMasterGetAutomationState: return 1;      // automation off
    case audioMasterGetVendorString: boundedCopy(static_cast<char*>(ptr), "zel", 63); return ptr ? 1 : 0;
    case audioMasterGetProductString: boundedCopy(static_cast<char*>(ptr), "zel host", 63); return ptr ? 1 : 0;
    case audioMasterGetVendorVersion: return 1000;
    case audioMasterCanDo: {
        if (!ptr) return 0;
        const char* what = static_cast<const char*>(ptr);
        // The comparison reads at most 64 characters of the plug-in's text, so a string without an
        // end does not run on. Only these four abilities get a yes.
        for (const char* yes : {"sendVstTimeInfo", "sendVstEvents", "sendVstMidiEvent", "receiveVstEvents"})
            if (::strncmp(what, yes, 64) == 0) return 1;
        return 0;
    }
    case audioMasterGetLanguage: return 1;
    default: return 0;
    }
}

}  // namespace zel::tool
