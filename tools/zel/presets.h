// Presets in three forms: the plug-in's raw state chunk, standard .fxp program files (an opaque chunk,
// 'FPCh', or one normalised float per parameter, 'FxCk'), and JSON of plain values keyed by parameter id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace zel::tool {

enum class PresetFormat { Raw, Fxp, Json };

// By extension: .fxp, .json, anything else is a raw chunk.
PresetFormat presetFormatForPath(const std::string& path);
PresetFormat parsePresetFormat(const std::string& name);  // "raw", "fxp", "json"; throws Error otherwise

constexpr int32_t kFxpRoot = vst2::fourCC('C', 'c', 'n', 'K');
constexpr int32_t kFxpChunk = vst2::fourCC('F', 'P', 'C', 'h');   // program as an opaque chunk
constexpr int32_t kFxpParams = vst2::fourCC('F', 'x', 'C', 'k');  // program as normalised floats
constexpr int32_t kFxbChunk = vst2::fourCC('F', 'B', 'C', 'h');   // bank as an opaque chunk

struct FxpFile {
    int32_t kind = kFxpChunk;  // kFxpChunk, kFxpParams or kFxbChunk (read only)
    int32_t formatVersion = 1;
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t count = 0;  // parameters (programs for a bank)
    std::string name;   // at most 27 characters
    std::vector<uint8_t> chunk;
    std::vector<float> params;
};

std::vector<uint8_t> encodeFxp(const FxpFile& fxp);
FxpFile decodeFxp(const std::vector<uint8_t>& bytes, const std::string& path);  // throws Error

// One record of a state chunk in the SDK's layout ("ZELP"), for showing a chunk without its plug-in.
struct StateRecord {
    std::string id;
    float plain = 0.0f;
    float normalised = -1.0f;  // -1 when the chunk carries plain values only
};
struct StateChunk {
    uint32_t version = 0;
    uint32_t count = 0;
    std::vector<StateRecord> records;
    bool complete = false;
    size_t extraBytes = 0;
};
bool decodeStateChunk(const std::vector<uint8_t>& bytes, StateChunk& out);

// The plug-in's current settings as the bytes of a preset file.
std::vector<uint8_t> capturePreset(Host& host, PresetFormat format, const std::string& name);

// Applies a preset file of any of the three forms (recognised by content) to the plug-in. Throws Error for
// an unreadable file, a preset of another plug-in, or one the plug-in refuses.
void applyPresetFile(Host& host, const std::string& path);

// Human-readable description of a preset file.
std::string describePresetFile(const std::string& path);

}  // namespace zel::tool
