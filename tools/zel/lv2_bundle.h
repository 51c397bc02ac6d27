// LV2 preset bundles: a folder NAME.lv2 with a manifest.ttl that names its preset files, which is how LV2
// hosts (lilv, jalv, Ardour) find presets on LV2_PATH.
#pragma once

#include <string>

namespace zel::tool {

// Whether a path names a bundle folder: it ends in ".lv2" (any case, a '/' after it allowed).
bool isLv2BundlePath(const std::string& path);

// Writes the preset's Turtle into the bundle folder, creating it, and adds the preset to the manifest.
// Its file is the folder's name without ".lv2" (characters outside letters, digits, '.', '_' and '-' as
// '_') plus ".ttl"; saving again replaces it. A folder whose manifest describes anything but presets (a
// plug-in's own bundle) is refused: throws Error.
void writeLv2PresetBundle(const std::string& folder, const std::string& presetTurtle, const std::string& pluginUri);

// The preset file of a bundle folder: the one preset its manifest names. Throws Error when it names none,
// or several (then the message lists them).
std::string presetFileOfBundle(const std::string& folder);

// The label a preset gets when none is given: the file's or folder's name without its extension.
std::string presetStem(const std::string& path);

}  // namespace zel::tool
