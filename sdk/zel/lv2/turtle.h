// The LV2 bundle's Turtle, written from a plug-in's descriptors at build time: the manifest and the plug-in's
// description with its audio ports and one control port per parameter, in the port order of the binding.
#pragma once

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "ports.h"
#include "vocabulary.h"
#include "../plugin.h"
#include "../text.h"

namespace zel::lv2 {

namespace turtle {

// A Turtle string literal.
inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // A bare quote or backslash would end or corrupt the literal, so each gets a backslash in
        // front: 5" becomes 5\" in the file.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Other control characters, such as tab, turn into a space. The cast to unsigned keeps
            // UTF-8 bytes of 0x80 and above out of this branch where char is signed.
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A port symbol: LV2 requires a C identifier; the parameter id is one unless the author chose otherwise.
inline std::string symbolOf(const std::string& id) { return cIdentifier(id); }

// The LV2 unit of a unit text, or null when the vocabulary has none for it.
inline const char* unitOf(const std::string& unit) {
    // Pairs of unit text and local name in the units vocabulary. The match is exact and
    // case-sensitive, so each accepted spelling needs its own row; a text without one is written
    // as a custom unit by unitProperty.
    static constexpr const char* kUnits[][2] = {
        {"dB", "db"},      {"Hz", "hz"},     {"kHz", "khz"},          {"MHz", "mhz"},
        {"ms", "ms"},      {"s", "s"},       {"min", "min"},          {"%", "pc"},
        {"ct", "cent"},    {"cent", "cent"}, {"cents", "cent"},       {"bpm", "bpm"},
        {"BPM", "bpm"},    {"oct", "oct"},   {"st", "semitone12TET"}, {"semitones", "semitone12TET"},
        {"deg", "degree"}, {"bar", "bar"},   {"beat", "beat"}};
    for (const auto& entry : kUnits)
        if (unit == entry[0]) return entry[1];
    return nullptr;
}

// A parameter without a unit text of its own may show one in its value texts ("20 Hz", "5 ms"): taken at
// the bottom of the range, where the text shows the plain value itself, that is the unit of its values.
inline std::string displayedUnit(Plugin& plugin, int index) {
    const Param& param = plugin.params[static_cast<size_t>(index)];
    if (param.kind != Param::Float) return {};
    // The range may be declared upside down, so the bottom is the smaller of the two ends.
    const float lowest = std::fmin(param.min, param.max);
    std::string shown;
    // The plug-in's own formatting comes first; the parameter's display is used only when that
    // declines.
    if (!plugin.formatValue(index, lowest, shown)) shown = param.display(lowest);
    double shownNumber = 0.0;
    const size_t unitAt = parseNumber(shown.c_str(), shownNumber);
    // The text must show the plain value to within 5 %, or its unit is for a rescaled number. A
    // bottom of 20 shown as "20 Hz" passes, while 1000 shown as "1 kHz" is off by 999 against a
    // tolerance of 50 and yields no unit. The 1e-6 leaves some room when the bottom is 0.
    if (unitAt == 0 || std::fabs(shownNumber - lowest) > 0.05 * std::fabs(lowest) + 1e-6) return {};
    std::string unit = shown.substr(unitAt);
    while (!unit.empty() && detail::isCSpace(unit.front())) unit.erase(0, 1);
    return unit;
}

// Returns a continuation of the port's property list: it opens with its own semicolon, so an empty
// unit adds nothing and leaves no stray separator.
inline std::string unitProperty(const std::string& unit) {
    if (unit.empty()) return {};
    if (const char* known = unitOf(unit)) return std::string(" ;\n        units:unit units:") + known;
    // The render text is a printf-style format, so a percent sign within the unit is doubled: "%
    // wet" becomes "%f %% wet". A lone "%" never gets here, as unitOf knows it.
    std::string render = "%f ";
    for (const char c : unit) render += c == '%' ? std::string("%%") : std::string(1, c);
    return " ;\n        units:unit [ a units:Unit ; rdfs:label " + quoted(unit) + " ; units:symbol " + quoted(unit) +
           " ; units:render " + turtle::quoted(render) + " ]";  // not std::quoted, which takes a non-const string
}

// Each choice is labelled with its position in the list as the port value: {"Low", "High"} gives
// Low 0 and High 1. Reordering the choices therefore changes what a stored port value means. The
// first point opens the predicate, later ones follow by comma, and no choices give an empty
// string.
inline std::string scalePoints(const Param& param) {
    std::string out;
    for (size_t k = 0; k < param.choices.size(); ++k) {
        out += k == 0 ? " ;\n        lv2:scalePoint " : " ,\n            ";
        out += "[ rdfs:label " + quoted(param.choices[k]) + " ; rdf:value " + number(static_cast<float>(k)) + " ]";
    }
    return out;
}

inline std::string portProperties(const Param& param) {
    std::string properties;
    // The first property opens the predicate and the rest join it by comma, so a Choice yields
    // "lv2:portProperty lv2:integer , lv2:enumeration" and a parameter with no property yields
    // nothing.
    auto add = [&properties](const char* property) {
        properties += properties.empty() ? " ;\n        lv2:portProperty " : " , ";
        properties += property;
    };
    if (param.kind == Param::Bool) add("lv2:toggled");
    if (param.kind == Param::Int || param.kind == Param::Choice) add("lv2:integer");
    if (param.kind == Param::Choice) add("lv2:enumeration");
    if (param.usesLogMapping()) add("pprops:logarithmic");
    if (!param.automatable) add("pprops:notAutomatic");
    return properties;
}

// The descriptor's default as written, within the range; whole-number kinds on their step. Not through the
// normalised value, whose float rounding would show 8000 Hz as 7999.99951.
inline float plainDefault(const Param& param, float lowest, float highest) {
    if (param.kind != Param::Float) return param.toPlain(param.toNormalised(param.defaultValue));
    // A default outside the range is pulled to the nearer end: 30000 in a range of 20 to 20000 is
    // written as 20000.
    return std::fmin(std::fmax(param.defaultValue, lowest), highest);
}

// The index counts across all ports, the channel within its direction from 0. With two inputs, the
// second output has index 3, channel 1 and symbol out_2. bundleProblem reserves these same
// symbols, so both must change together.
inline std::string audioPort(int index, bool input, int channel) {
    const char* word = input ? "in" : "out";
    const std::string label = std::string(input ? "In " : "Out ") + std::to_string(channel + 1);
    return "    [\n        a lv2:AudioPort , " + std::string(input ? "lv2:InputPort" : "lv2:OutputPort") +
           " ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol \"" + word + "_" +
           std::to_string(channel + 1) + "\" ;\n        lv2:name " + quoted(label) + "\n    ]";
}

// Here port is the index among all ports and index the parameter's place in the list: with two
// inputs and two outputs, parameter 0 is port 4.
inline std::string controlPort(Plugin& plugin, int port, int index) {
    const Param& param = plugin.params[static_cast<size_t>(index)];
    const float lowest = std::fmin(param.min, param.max), highest = std::fmax(param.min, param.max);
    const float defaultValue = plainDefault(param, lowest, highest);
    const std::string unit = param.unit.empty() ? displayedUnit(plugin, index) : param.unit;
    // The unit, property and scale point parts each bring their own leading semicolon, so they may
    // be empty and follow the maximum directly.
    return "    [\n        a lv2:ControlPort , lv2:InputPort ;\n        lv2:index " + std::to_string(port) +
           " ;\n        lv2:symbol " + quoted(symbolOf(param.id)) + " ;\n        lv2:name " + quoted(param.name) +
           " ;\n        lv2:default " + number(defaultValue) + " ;\n        lv2:minimum " + number(lowest) +
           " ;\n        lv2:maximum " + number(highest) + unitProperty(unit) + portProperties(param) +
           scalePoints(param) + "\n    ]";
}

// A prefixed name written anywhere in the plug-in's description needs its prefix declared here, or
// the file does not parse.
constexpr const char* kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                  "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                                  "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                  "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

}  // namespace turtle

// Why a plug-in cannot be described as an LV2 bundle, or empty when it can.
inline std::string bundleProblem(const Plugin& plugin) {
    if (plugin.receivesMidi || plugin.sendsMidi || plugin.isInstrument) return "MIDI has no LV2 port in this binding";
    std::set<std::string> symbols;
    // The audio symbols go in first, so a parameter whose id is "in_1" is refused when the plug-in
    // has an input.
    for (int c = 0; c < plugin.numInputs; ++c) symbols.insert("in_" + std::to_string(c + 1));
    for (int c = 0; c < plugin.numOutputs; ++c) symbols.insert("out_" + std::to_string(c + 1));
    for (const Param& param : plugin.params) {
        // The symbols are compared, not the ids: two different ids that cIdentifier turns into the
        // same symbol collide too.
        if (!symbols.insert(turtle::symbolOf(param.id)).second)
            return "parameter \"" + param.id + "\" gives a port symbol another port has";
        if (!std::isfinite(param.min) || !std::isfinite(param.max) || !std::isfinite(param.defaultValue))
            return "parameter \"" + param.id + "\" has a range or default that is not a finite number";
    }
    return {};
}

// The manifest declares its own two prefixes, as it is a separate file. Both file names are
// relative, so the library and the description must lie beside it.
inline std::string manifestTurtle(const char* uri, const std::string& binary, const std::string& pluginFile) {
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n<" +
           std::string(uri) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary + "> ;\n    rdfs:seeAlso <" +
           pluginFile + "> .\n";
}

inline std::string pluginTurtle(Plugin& plugin, const char* uri, const char* pluginClass) {
    std::string out = turtle::kPrefixes;
    out += "<" + std::string(uri) + ">\n    a lv2:Plugin , lv2:" + pluginClass + " , doap:Project ;\n";
    out += "    doap:name " + turtle::quoted(plugin.name) + " ;\n";
    out += "    doap:maintainer [ foaf:name " + turtle::quoted(plugin.vendor) + " ] ;\n";
    // The features are optional because the binding also runs without them: with no URID map it
    // skips the block length options, and save and restore report a missing feature.
    out += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n";
    // These are the two options applyBlockLength reads, written in full because kPrefixes has no
    // prefix for them.
    out += "    opts:supportedOption <http://lv2plug.in/ns/ext/buf-size#maxBlockLength> ,\n";
    out += "        <http://lv2plug.in/ns/ext/buf-size#nominalBlockLength> ;\n";
    out += "    lv2:extensionData state:interface ;\n";
    out += "    lv2:port\n";
    // Instance::connect sorts port indices by this same layout, so the order of the three loops
    // below must follow it. Two inputs, two outputs and three parameters take indices 0-1, 2-3 and
    // 4-6.
    const PortLayout layout = portLayoutOf(plugin);
    std::string ports;
    auto add = [&ports](const std::string& port) { ports += (ports.empty() ? "" : " ,\n") + port; };
    for (int c = 0; c < layout.audioInputs; ++c) add(turtle::audioPort(c, true, c));
    for (int c = 0; c < layout.audioOutputs; ++c) add(turtle::audioPort(layout.firstOutput() + c, false, c));
    for (int i = 0; i < layout.controls; ++i) add(turtle::controlPort(plugin, layout.firstControl() + i, i));
    // The full stop ends the one long statement about the plug-in; the state chunk's definition
    // follows it as separate text.
    return out + ports + " .\n\n" + turtle::stateChunkDefinition();
}

inline bool writeTextFile(const std::string& path, const std::string& text) {
    // Binary mode keeps line ends the same on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
    // in the state tested next. A failed open shows there too.
    file.close();
    return static_cast<bool>(file);
}

// The generator's main: <bundle folder> <library file name>. Writes manifest.ttl and <library stem>.ttl.
template <class PluginClass>
int writeBundleTurtle(int argc, char** argv, const char* uri, const char* pluginClass) {
    // The count includes the program's name. Wrong usage exits with 2, a failure with 1, success
    // with 0.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bundle folder> <library file name>\n", argv[0]);
        return 2;
    }
    try {
        auto plugin = std::make_unique<PluginClass>();
        // Checked before anything is written, so a plug-in that is refused leaves the bundle
        // folder untouched.
        const std::string problem = bundleProblem(*plugin);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: cannot describe %s as LV2: %s\n", argv[0], plugin->name, problem.c_str());
            return 1;
        }
        const std::string folder = argv[1];
        const std::string binary = argv[2];
        // Only the last extension goes: "my.plug.so" gives "my.plug.ttl". With no dot the whole
        // name is kept and ".ttl" added.
        const std::string pluginFile = binary.substr(0, binary.find_last_of('.')) + ".ttl";
        // The folder must already exist, as opening a file does not create it. If the manifest
        // fails, the description is not attempted; if the description fails, the manifest stays
        // behind.
        if (!writeTextFile(folder + "/manifest.ttl", manifestTurtle(uri, binary, pluginFile)) ||
            !writeTextFile(folder + "/" + pluginFile, pluginTurtle(*plugin, uri, pluginClass))) {
            std::fprintf(stderr, "%s: cannot write the Turtle into %s\n", argv[0], folder.c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}

}  // namespace zel::lv2
