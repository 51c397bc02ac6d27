// What the LV2 bundle's Turtle and the presets written for it share, without the LV2 headers: the state
// property that carries the chunk, its definition, and how a number is written.
#pragma once

#include <string>

#include "../text.h"

namespace zel::lv2 {

// The state property that carries the chunk: the same bytes as the VST 2 chunk, for any plug-in.
constexpr const char* kStateChunkUri = "urn:zel:state#chunk";

namespace turtle {

// A decimal or double literal of the shortest text that reads back as the same float ("8000.0", "0.1",
// "1e-05"), so that hosts show the value the descriptor or the chunk holds and not its last float bits.
inline std::string number(float value) {
    std::string out;
    appendShortest(out, value);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The chunk property's description, in full IRIs so that it fits any file's prefixes: validators want a
// type and a label on every property a file uses.
inline std::string stateChunkDefinition() {
    return "<" + std::string(kStateChunkUri) +
           ">\n    a <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
           "    <http://www.w3.org/2000/01/rdf-schema#label> \"state chunk\" ;\n"
           "    <http://www.w3.org/2000/01/rdf-schema#comment> \"The plug-in's whole state: the bytes of its VST 2 "
           "chunk.\" .\n";
}

}  // namespace turtle

}  // namespace zel::lv2
