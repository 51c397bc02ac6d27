// Presets in every form the tool reads and writes: the plug-in's raw state chunk, program and bank files
// (.fxp, .fxb), JSON of plain values keyed by parameter id, and LV2 presets (.ttl).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fxp.h"
#include "host.h"

namespace zel::tool {

enum class PresetFormat { Raw, Fxp, Fxb, Json, Lv2 };

// By extension (.fxp, .fxb, .json, .ttl and .lv2 for a bundle folder; anything else is a raw chunk), or by name ("raw", "fxp", "fxb",
// "json", "lv2"; throws Error otherwise).
PresetFormat presetFormatForPath(const std::string& path);
PresetFormat parsePresetFormat(const std::string& name);
std::string presetFormatNames();  // "raw, fxp, fxb, json, lv2"
std::string presetFormsText();    // ".fxp, .fxb, .json, .ttl or a raw state chunk", for help texts

// The largest preset file read: far above any plug-in's state (Orvane's is about 2 kB), and far below
// what would fill the memory when a wrong file is named.
constexpr size_t kMaxPresetBytes = size_t{64} << 20;

// The plug-in's current settings as the bytes of a preset file; name is the program name stored in
// .fxp and JSON files (the plug-in's current program name when empty).
std::vector<uint8_t> capturePreset(Host& host, PresetFormat format, const std::string& name);

// Writes the plug-in's current settings to path in the form. An LV2 preset whose path ends in ".lv2" is
// written as a bundle folder with its manifest, which LV2 hosts find on LV2_PATH; an LV2 preset without a
// name is labelled with the file's or folder's name.
void writePreset(Host& host, PresetFormat format, const std::string& path, const std::string& name);

// Applies a preset file of any form (recognised by content; a bundle folder stands for its one preset) to
// the plug-in and returns the program name it carries, empty when it has none. Throws Error for an
// unreadable file, a preset of another plug-in (unique id or LV2 URI), or one the plug-in refuses.
std::string applyPresetFile(Host& host, const std::string& path);

// A description of a preset file without its plug-in.
std::string describePresetFile(const std::string& path);

}  // namespace zel::tool
