// The out-of-line members of zel::Plugin, in one place: the processing wrapper, the state chunk, the tool
// requests and the MPE extension. plugin.h includes this file at its end; the headers of those roles
// (process.h, state.h, sdk_tools.h, mpe.h) hold their own types and helpers and know nothing of Plugin.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "mpe.h"
#include "plugin.h"
#include "process.h"
#include "rounding.h"
#include "sdk_tools.h"
#include "state.h"

namespace zel {

// ---- The processing wrapper -------------------------------------------------------------------------
// One host block around process(): the floating-point mode, pending preparation and reset, the block's MIDI
// and transport, output clearing and the MIDI hand-over.

template <class TransportQuery>
void Plugin::internalProcess(float** inputs, float** outputs, int numFrames, const TransportQuery& queryTransport) {
    if (numFrames <= 0) return;  // nothing to play; late MIDI would otherwise get a negative offset
    ScopedFlushDenormals flushDenormals;

    if (!prepared) {
        prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : numFrames);
        prepared = true;
    }
    // Read before the exchange clears it: most blocks find nothing pending and need no locked exchange.
    if (resetPending.load(std::memory_order_relaxed) && resetPending.exchange(false, std::memory_order_acq_rel))
        reset();
    if (numFrames > maxBlockSize) maxBlockSize = numFrames;

    ProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.numInputs = numInputs;
    context.numOutputs = numOutputs;
    context.numFrames = numFrames;

    if (midiInCount >= 2) detail::sortMidiByOffset(midiIn, midiInCount);
    for (int i = 0; i < midiInCount; ++i)
        if (midiIn[i].deltaFrames >= numFrames) midiIn[i].deltaFrames = numFrames - 1;
    context.midiEvents = midiIn;
    context.numMidiEvents = midiInCount;
    context.sampleRate = sampleRate;

    queryTransport(*this, context);

    if (outputs && !writesEveryOutput) {
        for (int j = 0; j < numOutputs; ++j) {
            float* out = outputs[j];
            if (!out || detail::isInputBuffer(out, inputs, numInputs)) continue;
            for (int k = 0; k < numFrames; ++k) out[k] = 0.0f;
        }
    }

    midiOutCount = 0;
    try {
        process(context);
    } catch (...) {
        // The block's events are spent either way; replaying them with the next block would be wrong.
        midiInCount = 0;
        midiOutCount = 0;
        throw;
    }
    midiInCount = 0;
    flushMidiOut();
}

inline void Plugin::flushMidiOut() {
    if (midiOutCount <= 0 || !hostCallback || !effect || !sendsMidi) return;
    const int count = midiOutCount > kMidiCapacity ? kMidiCapacity : midiOutCount;
    for (int i = 0; i < count; ++i) {
        vst2::VstMidiEvent& e = midiOutEvents[i];
        e = vst2::VstMidiEvent{};
        e.type = vst2::kVstMidiType;
        e.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent));
        e.deltaFrames = midiOut[i].deltaFrames;
        for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(midiOut[i].data[b]);
        midiOutEventPointers[i] = reinterpret_cast<vst2::VstEvent*>(&e);
    }
    midiOutList.numEvents = count;
    midiOutList.reserved = 0;
    for (int i = 0; i < count; ++i) midiOutList.events[i] = midiOutEventPointers[i];
    hostProcessEvents(reinterpret_cast<vst2::VstEvents*>(&midiOutList));
    midiOutCount = 0;
}

// ---- The state chunk ---------------------------------------------------------------------------------

inline std::vector<uint8_t>& Plugin::internalSaveState() {
    stateBuffer.clear();
    // Byte by byte: g++ 12 (MinGW) misreads a range insert into a just-cleared vector as an overflow.
    for (const uint8_t byte : state::kMagic) stateBuffer.push_back(byte);
    le::appendU32(stateBuffer, state::kVersion);
    le::appendU32(stateBuffer, static_cast<uint32_t>(params.size()));
    for (int i = 0; i < numParams(); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        const size_t idLength = std::min(id.size(), kMaxParamIdBytes);
        stateBuffer.push_back(static_cast<uint8_t>(idLength));
        stateBuffer.insert(stateBuffer.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength));
        const float n = normalised(i);
        le::appendF32(stateBuffer, params[static_cast<size_t>(i)].toPlain(n));
        le::appendF32(stateBuffer, n);
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    le::appendU32(stateBuffer, static_cast<uint32_t>(extra.size()));
    stateBuffer.insert(stateBuffer.end(), extra.begin(), extra.end());
    return stateBuffer;
}

inline bool Plugin::internalLoadState(const uint8_t* data, size_t size) {
    const state::ChunkReader chunk(data, size);
    // The whole chunk is checked first: a refused one changes nothing and schedules no reset.
    const size_t recordsEnd = chunk.recordsEnd();
    if (recordsEnd == 0) return false;

    const uint8_t mask = lockMask();
    state::Record record;
    for (size_t pos = chunk.recordsBegin(); pos < recordsEnd && chunk.readRecord(pos, record);) {
        const int index = state::findParam(params, record);
        if (index < 0 || isLocked(index, mask)) continue;
        storeNormalised(index, state::chosenNormalised(params[static_cast<size_t>(index)], record));
    }
    const state::Extra extra = chunk.extra(recordsEnd);
    if (extra.size != 0) loadExtraState(extra.data, extra.size);
    resetPending.store(true, std::memory_order_release);
    return true;
}

// ---- The tool requests -------------------------------------------------------------------------------

inline int Plugin::internalSdkTool(int command, void* data) {
    if (!data) return 0;
    switch (command) {
    case kSdkToolDescribe: {
        std::string& out = sdkToolText;
        out.clear();
        out += "{\"sdkTools\":1,\"name\":";
        json::appendString(out, name);
        out += ",\"vendor\":";
        json::appendString(out, vendor);
        out += ",\"uniqueId\":";
        appendInt(out, static_cast<uint32_t>(uniqueId));
        out += ",\"version\":";
        json::appendNumber(out, version);
        out += ",\"isInstrument\":";
        json::appendBool(out, isInstrument);
        out += ",\"mpe\":";
        json::appendBool(out, mpeEnabledParam >= 0);
        out += ",\"numInputs\":";
        json::appendNumber(out, numInputs);
        out += ",\"numOutputs\":";
        json::appendNumber(out, numOutputs);
        out += ",\"params\":[";
        for (int i = 0; i < numParams(); ++i) {
            if (i) out += ',';
            json::appendParam(out, i, params[static_cast<size_t>(i)]);
        }
        out += "],\"programs\":";
        json::appendArray(out, programs, json::appendProgram);
        out += '}';
        const char* text = out.c_str();
        std::memcpy(data, &text, sizeof text);
        return static_cast<int>(out.size());
    }
    case kSdkToolSetPlainValues: {
        // The record is a count followed by the floats; read it byte-wise, the host need not align it.
        const auto* bytes = static_cast<const uint8_t*>(data);
        int32_t count = 0;
        std::memcpy(&count, bytes, sizeof count);
        if (count != numParams()) return 0;
        for (int i = 0; i < count; ++i) {
            float plainValue = 0.0f;
            std::memcpy(&plainValue, bytes + sizeof count + sizeof(float) * static_cast<size_t>(i), sizeof plainValue);
            storeNormalised(i, clamp01(params[static_cast<size_t>(i)].toNormalised(plainValue)));
        }
        resetPending.store(true, std::memory_order_release);
        return count;
    }
    case kSdkToolGetPlainValues: {
        if (numParams() == 0) return 0;
        auto* bytes = static_cast<uint8_t*>(data);
        for (int i = 0; i < numParams(); ++i) {
            const float plainValue = plain(i);
            std::memcpy(bytes + sizeof(float) * static_cast<size_t>(i), &plainValue, sizeof plainValue);
        }
        return numParams();
    }
    default: return 0;
    }
}

// ---- The MPE extension -------------------------------------------------------------------------------

namespace detail {
// A plug-in with MPE must name existing parameters for all of the extension's indices. One that names a
// wrong index is treated as having no MPE: its requests answer 0 instead of reading outside the list.
inline bool hasUsableMpe(const Plugin& p) {
    return p.isValidParam(p.mpeEnabledParam) && p.isValidParam(p.mpeZoneParam) &&
           p.isValidParam(p.mpeMemberChannelsParam) && p.isValidParam(p.mpePitchBendRangeParam) &&
           p.isValidParam(p.lockGroup1Param);
}
}  // namespace detail

inline MpeSettings Plugin::mpe() const {
    MpeSettings s;
    if (!detail::hasUsableMpe(*this)) return s;
    s.enabled = plain(mpeEnabledParam) >= 0.5f;
    s.zone = roundToInt(plain(mpeZoneParam)) == 1 ? 1 : 0;
    s.memberChannels = roundToInt(plain(mpeMemberChannelsParam));
    s.pitchBendRange = roundToInt(plain(mpePitchBendRangeParam));
    return s;
}

inline void Plugin::writeMpeParam(int index, float target) {
    if (!isValidParam(index)) return;
    if (target == plain(index)) return;
    storeNormalised(index, params[static_cast<size_t>(index)].toNormalised(target));
    hostAutomate(index, normalised(index));
}

inline void Plugin::setMpe(const MpeSettings& settings) {
    if (!detail::hasUsableMpe(*this)) return;
    writeMpeParam(mpeEnabledParam, settings.enabled ? 1.0f : 0.0f);
    writeMpeParam(mpeZoneParam, settings.zone == 1 ? 1.0f : 0.0f);
    writeMpeParam(mpeMemberChannelsParam, static_cast<float>(detail::clampInt(settings.memberChannels, 1, 15)));
    writeMpeParam(mpePitchBendRangeParam, static_cast<float>(detail::clampInt(settings.pitchBendRange, 0, 96)));
}

inline int Plugin::internalMpeExtension(int type, void* record) {
    if (!record || !detail::hasUsableMpe(*this)) return 0;
    auto* r = static_cast<MpeVendorRecord*>(record);
    if (r->size < static_cast<int32_t>(sizeof(MpeVendorRecord))) return 0;
    if (type == kMpeGet) {
        const MpeSettings s = mpe();
        const int32_t n = detail::clampInt(s.memberChannels, 1, 15);
        const bool upper = s.zone == 1;
        r->version = 1;
        r->enabled = s.enabled ? 1 : 0;
        r->upperZone = upper ? 1 : 0;
        r->firstMemberChannel = upper ? 15 - n : 1;
        r->lastMemberChannel = upper ? 14 : n;
        r->pitchBendRange = s.pitchBendRange;
        std::memset(r->reserved, 0, sizeof r->reserved);
        return 1;
    }
    if (type == kMpeSet) {
        MpeSettings s;
        s.enabled = r->enabled != 0;
        const bool upper = r->upperZone == 1;
        s.zone = upper ? 1 : 0;
        // 15 - first is computed in 64 bits so that an extreme host value cannot overflow.
        const int64_t channels = upper ? 15 - static_cast<int64_t>(r->firstMemberChannel) : r->lastMemberChannel;
        s.memberChannels = static_cast<int32_t>(channels < 1 ? 1 : (channels > 15 ? 15 : channels));
        s.pitchBendRange = detail::clampInt(r->pitchBendRange, 0, 96);
        setMpe(s);
        writeMpeParam(lockGroup1Param, s.enabled ? 1.0f : 0.0f);
        return 1;
    }
    return 0;
}

}  // namespace zel
