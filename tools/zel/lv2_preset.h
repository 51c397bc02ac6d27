// LV2 presets of zel plug-ins: the Turtle of a pset:Preset holding the port values and the same state chunk
// as VST 2 (the state property urn:zel:state#chunk, base64), as LV2 hosts and lilv write and read them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::tool {

struct Lv2Preset {
    std::string pluginUri;                             // lv2:appliesTo
    std::string name;                                  // rdfs:label; may be empty
    std::vector<std::pair<std::string, float>> ports;  // port symbol and plain value
    std::vector<uint8_t> chunk;                        // the plug-in's state chunk
};

// The URI an SDK plug-in's LV2 bundle declares when it follows the SDK's rule: urn:<vendor>:<name>, lower
// case, anything but letters and digits as '-'.
std::string defaultLv2Uri(const std::string& vendor, const std::string& name);

// A preset file that lilv loads as it stands; a host lists it once it sits in a bundle whose manifest.ttl
// names it.
std::string encodeLv2Preset(const Lv2Preset& preset);

// Whether the bytes look like an LV2 preset, and its chunk and plug-in read back. Reads the Turtle that
// encodeLv2Preset and lilv write (the state property as a full URI). False when there is no chunk.
bool isLv2Preset(const std::vector<uint8_t>& bytes);
bool decodeLv2Preset(const std::vector<uint8_t>& bytes, Lv2Preset& out);

}  // namespace zel::tool
