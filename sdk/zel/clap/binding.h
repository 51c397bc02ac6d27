// The CLAP host binding: one plug-in instance as a CLAP host drives it, translated into the same parameter
// store, processing wrapper and state chunk the VST 2 and LV2 bindings use, and the C functions of the plug-in
// record and its extensions (audio-ports, params, state, latency). The factory and the exported entry are in
// entry.h. Every function a host calls is noexcept and checks the pointers and ids it is given.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../plugin.h"
#include "../text.h"
#include "../typed_values.h"
#include "abi.h"
#include "param_ids.h"
#include "transport.h"

namespace zel::clap {

// A state a host hands back larger than this is refused rather than read: no chunk of a plug-in comes near.
constexpr size_t kMaxStateBytes = size_t{16} << 20;
// Bytes asked of a host's input stream per read.
constexpr size_t kStateReadBytes = 4096;

// ---- Parameter ids ----------------------------------------------------------------------------------------------

// Every parameter's id, and the index of an id: a table sorted by id, searched without allocating.
class ParamIds {
public:
    explicit ParamIds(const std::vector<Param>& params) {
        byIndex_.reserve(params.size());
        for (const Param& param : params) byIndex_.push_back(paramIdOf(param.id));
        sorted_.reserve(params.size());
        for (size_t i = 0; i < byIndex_.size(); ++i) sorted_.push_back({byIndex_[i], static_cast<int>(i)});
        std::sort(sorted_.begin(), sorted_.end());
    }

    clap_id idAt(int index) const { return byIndex_[static_cast<size_t>(index)]; }

    // The parameter of an id, or -1.
    int indexOf(clap_id id) const {
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<clap_id, int>{id, -1});
        return at != sorted_.end() && at->first == id ? at->second : -1;
    }

    // The first two parameters whose ids are the same number, or {-1, -1}.
    std::pair<int, int> collision() const {
        for (size_t k = 1; k < sorted_.size(); ++k)
            if (sorted_[k - 1].first == sorted_[k].first) return {sorted_[k - 1].second, sorted_[k].second};
        return {-1, -1};
    }

private:
    std::vector<clap_id> byIndex_;
    std::vector<std::pair<clap_id, int>> sorted_;
};

// ---- Parameter values as CLAP hosts exchange them: plain, in doubles ------------------------------------------

// Switches, choices and whole numbers are stepped: CLAP hosts send them as whole numbers and take the fraction
// of any other value off.
inline bool isStepped(const Param& param) { return param.kind != Param::Float; }

struct HostRange {
    double min = 0.0;
    double max = 1.0;
};

inline HostRange hostRangeOf(const Param& param) {
    switch (param.kind) {
    case Param::Bool: return {0.0, 1.0};
    case Param::Choice: return {0.0, param.choices.size() < 2 ? 0.0 : static_cast<double>(param.choices.size() - 1)};
    case Param::Int: {
        // The whole numbers inside the range, as the mapping gives them.
        const double lowest = std::ceil(double(param.min)), highest = std::floor(double(param.max));
        if (lowest <= highest) return {lowest, highest};
        return {std::round(double(param.min)), std::round(double(param.min))};
    }
    case Param::Float:
    default: return {std::fmin(param.min, param.max), std::fmax(param.min, param.max)};
    }
}

// The plain value a host's number stands for: inside the range, whole where the parameter is stepped. False
// for a NaN or an infinity, which change nothing.
inline bool plainOfHostValue(const Param& param, double value, float& plainValue) {
    if (!std::isfinite(value)) return false;
    const HostRange range = hostRangeOf(param);
    if (isStepped(param)) value = std::trunc(value);
    plainValue = static_cast<float>(std::clamp(value, range.min, range.max));
    return true;
}

// What a parameter holds before anything is set: its default through the store's own mapping, so that a
// host reads back exactly this value after creating the instance.
inline double initialPlain(const Param& param) { return param.toPlain(param.toNormalised(param.defaultValue)); }

// One parameter change carried by an event, copied out of the host's memory (events need not be aligned).
struct ParamChange {
    clap_id id = CLAP_INVALID_ID;
    double value = 0.0;
};

inline bool readHeader(const clap_event_header* event, clap_event_header& header) {
    if (!event) return false;
    std::memcpy(&header, event, sizeof header);
    return true;
}

// A parameter value event of the core space, whole; everything else (modulation, gestures, notes, MIDI,
// transport, other spaces) is skipped.
inline bool paramChangeOf(const clap_event_header* event, ParamChange& change) {
    clap_event_header header;
    if (!readHeader(event, header) || header.space_id != CLAP_CORE_EVENT_SPACE_ID ||
        header.type != CLAP_EVENT_PARAM_VALUE || header.size < sizeof(clap_event_param_value))
        return false;
    clap_event_param_value value;
    std::memcpy(&value, event, sizeof value);
    change = {value.param_id, value.value};
    return true;
}

// A host's event list, read through its functions; a list without them holds nothing.
class InputEvents {
public:
    explicit InputEvents(const clap_input_events* list) : list_(list && list->size && list->get ? list : nullptr) {}
    uint32_t size() const { return list_ ? list_->size(list_) : 0; }
    const clap_event_header* get(uint32_t index) const { return list_->get(list_, index); }

private:
    const clap_input_events* list_;
};

// ---- One instance --------------------------------------------------------------------------------------------

class Instance {
public:
    // The plug-in record the host sees; desc outlives the instance (it belongs to the factory).
    Instance(std::unique_ptr<Plugin> plugin, const clap_plugin_descriptor* desc, const clap_host* host);

    const clap_plugin* record() const { return &record_; }
    static Instance* of(const clap_plugin* record) {
        return record ? static_cast<Instance*>(record->plugin_data) : nullptr;
    }
    Plugin& plugin() { return *plugin_; }

    // Null, with a log line, for a parameter list that breaks a rule or whose ids collide.
    static Instance* create(std::unique_ptr<Plugin> plugin, const clap_plugin_descriptor* desc, const clap_host* host);

    // ---- Life cycle ----
    void init() { hostParams_ = hostExtension<clap_host_params>(CLAP_EXT_PARAMS); }

    bool activate(double rate, uint32_t maxFrames) {
        if (active_.load(std::memory_order_relaxed) || !(rate > 0.0) || !std::isfinite(rate) || maxFrames == 0 ||
            maxFrames > static_cast<uint32_t>(INT32_MAX))
            return false;
        plugin_->sampleRate = rate;
        plugin_->maxBlockSize = static_cast<int32_t>(maxFrames);
        plugin_->prepared = false;
        plugin_->internalResume();  // prepares (allocating here, not on the audio thread) and resets
        active_.store(true, std::memory_order_release);
        return true;
    }
    void deactivate() { active_.store(false, std::memory_order_release); }
    // Processing needs nothing beyond activation: the processing wrapper flushes subnormals block by block.
    bool startProcessing() const { return active_.load(std::memory_order_acquire); }
    // The signal path starts again from silence at the next block; the parameters stay.
    void reset() { plugin_->resetPending.store(true, std::memory_order_release); }

    clap_process_status process(const clap_process& block);

    // ---- audio-ports ----
    uint32_t portCount(bool isInput) const { return channelsOf(isInput) > 0 ? 1 : 0; }
    bool portInfo(uint32_t index, bool isInput, clap_audio_port_info& info) const;

    // ---- params ----
    uint32_t paramCount() const { return static_cast<uint32_t>(plugin_->numParams()); }
    bool paramInfo(uint32_t index, clap_param_info& info) const;
    bool paramValue(clap_id id, double& value) const;
    bool valueToText(clap_id id, double value, char* buffer, uint32_t capacity);
    bool textToValue(clap_id id, const char* text, double& value);
    void flush(const clap_input_events* events) {
        const InputEvents list(events);
        for (uint32_t i = 0, n = list.size(); i < n; ++i) apply(list.get(i));
    }

    // ---- state ----
    bool saveState(const clap_ostream& stream);
    bool loadState(const clap_istream& stream);

    // ---- latency ----
    uint32_t latency() const { return plugin_->initialDelay > 0 ? static_cast<uint32_t>(plugin_->initialDelay) : 0; }

private:
    template <class Extension>
    const Extension* hostExtension(const char* id) const {
        if (!host_ || !host_->get_extension) return nullptr;
        return static_cast<const Extension*>(host_->get_extension(host_, id));
    }

    int channelsOf(bool isInput) const { return isInput ? plugin_->numInputs : plugin_->numOutputs; }

    // Applies one event to the store if it is a parameter value of ours; any other event changes nothing.
    void apply(const clap_event_header* event) {
        ParamChange change;
        if (!paramChangeOf(event, change)) return;
        const int index = ids_.indexOf(change.id);
        float plainValue = 0.0f;
        if (index < 0 || !plainOfHostValue(plugin_->params[static_cast<size_t>(index)], change.value, plainValue))
            return;
        plugin_->set(index, plainValue);
    }

    bool takeBuffers(const clap_process& block);
    void runPiece(uint32_t offset, uint32_t frames, const BlockTransport& transport);

    std::unique_ptr<Plugin> plugin_;
    const clap_host* host_;
    const clap_host_params* hostParams_ = nullptr;
    clap_plugin record_{};
    ParamIds ids_;
    // The host's channels of the current block, and the same moved to the start of a piece.
    std::vector<float*> inputs_, outputs_, pieceInputs_, pieceOutputs_;
    std::atomic<bool> active_{false};  // set on the main thread, read on the audio thread
};

// ---- Processing: the block cut at its parameter events ----------------------------------------------------------

// The host's channels for this block; false when the output is missing or has fewer channels than the plug-in
// writes. A missing input is silence.
inline bool Instance::takeBuffers(const clap_process& block) {
    std::fill(inputs_.begin(), inputs_.end(), nullptr);
    const clap_audio_buffer* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
    if (in && in->data32) {
        const size_t channels = std::min<size_t>(in->channel_count, inputs_.size());
        for (size_t c = 0; c < channels; ++c) inputs_[c] = in->data32[c];
    }
    if (outputs_.empty()) return true;
    clap_audio_buffer* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;
    if (!out || !out->data32 || out->channel_count < outputs_.size()) return false;
    for (size_t c = 0; c < outputs_.size(); ++c) {
        outputs_[c] = out->data32[c];
        if (!outputs_[c]) return false;
    }
    out->constant_mask = 0;  // every channel is written sample by sample
    return true;
}

// A piece's context describes the piece's own first frame: its transport is the host's, moved on by the
// frames before it.
inline void Instance::runPiece(uint32_t offset, uint32_t frames, const BlockTransport& transport) {
    for (size_t c = 0; c < inputs_.size(); ++c) pieceInputs_[c] = inputs_[c] ? inputs_[c] + offset : nullptr;
    for (size_t c = 0; c < outputs_.size(); ++c) pieceOutputs_[c] = outputs_[c] + offset;
    plugin_->internalProcess(
        pieceInputs_.data(), pieceOutputs_.data(), static_cast<int>(frames),
        [&transport, offset](Plugin&, ProcessContext& context) { transport.fill(context, offset); });
}

// Each event takes effect at its frame: the frames before it are processed first, as a block of their own.
// A block whose events all lie at its first frame is processed whole, as a VST 2 host's block is. Events out
// of order take effect where the block has got to; events at or past the end, after it. A transport event
// replaces the block's transport from its frame on.
inline clap_process_status Instance::process(const clap_process& block) {
    const InputEvents events(block.in_events);
    const uint32_t count = events.size();
    const uint32_t frames = block.frames_count;
    const bool playable =
        active_.load(std::memory_order_acquire) && frames <= static_cast<uint32_t>(INT32_MAX) && takeBuffers(block);
    BlockTransport transport(block.transport);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header* event = events.get(i);
        clap_event_header header;
        if (!readHeader(event, header)) continue;
        const uint32_t at = std::min(header.time, frames);
        if (playable && at > done) {
            runPiece(done, at - done, transport);
            done = at;
        }
        apply(event);
        clap_event_transport moved;
        if (transportOf(event, moved)) transport.take(moved, done);
    }
    if (!playable) return CLAP_PROCESS_ERROR;
    if (done < frames) runPiece(done, frames - done, transport);
    return CLAP_PROCESS_CONTINUE;
}

// ---- audio-ports ---------------------------------------------------------------------------------------------

inline bool Instance::portInfo(uint32_t index, bool isInput, clap_audio_port_info& info) const {
    const int channels = channelsOf(isInput);
    if (index != 0 || channels <= 0) return false;
    std::memset(&info, 0, sizeof info);
    info.id = 0;  // one port each way: inputs and outputs may share an id
    boundedCopy(info.name, isInput ? "Input" : "Output", CLAP_NAME_SIZE - 1);
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = static_cast<uint32_t>(channels);
    info.port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
    // The processing wrapper reads every input before it writes an output, so both may share memory.
    info.in_place_pair = channelsOf(!isInput) == channels ? 0 : CLAP_INVALID_ID;
    return true;
}

// ---- params --------------------------------------------------------------------------------------------------

inline bool Instance::paramInfo(uint32_t index, clap_param_info& info) const {
    if (index >= paramCount()) return false;
    const Param& param = plugin_->params[index];
    std::memset(&info, 0, sizeof info);
    info.id = ids_.idAt(static_cast<int>(index));
    info.flags = (param.automatable ? CLAP_PARAM_IS_AUTOMATABLE : 0) | (isStepped(param) ? CLAP_PARAM_IS_STEPPED : 0) |
                 (param.kind == Param::Choice ? CLAP_PARAM_IS_ENUM : 0);
    info.cookie = nullptr;
    boundedCopy(info.name, param.name.c_str(), CLAP_NAME_SIZE - 1);
    const HostRange range = hostRangeOf(param);
    info.min_value = range.min;
    info.max_value = range.max;
    info.default_value = initialPlain(param);
    return true;
}

inline bool Instance::paramValue(clap_id id, double& value) const {
    const int index = ids_.indexOf(id);
    if (index < 0) return false;
    value = plugin_->plain(index);
    return true;
}

// The value's display text followed by the parameter's unit ("+6.0 dB", "1.00 kHz", "Bell"), as VST 2
// hosts show the display and the label side by side.
inline bool Instance::valueToText(clap_id id, double value, char* buffer, uint32_t capacity) {
    const int index = ids_.indexOf(id);
    float plainValue = 0.0f;
    if (index < 0 || !buffer || capacity == 0 ||
        !plainOfHostValue(plugin_->params[static_cast<size_t>(index)], value, plainValue))
        return false;
    std::string text = zel::detail::candidateText(*plugin_, index, plainValue);
    const std::string& unit = plugin_->params[static_cast<size_t>(index)].unit;
    if (!unit.empty()) text += " " + unit;
    boundedCopy(buffer, text.c_str(), capacity - 1);
    return true;
}

inline bool Instance::textToValue(clap_id id, const char* text, double& value) {
    const int index = ids_.indexOf(id);
    float typed = 0.0f, plainValue = 0.0f;
    if (index < 0 || !zel::detail::parseTypedValue(*plugin_, index, text, typed) ||
        !plainOfHostValue(plugin_->params[static_cast<size_t>(index)], typed, plainValue))
        return false;
    value = plainValue;
    return true;
}

// ---- state ---------------------------------------------------------------------------------------------------

// The chunk the VST 2 and LV2 bindings exchange, written in as many pieces as the stream takes.
inline bool Instance::saveState(const clap_ostream& stream) {
    if (!stream.write) return false;
    const std::vector<uint8_t>& chunk = plugin_->internalSaveState();
    size_t written = 0;
    while (written < chunk.size()) {
        const uint64_t left = chunk.size() - written;
        const int64_t n = stream.write(&stream, chunk.data() + written, left);
        if (n <= 0 || static_cast<uint64_t>(n) > left) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Reads the stream to its end, then loads it as a whole; a refused chunk changes nothing. The host learns of
// the new values from its params extension.
inline bool Instance::loadState(const clap_istream& stream) {
    if (!stream.read) return false;
    std::vector<uint8_t> bytes;
    for (;;) {
        const size_t at = bytes.size();
        if (at > kMaxStateBytes) return false;
        bytes.resize(at + kStateReadBytes);
        const int64_t n = stream.read(&stream, bytes.data() + at, kStateReadBytes);
        if (n < 0 || static_cast<uint64_t>(n) > kStateReadBytes) return false;
        bytes.resize(at + static_cast<size_t>(n));
        if (n == 0) break;
    }
    if (!plugin_->internalLoadState(bytes.data(), bytes.size())) return false;
    if (hostParams_ && hostParams_->rescan) hostParams_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

// ---- Creation ------------------------------------------------------------------------------------------------

namespace detail {

// The C functions of the record and its extensions, defined below the instance.
inline bool init(const clap_plugin* record) noexcept;
inline void destroy(const clap_plugin* record) noexcept;
inline bool activate(const clap_plugin* record, double rate, uint32_t minFrames, uint32_t maxFrames) noexcept;
inline void deactivate(const clap_plugin* record) noexcept;
inline bool startProcessing(const clap_plugin* record) noexcept;
inline void stopProcessing(const clap_plugin* record) noexcept;
inline void reset(const clap_plugin* record) noexcept;
inline clap_process_status process(const clap_plugin* record, const clap_process* block) noexcept;
inline const void* extension(const clap_plugin* record, const char* id) noexcept;
inline void onMainThread(const clap_plugin* record) noexcept;

}  // namespace detail

inline Instance::Instance(std::unique_ptr<Plugin> plugin, const clap_plugin_descriptor* desc, const clap_host* host)
    : plugin_(std::move(plugin)), host_(host), ids_(plugin_->params),
      inputs_(static_cast<size_t>(std::max(plugin_->numInputs, 0)), nullptr),
      outputs_(static_cast<size_t>(std::max(plugin_->numOutputs, 0)), nullptr), pieceInputs_(inputs_),
      pieceOutputs_(outputs_) {
    record_.desc = desc;
    record_.plugin_data = this;
    record_.init = &detail::init;
    record_.destroy = &detail::destroy;
    record_.activate = &detail::activate;
    record_.deactivate = &detail::deactivate;
    record_.start_processing = &detail::startProcessing;
    record_.stop_processing = &detail::stopProcessing;
    record_.reset = &detail::reset;
    record_.process = &detail::process;
    record_.get_extension = &detail::extension;
    record_.on_main_thread = &detail::onMainThread;
}

inline Instance* Instance::create(std::unique_ptr<Plugin> plugin, const clap_plugin_descriptor* desc,
                                  const clap_host* host) {
    if (!plugin || !zel::detail::keepsParamRules(*plugin)) return nullptr;
    auto instance = std::make_unique<Instance>(std::move(plugin), desc, host);
    const auto [first, second] = instance->ids_.collision();
    if (first >= 0) {
        const std::vector<Param>& params = instance->plugin_->params;
        zel::log("%s: refused to start: the CLAP ids of parameters %d (\"%s\") and %d (\"%s\") are the same",
                 instance->plugin_->name ? instance->plugin_->name : "", first,
                 params[static_cast<size_t>(first)].id.c_str(), second, params[static_cast<size_t>(second)].id.c_str());
        return nullptr;
    }
    return instance.release();
}

// ---- The C functions ----------------------------------------------------------------------------------------

namespace detail {

// Runs an instance's operation for the host: a missing instance or an exception (only allocation can fail)
// gives the fallback answer.
template <class Answer, class Operation>
Answer guarded(const clap_plugin* record, Answer fallback, Operation operation) noexcept {
    Instance* instance = Instance::of(record);
    if (!instance) return fallback;
    try {
        return operation(*instance);
    } catch (...) {
        return fallback;
    }
}

template <class Operation>
void guarded(const clap_plugin* record, Operation operation) noexcept {
    guarded(record, 0, [&](Instance& instance) { return operation(instance), 0; });
}

inline bool init(const clap_plugin* record) noexcept {
    return guarded(record, false, [](Instance& instance) { return instance.init(), true; });
}

inline void destroy(const clap_plugin* record) noexcept { delete Instance::of(record); }

inline bool activate(const clap_plugin* record, double rate, uint32_t, uint32_t maxFrames) noexcept {
    return guarded(record, false, [&](Instance& instance) { return instance.activate(rate, maxFrames); });
}

inline void deactivate(const clap_plugin* record) noexcept {
    guarded(record, [](Instance& instance) { instance.deactivate(); });
}

inline bool startProcessing(const clap_plugin* record) noexcept {
    return guarded(record, false, [](Instance& instance) { return instance.startProcessing(); });
}

inline void stopProcessing(const clap_plugin*) noexcept {}

inline void reset(const clap_plugin* record) noexcept {
    guarded(record, [](Instance& instance) { instance.reset(); });
}

inline clap_process_status process(const clap_plugin* record, const clap_process* block) noexcept {
    if (!block) return CLAP_PROCESS_ERROR;
    return guarded(record, CLAP_PROCESS_ERROR, [&](Instance& instance) { return instance.process(*block); });
}

inline void onMainThread(const clap_plugin*) noexcept {}

// audio-ports
inline uint32_t portCount(const clap_plugin* record, bool isInput) noexcept {
    return guarded(record, 0u, [&](Instance& instance) { return instance.portCount(isInput); });
}
inline bool portInfo(const clap_plugin* record, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept {
    if (!info) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.portInfo(index, isInput, *info); });
}

// params
inline uint32_t paramCount(const clap_plugin* record) noexcept {
    return guarded(record, 0u, [](Instance& instance) { return instance.paramCount(); });
}
inline bool paramInfo(const clap_plugin* record, uint32_t index, clap_param_info* info) noexcept {
    if (!info) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.paramInfo(index, *info); });
}
inline bool paramValue(const clap_plugin* record, clap_id id, double* value) noexcept {
    if (!value) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.paramValue(id, *value); });
}
inline bool valueToText(const clap_plugin* record, clap_id id, double value, char* buffer, uint32_t capacity) noexcept {
    return guarded(record, false,
                   [&](Instance& instance) { return instance.valueToText(id, value, buffer, capacity); });
}
inline bool textToValue(const clap_plugin* record, clap_id id, const char* text, double* value) noexcept {
    if (!text || !value) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.textToValue(id, text, *value); });
}
inline void flush(const clap_plugin* record, const clap_input_events* in, const clap_output_events*) noexcept {
    guarded(record, [&](Instance& instance) { instance.flush(in); });
}

// state
inline bool saveState(const clap_plugin* record, const clap_ostream* stream) noexcept {
    if (!stream) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.saveState(*stream); });
}
inline bool loadState(const clap_plugin* record, const clap_istream* stream) noexcept {
    if (!stream) return false;
    return guarded(record, false, [&](Instance& instance) { return instance.loadState(*stream); });
}

// latency
inline uint32_t latency(const clap_plugin* record) noexcept {
    return guarded(record, 0u, [](Instance& instance) { return instance.latency(); });
}

inline constexpr clap_plugin_audio_ports kAudioPorts = {&portCount, &portInfo};
inline constexpr clap_plugin_params kParams = {&paramCount,  &paramInfo,   &paramValue,
                                               &valueToText, &textToValue, &flush};
inline constexpr clap_plugin_state kState = {&saveState, &loadState};
inline constexpr clap_plugin_latency kLatency = {&latency};

inline const void* extension(const clap_plugin* record, const char* id) noexcept {
    if (!Instance::of(record) || !id) return nullptr;
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (is(CLAP_EXT_PARAMS)) return &kParams;
    if (is(CLAP_EXT_STATE)) return &kState;
    if (is(CLAP_EXT_LATENCY)) return &kLatency;
    return nullptr;
}

}  // namespace detail

}  // namespace zel::clap
