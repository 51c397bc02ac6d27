// A CLAP plug-in behind a VST 2 record: the dispatcher's requests turned into calls on the plug-in and its
// extensions. Every function of the record is a host entry for its caller and lets no exception out.
#include "harness/clap_effect.h"

#include <zel/clap/param_ids.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace zel::harness {

namespace {

using namespace zel::clap;
using vst2::AEffect;

// What a dispatcher's text answers may hold, without the terminating NUL; the harness gives more room.
constexpr size_t kTextChars = 63;
// A state larger than this is taken for a broken plug-in.
constexpr size_t kMaxStateBytes = size_t{1} << 30;

// Writes at most 64 bytes, terminator included, and cuts a longer text without notice. A null
// `ptr` is ignored, so callers pass the host's pointer on unchecked.
void copyText(void* ptr, const std::string& text) {
    if (!ptr) return;
    const size_t n = std::min(text.size(), kTextChars);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = '\0';
}

// "1.2.3" as the VST 2 version 1203; parts beyond the first three, or missing, count as 0.
int32_t versionNumber(const char* text) {
    // Each part is held to 999 while its digits are read, so a long run of digits cannot overflow.
    // The later limits keep one part from spilling into the next: "2.15.120" gives 2000 + 900 + 99
    // = 2999.
    int parts[3] = {0, 0, 0};
    for (int k = 0; k < 3 && text && *text; ++k) {
        while (*text >= '0' && *text <= '9') parts[k] = std::min(parts[k] * 10 + (*text++ - '0'), 999);
        // Anything but a dot ends the reading, so "1.2-beta" counts as 1.2.0 and gives 1200.
        if (*text != '.') break;
        ++text;
    }
    return parts[0] * 1000 + std::min(parts[1], 9) * 100 + std::min(parts[2], 99);
}

// One parameter event, with an input list that holds just it.
struct OneEvent {
    // The list's context is this object's own address, and the event it hands out lives here too.
    // The object must therefore stay where it was built and outlive the call that reads the list;
    // a copy would still point at the original.
    clap_event_param_value event{};
    clap_input_events list{this, [](const clap_input_events*) { return 1u; },
                           [](const clap_input_events* l, uint32_t) -> const clap_event_header* {
                               return &static_cast<const OneEvent*>(l->ctx)->event.header;
                           }};
    OneEvent(clap_id id, double value) {
        // Time 0 puts the event at the first frame.
        event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        event.param_id = id;
        // -1 is CLAP's wildcard for note, port, channel and key: the value is meant for the
        // parameter as a whole, not for one voice.
        event.note_id = -1;
        event.port_index = event.channel = event.key = -1;
        event.value = value;
    }
};

// A time as CLAP's fixed point of the given factor; 0 for one that is no number or does not fit.
int64_t fixedPoint(double value, int64_t factor) {
    // llround has no defined result for a value outside int64_t. The comparison is also false for
    // NaN and infinity, so those take the 0 branch as well.
    constexpr double kLimit = 9.0e18;  // below INT64_MAX
    const double scaled = value * static_cast<double>(factor);
    return std::fabs(scaled) < kLimit ? std::llround(scaled) : 0;
}
clap_beattime beatTime(double beats) { return fixedPoint(beats, CLAP_BEATTIME_FACTOR); }
clap_sectime secTime(double seconds) { return fixedPoint(seconds, CLAP_SECTIME_FACTOR); }

// A plain cast would wrap: 70000 would turn into 4464. Zero, negative and too large parts all
// become 0 instead.
uint16_t timeSigPart(int32_t part) { return part > 0 && part <= 0xFFFF ? static_cast<uint16_t>(part) : 0; }

// A VST 2 host's time info as a CLAP host says it: flag for flag, the sample position as seconds.
clap_event_transport transportOf(const vst2::VstTimeInfo& info, double rate) {
    // Starts zeroed, so whatever the host does not mark as valid stays 0 with its flag unset.
    // `rate` must not be 0; the caller passes rate_, which starts at 44100 and only ever takes
    // positive values.
    clap_event_transport t{};
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    const auto has = [flags = info.flags](int32_t bit) { return (flags & bit) != 0; };
    t.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;  // a VST 2 host always gives its sample position
    // Sample 88200 at a rate of 44100 becomes 2 seconds before the fixed-point conversion.
    t.song_pos_seconds = secTime(info.samplePos / rate);
    if (has(vst2::kVstTransportPlaying)) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
    if (has(vst2::kVstTransportRecording)) t.flags |= CLAP_TRANSPORT_IS_RECORDING;
    if (has(vst2::kVstTransportCycleActive)) t.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    if (has(vst2::kVstTempoValid)) {
        t.flags |= CLAP_TRANSPORT_HAS_TEMPO;
        t.tempo = info.tempo;
    }
    if (has(vst2::kVstPpqPosValid)) {
        t.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        t.song_pos_beats = beatTime(info.ppqPos);
        // The bar start is a position in beats, so it is only taken along with a valid beat
        // position.
        if (has(vst2::kVstBarsValid)) t.bar_start = beatTime(info.barStartPos);
    }
    // The loop's ends are passed on whenever they are valid, even while looping is off;
    // IS_LOOP_ACTIVE alone tells whether the loop is running.
    if (has(vst2::kVstCyclePosValid)) {
        t.loop_start_beats = beatTime(info.cycleStartPos);
        t.loop_end_beats = beatTime(info.cycleEndPos);
    }
    if (has(vst2::kVstTimeSigValid)) {
        t.flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
        t.tsig_num = timeSigPart(info.timeSigNumerator);
        t.tsig_denom = timeSigPart(info.timeSigDenominator);
    }
    return t;
}

// The input list of each processed piece. It can be empty because parameter changes go through
// flush in setPlain and not through process.
const clap_input_events kNoEvents = {
    nullptr, [](const clap_input_events*) { return 0u; },
    [](const clap_input_events*, uint32_t) -> const clap_event_header* { return nullptr; }};

// Owns the plug-in and holds the record inside itself, with the record's `object` pointing back
// here. openClapEffect initialises the entry and calls open(); from then on the caller has only
// the record, and effClose deletes the whole object. Switching the mains on activates the plug-in
// and starts processing, and process() does nothing before that. Parameter values are not cached:
// they are read from the plug-in on each request.
class ClapEffect {
public:
    ClapEffect(const clap_plugin_entry& entry, vst2::HostCallback hostCallback)
        : entry_(entry), hostCallback_(hostCallback) {
        host_.clap_version = CLAP_VERSION;
        // The plug-in keeps the address of host_, a member, so this object must not move while the
        // plug-in lives.
        host_.host_data = this;
        host_.name = "zel";
        host_.vendor = "";
        host_.url = "";
        host_.version = "1.0";
        // The plug-in is offered no host extensions, and its requests for a restart, processing or
        // a callback are accepted without any effect.
        host_.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host_.request_restart = [](const clap_host*) {};
        host_.request_process = [](const clap_host*) {};
        host_.request_callback = [](const clap_host*) {};
    }
    // The order matters: stop and deactivate, then destroy, then deinitialise the entry whose code
    // the plug-in runs. plugin_ is null when open() failed, but the entry was initialised before
    // construction, so deinit is due in either case.
    ~ClapEffect() {
        if (plugin_) {
            deactivate();
            plugin_->destroy(plugin_);
        }
        entry_.deinit();
    }
    ClapEffect(const ClapEffect&) = delete;
    ClapEffect& operator=(const ClapEffect&) = delete;

    // Makes the factory's first plug-in and fills the record; false when anything is missing.
    bool open() {
        const auto* factory = static_cast<const clap_plugin_factory*>(entry_.get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (!factory || factory->get_plugin_count(factory) == 0) return false;
        descriptor_ = factory->get_plugin_descriptor(factory, 0);
        if (!descriptor_ || !descriptor_->id) return false;
        plugin_ = factory->create_plugin(factory, &host_, descriptor_->id);
        if (!plugin_) return false;
        // A plug-in that fails init is destroyed here and forgotten, so the destructor does not
        // deactivate or destroy it a second time.
        if (!plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
            return false;
        }
        // CLAP allows asking for extensions only once init has succeeded. Each of the three may be
        // null, and the code that uses them checks for that.
        params_ = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
        state_ = extension<clap_plugin_state>(CLAP_EXT_STATE);
        latency_ = extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
        // Must come before fillRecord, which takes the record's parameter count from infos_.
        readParams();
        fillRecord();
        return true;
    }

    AEffect* record() { return &effect_; }

    // The catch-all keeps a C++ exception from crossing the C function pointer; the host gets 0,
    // the same answer as for an unknown opcode.
    static intptr_t recordDispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        ClapEffect* self = of(e);
        if (!self) return 0;
        try {
            return self->dispatch(opcode, index, value, ptr, opt);
        } catch (...) {
            return 0;
        }
    }

    // Leaves `id` untouched when the index is not valid.
    bool paramId(int32_t index, clap_id& id) const {
        if (!validParam(index)) return false;
        id = infos_[static_cast<size_t>(index)].id;
        return true;
    }
    static ClapEffect* of(AEffect* effect) { return effect ? static_cast<ClapEffect*>(effect->object) : nullptr; }

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    intptr_t configure(int32_t opcode, intptr_t value, float opt);
    intptr_t paramRequest(int32_t opcode, int32_t index, void* ptr);

    void setParameter(int32_t index, float normalised) {
        if (!validParam(index) || !params_) return;
        const clap_param_info& info = infos_[static_cast<size_t>(index)];
        // With a range of -60 to 12, a normalised 0.5 becomes -60 + 0.5 * 72 = -24. With a stepped
        // range of 0 to 3 it becomes 1.5 and rounds to 2, so getParameter then reads back about
        // 0.667 and not 0.5.
        const double n = std::clamp(static_cast<double>(normalised), 0.0, 1.0);
        double plain = info.min_value + n * (info.max_value - info.min_value);
        if (info.flags & CLAP_PARAM_IS_STEPPED) plain = std::round(plain);
        setPlain(info.id, plain);
    }

    // The inverse of setParameter's mapping: a plain -24 in a range of -60 to 12 gives 36 / 72 =
    // 0.5. An empty range answers 0 rather than dividing by zero.
    float getParameter(int32_t index) const {
        if (!validParam(index)) return 0.0f;
        const clap_param_info& info = infos_[static_cast<size_t>(index)];
        const double span = info.max_value - info.min_value;
        return span > 0.0 ? static_cast<float>(std::clamp((plainValue(index) - info.min_value) / span, 0.0, 1.0))
                          : 0.0f;
    }

    // A block longer than the activation allows goes in pieces, each with the transport moved on to its start.
    void process(float** inputs, float** outputs, int32_t frames) {
        // Unless processing has started, the call returns without touching the outputs.
        if (!processing_ || frames <= 0) return;
        const bool rolling = askTransport();
        for (int32_t done = 0; done < frames;) {
            // With a limit of 512, a block of 1200 frames goes as 512, 512 and 176. maxFrames_ is
            // never 0, so each pass makes progress. The host is asked for its time once, before
            // the loop, and the later pieces work from that answer.
            const uint32_t n = std::min(static_cast<uint32_t>(frames - done), maxFrames_);
            processPiece(inputs, outputs, static_cast<uint32_t>(done), n, rolling ? &transport_ : nullptr);
            if (rolling) moveTransportOn(n);
            done += static_cast<int32_t>(n);
        }
    }

private:
    // The cast is unchecked, so the id and the type must belong together. Null when the plug-in
    // does not have the extension.
    template <class Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    // infos_ stays empty without the params extension, so every index is refused then.
    bool validParam(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < infos_.size(); }

    void readParams() {
        if (!params_) return;
        const uint32_t count = params_->count(plugin_);
        infos_.resize(count);
        // A parameter whose info cannot be read keeps its place as a zeroed entry, so the later
        // indices still match the plug-in's. Its range is empty and getParameter answers 0 for it.
        for (uint32_t i = 0; i < count; ++i)
            if (!params_->get_info(plugin_, i, &infos_[i])) infos_[i] = clap_param_info{};
    }

    // Only the first port in each direction is looked at, and its channel count is capped at 256.
    // A plug-in without the extension or without a port counts as having no channels.
    uint32_t mainChannels(bool isInput) const {
        const auto* ports = extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        clap_audio_port_info info{};
        if (!ports || ports->count(plugin_, isInput) == 0 || !ports->get(plugin_, 0, isInput, &info)) return 0;
        return std::min<uint32_t>(info.channel_count, 256);
    }

    // Relies on infos_ and the extension pointers being set. The lambdas capture nothing, which is
    // what lets them become the plain function pointers the record needs; they find their object
    // through `object`.
    void fillRecord() {
        effect_.magic = vst2::kEffectMagic;
        effect_.dispatcher = &recordDispatcher;
        effect_.setParameter = [](AEffect* e, int32_t index, float value) {
            if (ClapEffect* self = of(e)) self->setParameter(index, value);
        };
        effect_.getParameter = [](AEffect* e, int32_t index) {
            const ClapEffect* self = of(e);
            return self ? self->getParameter(index) : 0.0f;
        };
        effect_.processReplacing = [](AEffect* e, float** inputs, float** outputs, int32_t frames) {
            if (ClapEffect* self = of(e)) self->process(inputs, outputs, frames);
        };
        effect_.numPrograms = 1;
        effect_.numParams = static_cast<int32_t>(infos_.size());
        effect_.numInputs = static_cast<int32_t>(mainChannels(true));
        effect_.numOutputs = static_cast<int32_t>(mainChannels(false));
        // Chunk support is announced only when the plug-in has the state extension that saveChunk
        // and loadChunk depend on.
        effect_.flags = vst2::effFlagsCanReplacing | (state_ ? vst2::effFlagsProgramChunks : 0);
        effect_.initialDelay = latency_ ? static_cast<int32_t>(latency_->get(plugin_)) : 0;
        effect_.ioRatio = 1.0f;
        effect_.object = this;
        effect_.uniqueID = static_cast<int32_t>(paramIdOf(descriptor_->id));  // a hash of the CLAP id
        effect_.version = versionNumber(descriptor_->version);
        // Sized once here, so processPiece only overwrites the pointers and allocates nothing
        // while audio runs.
        inputs_.resize(static_cast<size_t>(effect_.numInputs));
        outputs_.resize(static_cast<size_t>(effect_.numOutputs));
    }

    // The index must already be checked. A value the plug-in does not give reads as 0 in plain
    // units, which need not be the parameter's minimum.
    double plainValue(int32_t index) const {
        double value = 0.0;
        if (!params_ || !params_->get_value(plugin_, infos_[static_cast<size_t>(index)].id, &value)) return 0.0;
        return value;
    }

    // A change reaches the plug-in at once through flush, as the next block's first event would.
    void setPlain(clap_id id, double plain) {
        // Does not check params_: both callers have done so. `one` must live until flush returns,
        // as the list points into it.
        const OneEvent one(id, plain);
        params_->flush(plugin_, &one.list, nullptr);
    }

    // Shows the plug-in's current value, not one passed in; empty when it cannot be turned into
    // text.
    std::string displayText(int32_t index) const {
        char text[CLAP_NAME_SIZE] = {};
        if (!params_ || !params_->value_to_text(plugin_, infos_[static_cast<size_t>(index)].id, plainValue(index), text,
                                                sizeof text))
            return {};
        return text;
    }

    intptr_t stringToParameter(int32_t index, const char* text) {
        double value = 0.0;
        // The plug-in parses the text into a plain value, so it goes straight to setPlain without
        // the normalised mapping, clamping or rounding of setParameter.
        if (!validParam(index) || !text || !params_ ||
            !params_->text_to_value(plugin_, infos_[static_cast<size_t>(index)].id, text, &value))
            return 0;
        setPlain(infos_[static_cast<size_t>(index)].id, value);
        return 1;
    }

    // The plug-in writes its state in as many pieces as it likes, and each is appended to chunk_.
    // The host receives a pointer into chunk_, which stays valid only until the next save or
    // effClose. A failed save and an empty state both answer 0.
    intptr_t saveChunk(void* ptr) {
        if (!state_ || !ptr) return 0;
        chunk_.clear();
        clap_ostream out{this, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                             auto& bytes = static_cast<ClapEffect*>(s->ctx)->chunk_;
                             // -1 is CLAP's answer for a failed write; the check comes before the
                             // append, so chunk_ does not grow past the limit.
                             if (bytes.size() + size > kMaxStateBytes) return -1;
                             bytes.insert(bytes.end(), static_cast<const uint8_t*>(data),
                                          static_cast<const uint8_t*>(data) + size);
                             return static_cast<int64_t>(size);
                         }};
        if (!state_->save(plugin_, &out) || chunk_.empty()) return 0;
        *static_cast<void**>(ptr) = chunk_.data();
        return static_cast<intptr_t>(chunk_.size());
    }

    // The host's chunk and how far it has been read. `at` never passes `size`, so the subtraction
    // in the read callback cannot wrap.
    struct Reader {
        const uint8_t* data;
        size_t size, at;
    };

    intptr_t loadChunk(intptr_t size, const void* ptr) {
        // A negative size must stop here: converted to size_t it would become a huge length.
        if (!state_ || !ptr || size < 0) return 0;
        Reader reader{static_cast<const uint8_t*>(ptr), static_cast<size_t>(size), 0};
        clap_istream in{&reader, [](const clap_istream* s, void* data, uint64_t want) -> int64_t {
                            auto* r = static_cast<Reader*>(s->ctx);
                            // Hands out what is left when the plug-in asks for more. A chunk of 10
                            // bytes read 8 at a time gives 8, then 2, then 0, which CLAP takes as
                            // the end of the stream.
                            const size_t n = static_cast<size_t>(std::min<uint64_t>(want, r->size - r->at));
                            if (n) std::memcpy(data, r->data + r->at, n);
                            r->at += n;
                            return static_cast<int64_t>(n);
                        }};
        return state_->load(plugin_, &in) ? 1 : 0;
    }

    // Does nothing when already active, so a host may switch the mains on twice. If the plug-in
    // activates but refuses to start processing, active_ is set alone: process() stays silent, yet
    // deactivate() still undoes the activation.
    void activate() {
        if (active_) return;
        active_ = plugin_->activate(plugin_, rate_, 1, maxFrames_);
        processing_ = active_ && plugin_->start_processing(plugin_);
    }

    // A new rate or block size takes a fresh activation.
    void restartIfActive() {
        if (!active_) return;
        deactivate();
        activate();
    }

    // Undoes activate() in reverse order. The two flags make a second call harmless, which the
    // destructor relies on when the host has already switched the mains off.
    void deactivate() {
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        processing_ = active_ = false;
    }

    // The block's transport from the owner's time info; false where there is no owner or it gives none.
    bool askTransport() {
        if (!hostCallback_) return false;
        // The host gets the record so that it can tell which instance asks, and the mask says
        // which parts of the time info are wanted. The answer is an address carried in an integer,
        // with 0 for none.
        const intptr_t answer =
            hostCallback_(&effect_, vst2::audioMasterGetTime, 0, vst2::kTimeInfoRequestMask, nullptr, 0.0f);
        if (answer == 0) return false;
        vst2::VstTimeInfo info;
        // Copied at once, so the host's struct is not needed after this call.
        std::memcpy(&info, reinterpret_cast<const void*>(answer), sizeof info);
        transport_ = transportOf(info, rate_);
        return true;
    }

    // A stopped transport keeps its position. At 48000 and 120 beats a minute, 512 frames add
    // about 0.01067 seconds and 0.02133 beats; without a tempo only the seconds advance.
    void moveTransportOn(uint32_t frames) {
        if (!(transport_.flags & CLAP_TRANSPORT_IS_PLAYING)) return;
        const double seconds = frames / rate_;
        transport_.song_pos_seconds += secTime(seconds);
        if (transport_.flags & CLAP_TRANSPORT_HAS_TEMPO)
            transport_.song_pos_beats += beatTime(seconds * transport_.tempo / 60.0);
    }

    void processPiece(float** inputs, float** outputs, uint32_t offset, uint32_t frames,
                      const clap_event_transport* transport) {
        // Channels the host left out stay null; adding the offset to a null pointer would make it
        // look like a real one.
        for (size_t c = 0; c < inputs_.size(); ++c) inputs_[c] = inputs && inputs[c] ? inputs[c] + offset : nullptr;
        for (size_t c = 0; c < outputs_.size(); ++c)
            outputs_[c] = outputs && outputs[c] ? outputs[c] + offset : nullptr;
        // Only the 32-bit pointers are filled in; the null beside them is the place for 64-bit
        // samples.
        clap_audio_buffer in{inputs_.data(), nullptr, static_cast<uint32_t>(inputs_.size()), 0, 0};
        clap_audio_buffer out{outputs_.data(), nullptr, static_cast<uint32_t>(outputs_.size()), 0, 0};
        clap_process block{};
        block.steady_time = steadyTime_;
        block.frames_count = frames;
        block.transport = transport;
        block.audio_inputs = &in;
        block.audio_outputs = &out;
        // A side without channels is reported as having no port at all.
        block.audio_inputs_count = inputs_.empty() ? 0 : 1;
        block.audio_outputs_count = outputs_.empty() ? 0 : 1;
        block.in_events = &kNoEvents;
        plugin_->process(plugin_, &block);
        // Counts each frame handed to the plug-in since it was made. Unlike the host's song
        // position it never jumps, and a restart does not reset it.
        steadyTime_ += frames;
    }

    // A reference, so the library that holds the entry must stay loaded until effClose has run.
    const clap_plugin_entry& entry_;
    vst2::HostCallback hostCallback_;
    clap_host host_{};
    const clap_plugin_descriptor* descriptor_ = nullptr;
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    const clap_plugin_latency* latency_ = nullptr;
    // In the plug-in's own order; a position here is the record's parameter index.
    std::vector<clap_param_info> infos_;
    std::vector<float*> inputs_, outputs_;
    std::vector<uint8_t> chunk_;
    AEffect effect_{};
    clap_event_transport transport_{};
    // Used when the host switches the mains on without having sent a rate or a block size.
    double rate_ = 44100.0;
    uint32_t maxFrames_ = 512;
    bool active_ = false, processing_ = false;
    int64_t steadyTime_ = 0;
};

// Sample rate, block size and processing on or off.
intptr_t ClapEffect::configure(int32_t opcode, intptr_t value, float opt) {
    if (opcode == vst2::effSetSampleRate && opt > 0.0f) rate_ = opt;
    if (opcode == vst2::effSetBlockSize && value > 0 && value <= std::numeric_limits<int32_t>::max())
        maxFrames_ = static_cast<uint32_t>(value);
    if (opcode == vst2::effMainsChanged) {
        if (value)
            activate();
        else
            deactivate();
    } else {
        restartIfActive();
    }
    return 0;
}

// The requests about one parameter.
intptr_t ClapEffect::paramRequest(int32_t opcode, int32_t index, void* ptr) {
    // The one index check for the cases below; those that use `info` or displayText depend on it.
    if (!validParam(index)) return 0;
    const clap_param_info& info = infos_[static_cast<size_t>(index)];
    switch (opcode) {
    case vst2::effGetParamName: copyText(ptr, info.name); return 0;
    case vst2::effGetParamLabel: copyText(ptr, ""); return 0;  // the CLAP text carries the unit
    case vst2::effGetParamDisplay: copyText(ptr, displayText(index)); return 0;
    case vst2::effString2Parameter: return stringToParameter(index, static_cast<const char*>(ptr));
    case vst2::effCanBeAutomated: return (info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? 1 : 0;
    default: return 0;
    }
}

intptr_t ClapEffect::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    // The record is a member and goes with the object, so nothing may touch either of them
    // afterwards; the returned 0 needs no member.
    case vst2::effClose: delete this; return 0;
    case vst2::effSetSampleRate:
    case vst2::effSetBlockSize:
    case vst2::effMainsChanged: return configure(opcode, value, opt);
    case vst2::effGetParamName:
    case vst2::effGetParamLabel:
    case vst2::effGetParamDisplay:
    case vst2::effString2Parameter:
    case vst2::effCanBeAutomated: return paramRequest(opcode, index, ptr);
    case vst2::effGetChunk: return saveChunk(ptr);
    case vst2::effSetChunk: return loadChunk(value, ptr);
    case vst2::effGetEffectName:
    case vst2::effGetProductString: copyText(ptr, descriptor_->name ? descriptor_->name : ""); return 1;
    case vst2::effGetVendorString: copyText(ptr, descriptor_->vendor ? descriptor_->vendor : ""); return 1;
    case vst2::effGetVendorVersion: return effect_.version;
    case vst2::effGetVstVersion: return vst2::kVstVersion;
    // A plug-in without audio inputs is taken for a synth.
    case vst2::effGetPlugCategory: return effect_.numInputs > 0 ? vst2::kPlugCategEffect : vst2::kPlugCategSynth;
    case vst2::effGetProgramName:
    // There is a single program. The name is written for any index, but only index 0 is answered
    // as existing.
    case vst2::effGetProgramNameIndexed: copyText(ptr, "Default"); return index == 0 ? 1 : 0;
    default: return 0;
    }
}

}  // namespace

bool clapParamIdOf(const vst2::AEffect* effect, int index, clap::clap_id& id) {
    // The dispatcher's address identifies the record. It has to be compared before the cast,
    // because another plug-in's `object` points to a type unknown here.
    if (!effect || effect->dispatcher != &ClapEffect::recordDispatcher) return false;
    return static_cast<const ClapEffect*>(effect->object)->paramId(index, id);
}

vst2::AEffect* openClapEffect(const clap_plugin_entry& entry, const std::string& path, vst2::HostCallback host) {
    if (!clapVersionIsCompatible(entry.clap_version) || !entry.init || !entry.get_factory) return nullptr;
    // A failed init is not followed by deinit; from here on each way out has to balance it.
    if (!entry.init(path.c_str())) return nullptr;
    // The non-throwing new reports a lack of memory as null, so deinit can be called by hand
    // below. Once the object exists, its destructor takes over that duty, also when open() fails
    // or throws.
    std::unique_ptr<ClapEffect> effect(new (std::nothrow)
                                           ClapEffect(entry, host));  // deinitialises the entry when it goes
    if (!effect) {
        entry.deinit();
        return nullptr;
    }
    try {
        if (!effect->open()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    // Ownership passes to the record: from now on only effClose frees the object.
    return effect.release()->record();
}

}  // namespace zel::harness
