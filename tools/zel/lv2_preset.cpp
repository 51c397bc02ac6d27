// LV2 presets: Turtle of a pset:Preset with port values and the state chunk in base64.
#include "lv2_preset.h"

#include <array>
#include <cctype>
#include <cstring>

#include <zel/lv2/vocabulary.h>
#include <zel/text.h>

#include "utf8.h"

namespace zel::tool {

namespace {

// The property as a full IRI in angle brackets. The writer and both readers build it here, so they
// agree on the spelling; a prefixed form of the same property is not found.
std::string chunkProperty() { return "<" + std::string(lv2::kStateChunkUri) + ">"; }

// Where the chunk's literal starts: the first use of the property with a string after it (the file may
// also describe the property itself).
size_t chunkLiteral(const std::string& text) {
    const std::string property = chunkProperty();
    // A use of the property without a string after it, as in its own definition at the end of a
    // written preset, is passed over and the search goes on.
    for (size_t at = text.find(property); at != std::string::npos; at = text.find(property, at + 1)) {
        const size_t value = text.find_first_not_of(" \t\r\n", at + property.size());
        if (value != std::string::npos && text[value] == '"') return value;
    }
    return std::string::npos;
}
// A character's position is its 6-bit value, in both directions: base64() indexes this string and
// unbase64() searches it.
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into 24 bits, first byte on top, and writes them as four 6-bit
// characters. The single byte 0x4D gives 19 and 16, so "TQ==".
std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (n > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        // n bytes fill n + 1 characters; the rest of the four are '=' padding.
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Shifts 6 bits in per character and takes a byte out whenever 8 are waiting. "TQ==" collects 12
// bits, gives 0x4D and drops the 4 left over. On false, out holds whatever was decoded before the
// bad character.
bool unbase64(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding carries no bits and is skipped, as are the line breaks of a wrapped literal.
        if (c == '=' || std::isspace(static_cast<unsigned char>(c))) continue;
        const char* at = std::strchr(kBase64, c);
        // strchr also matches the terminating zero of the alphabet, so a zero byte in the text has
        // to be refused separately.
        if (!at || c == '\0') return false;
        // Old bits fall off the top of the 32-bit value, which does no harm: at most 12 are still
        // waiting to be taken out.
        group = group << 6 | static_cast<uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return true;
}

// A short Turtle string may not contain a raw line break, so control characters become spaces;
// quotes and backslashes are escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out + "\"";
}

constexpr const char* kPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

}  // namespace

// Letters are lowered and everything but letters and digits becomes '-', so the only colons are
// the two written here: "My Vendor" and "EQ 2" give "urn:my-vendor:eq-2".
std::string defaultLv2Uri(const std::string& vendor, const std::string& name) {
    std::string uri = "urn:";
    auto add = [&uri](const std::string& part) {
        for (const char c : part)
            uri += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    };
    add(vendor);
    uri += ':';
    add(name);
    return uri;
}

std::string encodeLv2Preset(const Lv2Preset& preset) {
    std::string out = kPrefixes;
    // "<>" is the document itself, so the preset's address is wherever the file lies and the text
    // need not know its own name.
    out += "<>\n    a pset:Preset ;\n    lv2:appliesTo <" + preset.pluginUri + "> ;\n";
    if (!preset.name.empty()) out += "    rdfs:label " + quoted(preset.name) + " ;\n";
    for (size_t i = 0; i < preset.ports.size(); ++i) {
        // All ports are objects of one lv2:port property, separated by commas. The ';' that closes
        // the list is added after the loop, and only when there were ports, or the Turtle would be
        // malformed.
        out += i == 0 ? "    lv2:port " : " ,\n        ";
        out += "[ lv2:symbol " + quoted(preset.ports[i].first) + " ; pset:value " +
               lv2::turtle::number(preset.ports[i].second) + " ]";
    }
    if (!preset.ports.empty()) out += " ;\n";
    out += "    state:state [\n        " + chunkProperty() + " \"" + base64(preset.chunk) +
           "\"^^xsd:base64Binary\n    ] .\n\n";
    return out + lv2::turtle::stateChunkDefinition();
}

// A quick look at the text only; decodeLv2Preset can still fail on bytes that pass here.
bool isLv2Preset(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    return text.find("@prefix") != std::string::npos && text.find(chunkProperty()) != std::string::npos;
}

bool decodeLv2Preset(const std::vector<uint8_t>& bytes, Lv2Preset& out) {
    out = {};
    const std::string text(bytes.begin(), bytes.end());
    // A short string, or a long one in triple quotes where the writer wrapped the base64 into lines.
    size_t open = chunkLiteral(text);
    if (open == std::string::npos) return false;
    // The triple quote must be tried first: it also starts with a single one, and read that way
    // the literal would look empty.
    const char* quote = text.compare(open, 3, "\"\"\"") == 0 ? "\"\"\"" : "\"";
    open += std::strlen(quote);
    const size_t close = text.find(quote, open);
    if (close == std::string::npos || !unbase64(text.substr(open, close - open), out.chunk)) return false;
    // The plug-in's URI and the label are optional: when one is not found its field stays empty
    // and decoding still succeeds.
    const size_t applies = text.find("lv2:appliesTo <");
    if (applies != std::string::npos) {
        const size_t from = applies + std::strlen("lv2:appliesTo <");
        // If the closing '>' is missing, substr stops at the end of the text, so the rest of the
        // file is taken.
        out.pluginUri = text.substr(from, text.find('>', from) - from);
    }
    const size_t label = text.find("rdfs:label \"");
    if (label != std::string::npos) {
        const size_t from = label + std::strlen("rdfs:label \"");
        out.name = validUtf8(text.substr(from, text.find('"', from) - from));
    }
    // A literal that decodes to no bytes counts as failure, since there is no state to load.
    return !out.chunk.empty();
}

}  // namespace zel::tool
