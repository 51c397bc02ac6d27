// A CLAP host's transport as the processing context carries it: the block's clap_process::transport, or the
// last transport event taken, moved on to the first frame of each piece the binding cuts the block into.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "../process.h"
#include "abi.h"

namespace zel::clap {

// A time signature part above this is no meter but a host's unset field: the context keeps 4/4.
constexpr uint16_t kMaxTimeSigPart = 128;

inline double beatsOf(clap_beattime position) { return static_cast<double>(position) / CLAP_BEATTIME_FACTOR; }
inline double secondsOf(clap_sectime position) { return static_cast<double>(position) / CLAP_SECTIME_FACTOR; }

// A transport event of the core space, whole, copied out of the host's memory (events need not be aligned).
inline bool transportOf(const clap_event_header* event, clap_event_transport& transport) {
    if (!event) return false;
    clap_event_header header;
    std::memcpy(&header, event, sizeof header);
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_TRANSPORT ||
        header.size < sizeof(clap_event_transport))
        return false;
    std::memcpy(&transport, event, sizeof transport);
    return true;
}

// The host's transport within one block: what it said, and the frame it said it for. It lives on the audio
// thread's stack for one block; nothing of it outlives the block.
class BlockTransport {
public:
    // The block's own transport; null when the host runs free, which leaves every context at its defaults.
    explicit BlockTransport(const clap_event_transport* transport) : known_(transport != nullptr) {
        if (transport) std::memcpy(&said_, transport, sizeof said_);
    }

    // A transport event: from its frame on, the host's new word holds.
    void take(const clap_event_transport& transport, uint32_t frame) {
        said_ = transport;
        known_ = true;
        frame_ = frame;
    }

    // The transport fields of a piece that starts at `frame` of the block, not before the last word taken.
    void fill(ProcessContext& context, uint32_t frame) const {
        if (!known_) return;
        const uint32_t flags = said_.flags;
        context.hasTimeInfo = true;
        context.isPlaying = (flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        context.isRecording = (flags & CLAP_TRANSPORT_IS_RECORDING) != 0;
        context.isLooping = (flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0;
        // A stopped transport stays where it is for the whole block.
        const double elapsed = context.isPlaying && frame > frame_ ? static_cast<double>(frame - frame_) : 0.0;
        context.tempoValid = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite(said_.tempo) && said_.tempo > 0.0;
        const double tempoStep = context.tempoValid ? rampOver(elapsed) : 0.0;
        if (context.tempoValid) context.tempo = said_.tempo + tempoStep * elapsed;
        const bool hasTimeSignature = fillTimeSignature(context, flags);
        context.ppqValid = (flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
        if (context.ppqValid) fillBeats(context, elapsed, tempoStep, hasTimeSignature);
        // Whole samples, as a VST 2 host counts them: the fixed point's error is far below one.
        if (flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE)
            context.samplePosition = std::round(secondsOf(said_.song_pos_seconds) * context.sampleRate) + elapsed;
    }

private:
    // Position, bar start and loop in quarter notes, the position moved on by what `elapsed` frames played.
    void fillBeats(ProcessContext& context, double elapsed, double tempoStep, bool hasTimeSignature) const {
        const double moved = context.tempoValid ? beatsOver(elapsed, tempoStep, context.sampleRate) : 0.0;
        context.ppqPosition = beatsOf(said_.song_pos_beats) + moved;
        context.barStartPpq = beatsOf(said_.bar_start);
        if (moved > 0.0 && hasTimeSignature) context.barStartPpq = barStartAt(context);
        if (context.isLooping) {
            context.loopStartPpq = beatsOf(said_.loop_start_beats);
            context.loopEndPpq = beatsOf(said_.loop_end_beats);
        }
    }

    // The tempo change per frame, where the host ramps and the tempo stays above zero to `elapsed`; else 0.
    double rampOver(double elapsed) const {
        const double step = said_.tempo_inc;
        return std::isfinite(step) && said_.tempo + step * elapsed > 0.0 ? step : 0.0;
    }

    // Quarter notes played over `frames` frames, each frame at its own tempo: tempo + step x frame.
    double beatsOver(double frames, double step, double sampleRate) const {
        const double tempoSum = frames * said_.tempo + step * frames * (frames - 1.0) / 2.0;
        return tempoSum / (60.0 * sampleRate);
    }

    // The host's bar start, moved on by the whole bars the piece's position has passed since, in the host's
    // time signature (the context's own by now).
    static double barStartAt(const ProcessContext& context) {
        const double barStart = context.barStartPpq;
        const double barLength = 4.0 * context.timeSigNumerator / context.timeSigDenominator;
        if (!(context.ppqPosition >= barStart + barLength)) return barStart;
        return barStart + std::floor((context.ppqPosition - barStart) / barLength) * barLength;
    }

    // False, leaving 4/4, where the host gives no time signature or one with a part that is no meter's.
    bool fillTimeSignature(ProcessContext& context, uint32_t flags) const {
        const uint16_t numerator = said_.tsig_num, denominator = said_.tsig_denom;
        if (!(flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) || numerator == 0 || denominator == 0 ||
            numerator > kMaxTimeSigPart || denominator > kMaxTimeSigPart)
            return false;
        context.timeSigNumerator = numerator;
        context.timeSigDenominator = denominator;
        return true;
    }

    clap_event_transport said_{};
    bool known_ = false;
    uint32_t frame_ = 0;  // the frame of the block said_ describes
};

}  // namespace zel::clap
