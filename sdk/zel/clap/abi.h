// CLAP 1.2 binary interface for an audio effect with parameters and state, written from the published
// member lists, sizes and offsets (no GUI, no notes). Only what this SDK and its tests touch is declared.
// The static assertions at the end fix every size and offset on the 64-bit targets (Linux, Windows,
// macOS) and on 32-bit ARM hard-float; a target whose layout differs does not compile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::clap {

// ---- Version ------------------------------------------------------------------------------------------------

struct clap_version {
    // A peer reports these three numbers in the first member of its table, so they must be
    // readable before anything else about that peer is known.
    uint32_t major;  // 0: development versions without a stable interface; 1: stable
    uint32_t minor;
    uint32_t revision;
};

constexpr uint32_t CLAP_VERSION_MAJOR = 1;
constexpr uint32_t CLAP_VERSION_MINOR = 2;
constexpr uint32_t CLAP_VERSION_REVISION = 10;
// Ready to copy into the version member that opens the entry, descriptor and host tables. Under
// the check below a peer reporting 1.0.0 passes, while 0.26.0 has major 0 and is refused.
constexpr clap_version CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

// Any 1.x peer works with any 1.y: only the major version is compared.
constexpr bool clapVersionIsCompatible(const clap_version& v) { return v.major >= 1; }

using clap_id = uint32_t;
// All 32 bits set, so it can never be a parameter or port index cast to an id in practice. In a
// port's in_place_pair it means that the port has no partner.
constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
// Both lengths count the terminating zero, so a name holds at most 255 bytes of text. They are
// part of the binary layout: changing one moves the members behind the array and trips the
// assertions below.
constexpr size_t CLAP_NAME_SIZE = 256;
constexpr size_t CLAP_PATH_SIZE = 1024;

using clap_beattime = int64_t;
using clap_sectime = int64_t;
using clap_process_status = int32_t;
using clap_log_severity = int32_t;
using clap_plugin_render_mode = int32_t;
using clap_param_info_flags = uint32_t;
using clap_param_rescan_flags = uint32_t;
using clap_param_clear_flags = uint32_t;

// The function tables refer to one another by pointer before their definitions appear, so the
// names have to exist first.
struct clap_plugin;
struct clap_host;
struct clap_plugin_factory;
struct clap_process;

// ---- Entry point, factory and descriptor ----------------------------------------------------------------------

// The one exported symbol, `clap_entry`, is a constant of this type.
struct clap_plugin_entry {
    ::zel::clap::clap_version clap_version;
    // The host calls init before asking for a factory and pairs a successful init with deinit. A
    // false return means the library cannot be used.
    bool (*init)(const char* plugin_path);
    void (*deinit)();
    // The result is untyped. The caller casts it according to the id it asked for, and an unknown
    // id yields null.
    const void* (*get_factory)(const char* factory_id);
};

// The host and the plug-in are separate binaries, each with its own copy of this text, so ids are
// compared by content and never by pointer.
constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

// The first member has the same name as its type. The fully qualified type keeps the declaration
// valid, because using the plain name and then redeclaring it would change its meaning inside the
// class.
struct clap_plugin_descriptor {
    ::zel::clap::clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ended by a null pointer
};

// A host reads the count, walks the descriptors with indices 0 to count - 1, then creates an
// instance by the id string in a descriptor. Functions take the table itself as first argument
// because a C interface has no implicit object.
struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    // Returns null on failure, for instance for an unknown id. The instance is not ready yet: the
    // host must call its init next, and the plug-in should not call back into the host before
    // then.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

// Feature strings a descriptor lists.
constexpr const char* CLAP_PLUGIN_FEATURE_AUDIO_EFFECT = "audio-effect";
constexpr const char* CLAP_PLUGIN_FEATURE_EQUALIZER = "equalizer";
constexpr const char* CLAP_PLUGIN_FEATURE_FILTER = "filter";
constexpr const char* CLAP_PLUGIN_FEATURE_MIXING = "mixing";
constexpr const char* CLAP_PLUGIN_FEATURE_MASTERING = "mastering";
constexpr const char* CLAP_PLUGIN_FEATURE_MONO = "mono";
constexpr const char* CLAP_PLUGIN_FEATURE_STEREO = "stereo";

// ---- Plug-in, host, process ---------------------------------------------------------------------------------

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // Belongs to the plug-in: its callbacks receive only the table and reach their own object
    // through this pointer.
    void* plugin_data;
    // From here on the plug-in may query host extensions. After a false return the host still has
    // to call destroy.
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    // Fixes the sample rate and the block size range until deactivate, so this is the place to
    // allocate buffers. Later blocks hold between min_frames_count and max_frames_count frames.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    // Called on the audio thread, between activate and deactivate, which belong to the main
    // thread. Nothing here should block or allocate.
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    // Clears running audio state such as filter memory and delay lines, but leaves parameter
    // values alone.
    void (*reset)(const clap_plugin* plugin);
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
    // Returns a pointer to a static-style function table for the given extension id, or null if it
    // is not supported. The caller picks the type to cast to from the id.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    // The answer to the host's request_callback, which lets work noticed on another thread move to
    // the main thread.
    void (*on_main_thread)(const clap_plugin* plugin);
};

struct clap_host {
    ::zel::clap::clap_version clap_version;
    // Belongs to the host; the plug-in passes the table back unchanged and does not look inside.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // The three requests only ask: the host acts later, from the proper thread. A restart means
    // being deactivated and activated again, which is how a plug-in gets to change its latency.
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    void (*request_callback)(const clap_host* host);
};

// Zero is the failure value, so a plug-in must not return 0 for success. TAIL refers the host to
// the tail extension, and SLEEP allows it to stop calling until an event or new input arrives.
constexpr clap_process_status CLAP_PROCESS_ERROR = 0;
constexpr clap_process_status CLAP_PROCESS_CONTINUE = 1;
constexpr clap_process_status CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2;
constexpr clap_process_status CLAP_PROCESS_TAIL = 3;
constexpr clap_process_status CLAP_PROCESS_SLEEP = 4;

struct clap_audio_buffer {
    // Indexed as data32[channel][frame]. A buffer carries its samples in either this array or
    // data64, so check which one is set before reading.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // A stereo buffer with both channels constant has mask 3. The mask is only a hint: the samples
    // must still be written in full, since a reader may ignore it.
    uint64_t constant_mask;  // bit n: every sample of channel n equals its first
};

// The lists and the process block need pointers to these types, which are defined with the other
// events further down.
struct clap_event_header;
struct clap_event_transport;

// Events come sorted by header time, so a processor can split its block at each event in a single
// pass. The list owns the events returned by get.
struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
    void* ctx;
    // Takes a copy, so the event may live on the caller's stack. Push in time order, and expect
    // false when the queue cannot take more.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

struct clap_process {
    // A steadily advancing sample counter, or -1 when the host has none.
    int64_t steady_time;
    uint32_t frames_count;
    // Null when the host is running free without a transport; test it before reading tempo or
    // position.
    const clap_event_transport* transport;
    // Input and output channel pointers may be equal when ports are processed in place, so a
    // sample must be read before its output is written.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// ---- Events -------------------------------------------------------------------------------------------------

struct clap_event_header {
    uint32_t size;  // of the whole event, header included
    uint32_t time;  // frame offset in the block
    // The type number has a meaning only within its space. Compare space_id with the core space
    // first, then type, and only then cast the header to a larger struct.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
// Header flags are bits and combine: a live event that should not be recorded carries 3.
constexpr uint32_t CLAP_EVENT_IS_LIVE = 1;
constexpr uint32_t CLAP_EVENT_DONT_RECORD = 2;

// Types 5 to 9 have a struct below. The note and MIDI numbers let a reader recognise such events
// and skip them by looking at the header alone.
constexpr uint16_t CLAP_EVENT_NOTE_ON = 0;
constexpr uint16_t CLAP_EVENT_NOTE_OFF = 1;
constexpr uint16_t CLAP_EVENT_NOTE_CHOKE = 2;
constexpr uint16_t CLAP_EVENT_NOTE_END = 3;
constexpr uint16_t CLAP_EVENT_NOTE_EXPRESSION = 4;
constexpr uint16_t CLAP_EVENT_PARAM_VALUE = 5;
constexpr uint16_t CLAP_EVENT_PARAM_MOD = 6;
constexpr uint16_t CLAP_EVENT_PARAM_GESTURE_BEGIN = 7;
constexpr uint16_t CLAP_EVENT_PARAM_GESTURE_END = 8;
constexpr uint16_t CLAP_EVENT_TRANSPORT = 9;
constexpr uint16_t CLAP_EVENT_MIDI = 10;
constexpr uint16_t CLAP_EVENT_MIDI_SYSEX = 11;
constexpr uint16_t CLAP_EVENT_MIDI2 = 12;

struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in gave out in clap_param_info, handed back to avoid a lookup. It can
    // be null, in which case param_id decides.
    void* cookie;
    int32_t note_id;  // -1 for every note, as for the three below
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;  // plain value
};

// Matches clap_event_param_value member for member up to the last one. The amount is an offset on
// top of the parameter's value and does not replace it: value 0.5 with amount 0.2 sounds as 0.7,
// while the stored value stays 0.5.
struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};

// Begin and end share this struct; only header.type tells them apart.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

// The HAS bits say which transport members are valid. Flags of 25 (1 + 8 + 16) mean that tempo and
// time signature can be read and the song is playing, but neither timeline position may be used.
constexpr uint32_t CLAP_TRANSPORT_HAS_TEMPO = 1;
constexpr uint32_t CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 2;
constexpr uint32_t CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 4;
constexpr uint32_t CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 8;
constexpr uint32_t CLAP_TRANSPORT_IS_PLAYING = 16;
constexpr uint32_t CLAP_TRANSPORT_IS_RECORDING = 32;
constexpr uint32_t CLAP_TRANSPORT_IS_LOOP_ACTIVE = 64;
constexpr uint32_t CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 128;
// Positions are fixed point with 31 fraction bits: 1.5 beats is stored as 3221225472, and dividing
// by the factor gives 1.5 back. Sums of such positions do not drift as accumulated floating-point
// steps can.
constexpr int64_t CLAP_BEATTIME_FACTOR = int64_t{1} << 31;
constexpr int64_t CLAP_SECTIME_FACTOR = int64_t{1} << 31;

struct clap_event_transport {
    clap_event_header header;
    // Takes the CLAP_TRANSPORT bits; the flags inside header take the CLAP_EVENT bits.
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    // Tempo change per sample, valid until the next transport event.
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// ---- Extensions ---------------------------------------------------------------------------------------------

constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
// The same id serves both directions: the plug-in answers it with clap_plugin_params, the host
// with clap_host_params.
constexpr const char* CLAP_EXT_PARAMS = "clap.params";
constexpr const char* CLAP_EXT_STATE = "clap.state";
// The "/2" is part of the id, and a lookup must match the whole string.
constexpr const char* CLAP_EXT_STATE_CONTEXT = "clap.state-context/2";
constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
constexpr const char* CLAP_EXT_TAIL = "clap.tail";
constexpr const char* CLAP_EXT_RENDER = "clap.render";
constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
constexpr const char* CLAP_EXT_LOG = "clap.log";
constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";

// audio-ports
constexpr const char* CLAP_PORT_MONO = "mono";
constexpr const char* CLAP_PORT_STEREO = "stereo";
constexpr uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1;
constexpr uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 2;
constexpr uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 4;
constexpr uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 8;
// Bits saying what changed about the ports. New names can be picked up while the plug-in is
// active; the other changes require it to be deactivated first.
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_NAMES = 1;
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_FLAGS = 2;
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 4;
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 8;
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 16;
constexpr uint32_t CLAP_AUDIO_PORTS_RESCAN_LIST = 32;

struct clap_audio_port_info {
    clap_id id;
    // The text lives inside the struct, so the plug-in copies it in, cut to fit with its
    // terminator. port_type, by contrast, is only a pointer.
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port on the opposite side that may share this port's buffers, or CLAP_INVALID_ID.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
    // Inputs and outputs are numbered separately, each from 0, so an index means nothing without
    // is_input.
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
    void (*rescan)(const clap_host* host, uint32_t flags);
};

// params
constexpr clap_param_info_flags CLAP_PARAM_IS_STEPPED = 1u << 0;
constexpr clap_param_info_flags CLAP_PARAM_IS_PERIODIC = 1u << 1;
constexpr clap_param_info_flags CLAP_PARAM_IS_HIDDEN = 1u << 2;
constexpr clap_param_info_flags CLAP_PARAM_IS_READONLY = 1u << 3;
constexpr clap_param_info_flags CLAP_PARAM_IS_BYPASS = 1u << 4;
constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6;
constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7;
constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8;
constexpr clap_param_info_flags CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9;
constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE = 1u << 10;
constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11;
constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12;
constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13;
constexpr clap_param_info_flags CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14;
constexpr clap_param_info_flags CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;
// Used together with IS_STEPPED, since the choices of a list are whole numbers.
constexpr clap_param_info_flags CLAP_PARAM_IS_ENUM = 1u << 16;
// The bits rise in severity. Changed values or texts only need to be read again, whereas
// RESCAN_ALL covers added or removed parameters and requires a deactivated plug-in.
constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_VALUES = 1u << 0;
constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_TEXT = 1u << 1;
constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_INFO = 1u << 2;
constexpr clap_param_rescan_flags CLAP_PARAM_RESCAN_ALL = 1u << 3;
constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_ALL = 1u << 0;
constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1;
constexpr clap_param_clear_flags CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2;

struct clap_param_info {
    // Automation and saved projects refer to this id, so it must stay the same for a given
    // parameter; its index may change.
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin* plugin);
    // Takes an index from 0 to count - 1, while the functions after it take the id found in the
    // info.
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating zero, so longer text has to be cut.
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Carries parameter changes when process is not running. It must not overlap with process, and
    // it uses the same event lists, so both can share one event handler.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

struct clap_host_params {
    void (*rescan)(const clap_host* host, clap_param_rescan_flags flags);
    void (*clear)(const clap_host* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush)(const clap_host* host);
};

// state
struct clap_istream {
    void* ctx;
    // May return fewer bytes than asked without being at the end: a request for 100 can yield 64,
    // then 36. Loop until the count is complete, or until 0 or -1.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);  // 0: end; -1: error
};

struct clap_ostream {
    void* ctx;
    // May also accept only part of the data; go on from the first unwritten byte until everything
    // is stored.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);  // -1: error
};

struct clap_plugin_state {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
    void (*mark_dirty)(const clap_host* host);
};

constexpr uint32_t CLAP_STATE_CONTEXT_FOR_PRESET = 1;
constexpr uint32_t CLAP_STATE_CONTEXT_FOR_DUPLICATE = 2;
constexpr uint32_t CLAP_STATE_CONTEXT_FOR_PROJECT = 3;

// The same job as clap_plugin_state with the purpose added, so a plug-in can, for example, leave
// project-only settings out of a preset.
struct clap_plugin_state_context {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream, uint32_t context_type);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream, uint32_t context_type);
};

// latency, tail, render, thread-check, log
struct clap_plugin_latency {
    // In samples, as is the tail below.
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_latency {
    void (*changed)(const clap_host* host);
};

struct clap_plugin_tail {
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_tail {
    void (*changed)(const clap_host* host);
};

constexpr clap_plugin_render_mode CLAP_RENDER_REALTIME = 0;
constexpr clap_plugin_render_mode CLAP_RENDER_OFFLINE = 1;

struct clap_plugin_render {
    bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool (*set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};

struct clap_host_thread_check {
    // The plug-in asks these to check its own threading assumptions.
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};

constexpr clap_log_severity CLAP_LOG_DEBUG = 0;
constexpr clap_log_severity CLAP_LOG_INFO = 1;
constexpr clap_log_severity CLAP_LOG_WARNING = 2;
constexpr clap_log_severity CLAP_LOG_ERROR = 3;
constexpr clap_log_severity CLAP_LOG_FATAL = 4;
constexpr clap_log_severity CLAP_LOG_HOST_MISBEHAVING = 5;
constexpr clap_log_severity CLAP_LOG_PLUGIN_MISBEHAVING = 6;

struct clap_host_log {
    // May be called from any thread.
    void (*log)(const clap_host* host, clap_log_severity severity, const char* message);
};

// ---- Layout: sizes and offsets as 64-bit targets and 32-bit ARM lay them out -------------------------------------

namespace layout {
// Chooses the column of expected numbers in every assertion below.
constexpr bool k64 = sizeof(void*) == 8;
// Size or offset on the 64-bit targets, else on 32-bit ARM hard-float (and 32-bit Windows, which agrees).
constexpr size_t at(size_t on64, size_t onArm32) { return k64 ? on64 : onArm32; }
}  // namespace layout

// Any pointer that is not 8 bytes wide selects the 32-bit column, so other widths are ruled out
// first.
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
// The 32-bit numbers rely on 8-byte alignment. With doubles aligned to 4, the value member of
// clap_event_param_value would move from offset 40 to 36, and peers would read wrong bytes.
static_assert(sizeof(bool) == 1 && alignof(double) == 8 && alignof(int64_t) == 8);

// Checks size and alignment together, because trailing padding depends on alignment. Both macros
// name layout::at relative to this namespace and are undefined again at the end, so they do not
// leak into including files.
#define ZEL_CLAP_SIZE(type, on64, onArm32, align64, alignArm32)                                                        \
    static_assert(sizeof(type) == layout::at(on64, onArm32) && alignof(type) == layout::at(align64, alignArm32))
#define ZEL_CLAP_OFFSET(type, member, on64, onArm32) static_assert(offsetof(type, member) == layout::at(on64, onArm32))

ZEL_CLAP_SIZE(clap_version, 12, 12, 4, 4);
ZEL_CLAP_OFFSET(clap_version, major, 0, 0);
ZEL_CLAP_OFFSET(clap_version, minor, 4, 4);
ZEL_CLAP_OFFSET(clap_version, revision, 8, 8);

ZEL_CLAP_SIZE(clap_plugin_entry, 40, 24, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_entry, clap_version, 0, 0);
// The version takes 12 bytes. Eight-byte pointers then need 4 bytes of padding and start at 16;
// four-byte pointers follow directly at 12. The descriptor and the host table show the same gap.
ZEL_CLAP_OFFSET(clap_plugin_entry, init, 16, 12);
ZEL_CLAP_OFFSET(clap_plugin_entry, deinit, 24, 16);
ZEL_CLAP_OFFSET(clap_plugin_entry, get_factory, 32, 20);

ZEL_CLAP_SIZE(clap_plugin_factory, 24, 12, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_factory, get_plugin_count, 0, 0);
ZEL_CLAP_OFFSET(clap_plugin_factory, get_plugin_descriptor, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_factory, create_plugin, 16, 8);

ZEL_CLAP_SIZE(clap_plugin_descriptor, 88, 48, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, clap_version, 0, 0);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, id, 16, 12);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, name, 24, 16);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, vendor, 32, 20);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, url, 40, 24);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, manual_url, 48, 28);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, support_url, 56, 32);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, version, 64, 36);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, description, 72, 40);
ZEL_CLAP_OFFSET(clap_plugin_descriptor, features, 80, 44);

// Twelve pointers and no padding: 12 * 8 = 96 and 12 * 4 = 48. Since every slot has the same size,
// swapping two members would keep the size, and only the offset checks would catch it.
ZEL_CLAP_SIZE(clap_plugin, 96, 48, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin, desc, 0, 0);
ZEL_CLAP_OFFSET(clap_plugin, plugin_data, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin, init, 16, 8);
ZEL_CLAP_OFFSET(clap_plugin, destroy, 24, 12);
ZEL_CLAP_OFFSET(clap_plugin, activate, 32, 16);
ZEL_CLAP_OFFSET(clap_plugin, deactivate, 40, 20);
ZEL_CLAP_OFFSET(clap_plugin, start_processing, 48, 24);
ZEL_CLAP_OFFSET(clap_plugin, stop_processing, 56, 28);
ZEL_CLAP_OFFSET(clap_plugin, reset, 64, 32);
ZEL_CLAP_OFFSET(clap_plugin, process, 72, 36);
ZEL_CLAP_OFFSET(clap_plugin, get_extension, 80, 40);
ZEL_CLAP_OFFSET(clap_plugin, on_main_thread, 88, 44);

ZEL_CLAP_SIZE(clap_host, 88, 48, 8, 4);
ZEL_CLAP_OFFSET(clap_host, clap_version, 0, 0);
ZEL_CLAP_OFFSET(clap_host, host_data, 16, 12);
ZEL_CLAP_OFFSET(clap_host, name, 24, 16);
ZEL_CLAP_OFFSET(clap_host, vendor, 32, 20);
ZEL_CLAP_OFFSET(clap_host, url, 40, 24);
ZEL_CLAP_OFFSET(clap_host, version, 48, 28);
ZEL_CLAP_OFFSET(clap_host, get_extension, 56, 32);
ZEL_CLAP_OFFSET(clap_host, request_restart, 64, 36);
ZEL_CLAP_OFFSET(clap_host, request_process, 72, 40);
ZEL_CLAP_OFFSET(clap_host, request_callback, 80, 44);

// Alignment stays 8 even on 32-bit ARM because of the 64-bit steady_time. On 64-bit targets, 4
// bytes of padding follow frames_count and put transport at 16.
ZEL_CLAP_SIZE(clap_process, 64, 40, 8, 8);
ZEL_CLAP_OFFSET(clap_process, steady_time, 0, 0);
ZEL_CLAP_OFFSET(clap_process, frames_count, 8, 8);
ZEL_CLAP_OFFSET(clap_process, transport, 16, 12);
ZEL_CLAP_OFFSET(clap_process, audio_inputs, 24, 16);
ZEL_CLAP_OFFSET(clap_process, audio_outputs, 32, 20);
ZEL_CLAP_OFFSET(clap_process, audio_inputs_count, 40, 24);
ZEL_CLAP_OFFSET(clap_process, audio_outputs_count, 44, 28);
ZEL_CLAP_OFFSET(clap_process, in_events, 48, 32);
ZEL_CLAP_OFFSET(clap_process, out_events, 56, 36);

ZEL_CLAP_SIZE(clap_audio_buffer, 32, 24, 8, 8);
ZEL_CLAP_OFFSET(clap_audio_buffer, data32, 0, 0);
ZEL_CLAP_OFFSET(clap_audio_buffer, data64, 8, 4);
ZEL_CLAP_OFFSET(clap_audio_buffer, channel_count, 16, 8);
ZEL_CLAP_OFFSET(clap_audio_buffer, latency, 20, 12);
ZEL_CLAP_OFFSET(clap_audio_buffer, constant_mask, 24, 16);

ZEL_CLAP_SIZE(clap_event_header, 16, 16, 4, 4);
ZEL_CLAP_OFFSET(clap_event_header, size, 0, 0);
ZEL_CLAP_OFFSET(clap_event_header, time, 4, 4);
ZEL_CLAP_OFFSET(clap_event_header, space_id, 8, 8);
ZEL_CLAP_OFFSET(clap_event_header, type, 10, 10);
ZEL_CLAP_OFFSET(clap_event_header, flags, 12, 12);

ZEL_CLAP_SIZE(clap_event_param_value, 56, 48, 8, 8);
ZEL_CLAP_OFFSET(clap_event_param_value, header, 0, 0);
ZEL_CLAP_OFFSET(clap_event_param_value, param_id, 16, 16);
// param_id ends at 20, which suits a 4-byte pointer; an 8-byte pointer moves on to 24.
ZEL_CLAP_OFFSET(clap_event_param_value, cookie, 24, 20);
ZEL_CLAP_OFFSET(clap_event_param_value, note_id, 32, 24);
ZEL_CLAP_OFFSET(clap_event_param_value, port_index, 36, 28);
ZEL_CLAP_OFFSET(clap_event_param_value, channel, 38, 30);
ZEL_CLAP_OFFSET(clap_event_param_value, key, 40, 32);
// key ends at 42 or 34, and the double needs a multiple of 8, so it lands on 48 or 40 after 6
// bytes of padding.
ZEL_CLAP_OFFSET(clap_event_param_value, value, 48, 40);

ZEL_CLAP_SIZE(clap_event_param_mod, 56, 48, 8, 8);
ZEL_CLAP_OFFSET(clap_event_param_mod, param_id, 16, 16);
ZEL_CLAP_OFFSET(clap_event_param_mod, cookie, 24, 20);
ZEL_CLAP_OFFSET(clap_event_param_mod, note_id, 32, 24);
ZEL_CLAP_OFFSET(clap_event_param_mod, key, 40, 32);
ZEL_CLAP_OFFSET(clap_event_param_mod, amount, 48, 40);

// Holds nothing wider than 4 bytes, so it has no padding: 16 for the header plus 4 for the id on
// either target.
ZEL_CLAP_SIZE(clap_event_param_gesture, 20, 20, 4, 4);
ZEL_CLAP_OFFSET(clap_event_param_gesture, param_id, 16, 16);

// Contains no pointers, so both columns agree. The 4 bytes after flags are padding that brings the
// first 64-bit position to 24.
ZEL_CLAP_SIZE(clap_event_transport, 104, 104, 8, 8);
ZEL_CLAP_OFFSET(clap_event_transport, flags, 16, 16);
ZEL_CLAP_OFFSET(clap_event_transport, song_pos_beats, 24, 24);
ZEL_CLAP_OFFSET(clap_event_transport, song_pos_seconds, 32, 32);
ZEL_CLAP_OFFSET(clap_event_transport, tempo, 40, 40);
ZEL_CLAP_OFFSET(clap_event_transport, tempo_inc, 48, 48);
ZEL_CLAP_OFFSET(clap_event_transport, loop_start_beats, 56, 56);
ZEL_CLAP_OFFSET(clap_event_transport, loop_end_beats, 64, 64);
ZEL_CLAP_OFFSET(clap_event_transport, loop_start_seconds, 72, 72);
ZEL_CLAP_OFFSET(clap_event_transport, loop_end_seconds, 80, 80);
ZEL_CLAP_OFFSET(clap_event_transport, bar_start, 88, 88);
ZEL_CLAP_OFFSET(clap_event_transport, bar_number, 96, 96);
ZEL_CLAP_OFFSET(clap_event_transport, tsig_num, 100, 100);
ZEL_CLAP_OFFSET(clap_event_transport, tsig_denom, 102, 102);

ZEL_CLAP_SIZE(clap_input_events, 24, 12, 8, 4);
ZEL_CLAP_OFFSET(clap_input_events, size, 8, 4);
ZEL_CLAP_OFFSET(clap_input_events, get, 16, 8);
ZEL_CLAP_SIZE(clap_output_events, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_output_events, try_push, 8, 4);

// The 64-bit size includes two gaps: 4 bytes before port_type (268 to 272) and 4 at the end (284
// to 288). The 32-bit layout has neither, giving 276.
ZEL_CLAP_SIZE(clap_audio_port_info, 288, 276, 8, 4);
ZEL_CLAP_OFFSET(clap_audio_port_info, id, 0, 0);
ZEL_CLAP_OFFSET(clap_audio_port_info, name, 4, 4);
ZEL_CLAP_OFFSET(clap_audio_port_info, flags, 260, 260);
ZEL_CLAP_OFFSET(clap_audio_port_info, channel_count, 264, 264);
ZEL_CLAP_OFFSET(clap_audio_port_info, port_type, 272, 268);
ZEL_CLAP_OFFSET(clap_audio_port_info, in_place_pair, 280, 272);
ZEL_CLAP_SIZE(clap_plugin_audio_ports, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_audio_ports, get, 8, 4);
ZEL_CLAP_SIZE(clap_host_audio_ports, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_host_audio_ports, rescan, 8, 4);

// Both targets reach 1320 by different routes. On 64 bits module ends at 272 + 1024 = 1296; on 32
// bits it ends at 268 + 1024 = 1292 and 4 bytes of padding follow. Equal sizes therefore do not
// prove equal layouts, as name and module show.
ZEL_CLAP_SIZE(clap_param_info, 1320, 1320, 8, 8);
ZEL_CLAP_OFFSET(clap_param_info, id, 0, 0);
ZEL_CLAP_OFFSET(clap_param_info, flags, 4, 4);
ZEL_CLAP_OFFSET(clap_param_info, cookie, 8, 8);
ZEL_CLAP_OFFSET(clap_param_info, name, 16, 12);
ZEL_CLAP_OFFSET(clap_param_info, module, 272, 268);
ZEL_CLAP_OFFSET(clap_param_info, min_value, 1296, 1296);
ZEL_CLAP_OFFSET(clap_param_info, max_value, 1304, 1304);
ZEL_CLAP_OFFSET(clap_param_info, default_value, 1312, 1312);
ZEL_CLAP_SIZE(clap_plugin_params, 48, 24, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_params, get_info, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_params, get_value, 16, 8);
ZEL_CLAP_OFFSET(clap_plugin_params, value_to_text, 24, 12);
ZEL_CLAP_OFFSET(clap_plugin_params, text_to_value, 32, 16);
ZEL_CLAP_OFFSET(clap_plugin_params, flush, 40, 20);
ZEL_CLAP_SIZE(clap_host_params, 24, 12, 8, 4);
ZEL_CLAP_OFFSET(clap_host_params, clear, 8, 4);
ZEL_CLAP_OFFSET(clap_host_params, request_flush, 16, 8);

ZEL_CLAP_SIZE(clap_istream, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_istream, read, 8, 4);
ZEL_CLAP_SIZE(clap_ostream, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_ostream, write, 8, 4);
ZEL_CLAP_SIZE(clap_plugin_state, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_state, load, 8, 4);
// A single function pointer: its offset is 0 by definition, so the size check is enough.
ZEL_CLAP_SIZE(clap_host_state, 8, 4, 8, 4);
ZEL_CLAP_SIZE(clap_plugin_state_context, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_state_context, load, 8, 4);

ZEL_CLAP_SIZE(clap_plugin_latency, 8, 4, 8, 4);
ZEL_CLAP_SIZE(clap_host_latency, 8, 4, 8, 4);
ZEL_CLAP_SIZE(clap_plugin_tail, 8, 4, 8, 4);
ZEL_CLAP_SIZE(clap_host_tail, 8, 4, 8, 4);
ZEL_CLAP_SIZE(clap_plugin_render, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_plugin_render, set, 8, 4);
ZEL_CLAP_SIZE(clap_host_thread_check, 16, 8, 8, 4);
ZEL_CLAP_OFFSET(clap_host_thread_check, is_audio_thread, 8, 4);
ZEL_CLAP_SIZE(clap_host_log, 8, 4, 8, 4);

#undef ZEL_CLAP_SIZE
#undef ZEL_CLAP_OFFSET

}  // namespace zel::clap
