// A small CLAP host on the SDK's own declarations: an entry (from a loaded library or in-process), a host
// record that counts what the plug-in asks of it, event lists, memory streams that move as few bytes per call
// as asked, and one instance driven through its record and extensions as a host drives it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <zel/clap/abi.h>

namespace zeltest::clap {

using namespace zel::clap;

// The host record: answers the params extension (counting rescans) and nothing else.
class Host {
public:
    explicit Host(clap_version version = CLAP_VERSION) {
        record_.clap_version = version;
        record_.host_data = this;
        record_.name = "zel test host";
        record_.vendor = "";
        record_.url = "";
        record_.version = "1.0";
        record_.get_extension = [](const clap_host* host, const char* id) -> const void* {
            return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? &self(host)->params_ : nullptr;
        };
        record_.request_restart = [](const clap_host*) {};
        record_.request_process = [](const clap_host*) {};
        record_.request_callback = [](const clap_host*) {};
        params_.rescan = [](const clap_host* host, clap_param_rescan_flags flags) {
            self(host)->rescans.push_back(flags);
        };
        params_.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
        params_.request_flush = [](const clap_host*) {};
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host* record() const { return &record_; }
    std::vector<clap_param_rescan_flags> rescans;

private:
    static Host* self(const clap_host* host) { return static_cast<Host*>(host->host_data); }
    clap_host record_{};
    clap_host_params params_{};
};

// Events in the order added, each in its own 8-byte aligned storage, behind a clap_input_events.
class EventList {
public:
    EventList() {
        list_.ctx = this;
        list_.size = [](const clap_input_events* list) { return static_cast<uint32_t>(self(list)->events_.size()); };
        list_.get = [](const clap_input_events* list, uint32_t index) -> const clap_event_header* {
            const auto& events = self(list)->events_;
            return index < events.size() ? reinterpret_cast<const clap_event_header*>(events[index].data()) : nullptr;
        };
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void paramValue(uint32_t time, clap_id id, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_param_value e{};
        e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        add(e);
    }
    // The host's transport from `time` on.
    void transport(uint32_t time, clap_event_transport e, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        e.header = {sizeof e, time, space, CLAP_EVENT_TRANSPORT, 0};
        add(e);
    }
    template <class Event>
    void add(const Event& event) {
        std::vector<uint64_t> storage((sizeof event + 7) / 8);
        std::memcpy(storage.data(), &event, sizeof event);
        events_.push_back(std::move(storage));
    }
    const clap_input_events* list() const { return &list_; }
    size_t size() const { return events_.size(); }

private:
    static const EventList* self(const clap_input_events* list) { return static_cast<const EventList*>(list->ctx); }
    std::vector<std::vector<uint64_t>> events_;
    clap_input_events list_{};
};

// A stream into memory that takes at most `step` bytes per call (or fails with -1 when failing).
class OutStream {
public:
    explicit OutStream(size_t step = std::numeric_limits<size_t>::max()) : step_(step) {
        stream_.ctx = this;
        stream_.write = [](const clap_ostream* stream, const void* data, uint64_t size) -> int64_t {
            auto* self = static_cast<OutStream*>(stream->ctx);
            if (self->failing) return -1;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, self->step_));
            const auto* bytes = static_cast<const uint8_t*>(data);
            self->bytes.insert(self->bytes.end(), bytes, bytes + n);
            return static_cast<int64_t>(n);
        };
    }
    const clap_ostream* stream() const { return &stream_; }
    std::vector<uint8_t> bytes;
    bool failing = false;

private:
    size_t step_;
    clap_ostream stream_{};
};

// A stream out of memory that gives at most `step` bytes per call, or -1 once `failAt` bytes are read.
class InStream {
public:
    explicit InStream(std::vector<uint8_t> bytes, size_t step = std::numeric_limits<size_t>::max(),
                      size_t failAt = std::numeric_limits<size_t>::max())
        : bytes_(std::move(bytes)), step_(step), failAt_(failAt) {
        stream_.ctx = this;
        stream_.read = [](const clap_istream* stream, void* data, uint64_t size) -> int64_t {
            auto* self = static_cast<InStream*>(stream->ctx);
            if (self->at_ >= self->failAt_) return -1;
            const size_t n =
                static_cast<size_t>(std::min<uint64_t>({size, self->step_, self->bytes_.size() - self->at_}));
            if (n) std::memcpy(data, self->bytes_.data() + self->at_, n);
            self->at_ += n;
            return static_cast<int64_t>(n);
        };
    }
    const clap_istream* stream() const { return &stream_; }

private:
    std::vector<uint8_t> bytes_;
    size_t step_, failAt_, at_ = 0;
    clap_istream stream_{};
};

// One instance made by a factory, with its extensions, deactivated and destroyed when it goes.
class HostedPlugin {
public:
    HostedPlugin(const clap_plugin_factory* factory, const Host& host, const char* id)
        : plugin_(factory->create_plugin(factory, host.record(), id)) {
        if (!plugin_) return;
        if (!plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
            return;
        }
        params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state>(CLAP_EXT_STATE);
        ports = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        latency = extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    }
    ~HostedPlugin() {
        if (!plugin_) return;
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    explicit operator bool() const { return plugin_ != nullptr; }
    const clap_plugin* plugin() const { return plugin_; }

    template <class Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    bool start(double rate = 48000.0, uint32_t maxFrames = 4096) {
        active_ = plugin_->activate(plugin_, rate, 1, maxFrames);
        processing_ = active_ && plugin_->start_processing(plugin_);
        return processing_;
    }
    void stop() {
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        processing_ = active_ = false;
    }

    // One block: two input and two output channels (the same memory for an in-place block), and the host's
    // transport at its first frame (null: free-running). The output's constant mask is set before the call, so
    // that a plug-in that leaves it stale shows.
    clap_process_status process(float* const* in, float* const* out, uint32_t frames, const EventList* events = nullptr,
                                const clap_event_transport* transport = nullptr) {
        float* inputs[2] = {in[0], in[1]};
        float* outputs[2] = {out[0], out[1]};
        clap_audio_buffer input{inputs, nullptr, 2, 0, 0};
        clap_audio_buffer output{outputs, nullptr, 2, 0, ~uint64_t{0}};
        EventList none;
        clap_process block{};
        block.steady_time = steadyTime_;
        block.frames_count = frames;
        block.transport = transport;
        block.audio_inputs = &input;
        block.audio_outputs = &output;
        block.audio_inputs_count = 1;
        block.audio_outputs_count = 1;
        block.in_events = (events ? events : &none)->list();
        const clap_process_status status = plugin_->process(plugin_, &block);
        lastConstantMask = output.constant_mask;
        steadyTime_ += frames;
        return status;
    }

    // The parameters by id, in index order.
    std::vector<clap_param_info> paramInfos() const {
        std::vector<clap_param_info> infos(params->count(plugin_));
        for (uint32_t i = 0; i < infos.size(); ++i) params->get_info(plugin_, i, &infos[i]);
        return infos;
    }
    double value(clap_id id) const {
        double v = std::numeric_limits<double>::quiet_NaN();
        params->get_value(plugin_, id, &v);
        return v;
    }
    std::string text(clap_id id, double value) const {
        char buffer[CLAP_NAME_SIZE];
        std::memset(buffer, 'x', sizeof buffer);
        return params->value_to_text(plugin_, id, value, buffer, sizeof buffer) ? buffer : "(none)";
    }
    void flush(const EventList& events) const { params->flush(plugin_, events.list(), nullptr); }

    std::vector<uint8_t> save(size_t step = std::numeric_limits<size_t>::max()) const {
        OutStream out(step);
        return state->save(plugin_, out.stream()) ? out.bytes : std::vector<uint8_t>{};
    }
    bool load(const std::vector<uint8_t>& bytes, size_t step = std::numeric_limits<size_t>::max()) const {
        InStream in(bytes, step);
        return state->load(plugin_, in.stream());
    }

    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* ports = nullptr;
    const clap_plugin_latency* latency = nullptr;
    uint64_t lastConstantMask = 0;

private:
    const clap_plugin* plugin_;
    bool active_ = false, processing_ = false;
    int64_t steadyTime_ = 0;
};

inline const clap_plugin_factory* factoryOf(const clap_plugin_entry& entry) {
    return static_cast<const clap_plugin_factory*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

}  // namespace zeltest::clap
