#include "presets.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "audio.h"
#include "settings.h"
#include "zel/state.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

constexpr size_t kFxpHeader = 56;   // seven integers and the 28-byte name
constexpr size_t kFxbHeader = 156;  // seven integers and 128 reserved bytes
constexpr size_t kNameBytes = 28;

void putBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t getBE(const std::vector<uint8_t>& in, size_t at) {
    return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | uint32_t(in[at + 3]);
}

float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Six significant digits, as a double, so JSON shows 0.71 and -4.5 rather than 0.709999979 and -4.499999
// (the float a plain value comes back as after its trip through the normalised value).
double readableDouble(float f) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 6);
    double d = f;
    std::from_chars(buf, res.ptr, d);
    return d;
}

std::string idText(int32_t id) {
    const std::string cc = fourCCText(id);
    std::string s = cc.empty() ? std::string() : "'" + cc + "', ";
    return s + std::to_string(static_cast<uint32_t>(id));
}

void checkPluginId(Host& host, int32_t presetId, const std::string& path) {
    if (presetId == host.uniqueId()) return;
    throw Error("preset '" + path + "' is for another plug-in (unique id " + idText(presetId) + "), not for " +
                host.displayName() + " (" + idText(host.uniqueId()) + ")");
}

enum class Content { Fxp, Json, Raw };

Content detect(const std::vector<uint8_t>& bytes, const std::string& path, nlohmann::json& json) {
    if (bytes.size() >= 4 && static_cast<int32_t>(getBE(bytes, 0)) == kFxpRoot) return Content::Fxp;
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
    const bool namedJson = presetFormatForPath(path) == PresetFormat::Json;
    if (i < bytes.size() && bytes[i] == '{') {
        try {
            json = nlohmann::json::parse(bytes.begin(), bytes.end());
            if (namedJson || (json.is_object() && json.contains("values"))) return Content::Json;
        } catch (const nlohmann::json::exception& e) {
            if (namedJson) throw Error("preset '" + path + "' is not valid JSON: " + e.what());
        }
    } else if (namedJson) {
        throw Error("preset '" + path + "' is not valid JSON");
    }
    return Content::Raw;
}

void loadChunk(Host& host, const std::vector<uint8_t>& chunk, bool preset, const std::string& path) {
    if (!host.hasChunks()) throw Error(host.displayName() + " keeps no state chunk, so it cannot load '" + path + "'");
    if (!host.setChunk(chunk, preset)) throw Error(host.displayName() + " refused the state in '" + path + "'");
}

void loadJson(Host& host, const nlohmann::json& json, const std::string& path) {
    if (!json.is_object() || !json.contains("values") || !json["values"].is_object())
        throw Error("preset '" + path + "' has no \"values\" object");
    if (json.contains("uniqueId")) {
        if (!json["uniqueId"].is_number_integer()) throw Error("preset '" + path + "' has a malformed \"uniqueId\"");
        checkPluginId(host, static_cast<int32_t>(json["uniqueId"].get<int64_t>()), path);
    }
    auto values = host.plainValues();
    if (!values)
        throw Error(host.displayName() + " does not answer the SDK tool requests, so it cannot load the JSON preset '" +
                    path + "'");
    std::vector<Setting> texts;
    for (const auto& [key, value] : json["values"].items()) {
        int index = -1;
        for (int i = 0; i < host.numParams() && index < 0; ++i)
            if (host.paramId(i) == key) index = i;
        if (index < 0) index = host.findParam(key);
        if (index < 0) {
            std::fprintf(stderr, "zel: warning: preset '%s': unknown parameter '%s' skipped\n", path.c_str(),
                         key.c_str());
            continue;
        }
        if (value.is_number())
            (*values)[static_cast<size_t>(index)] = value.get<float>();
        else if (value.is_boolean())
            (*values)[static_cast<size_t>(index)] = value.get<bool>() ? 1.0f : 0.0f;
        else if (value.is_string())
            texts.push_back({key, value.get<std::string>()});
        else
            throw Error("preset '" + path + "': the value of '" + key + "' is neither a number nor a text");
    }
    if (!host.setPlainValues(*values)) throw Error(host.displayName() + " refused the values in '" + path + "'");
    for (const auto& t : texts) applySetting(host, t);
}

void loadFxp(Host& host, const std::vector<uint8_t>& bytes, const std::string& path) {
    const FxpFile fxp = decodeFxp(bytes, path);
    checkPluginId(host, fxp.pluginId, path);
    if (fxp.kind == kFxpChunk || fxp.kind == kFxbChunk) {
        loadChunk(host, fxp.chunk, fxp.kind == kFxpChunk, path);
        return;
    }
    const int n = std::min<int>(static_cast<int>(fxp.params.size()), host.numParams());
    if (static_cast<int>(fxp.params.size()) != host.numParams())
        std::fprintf(stderr, "zel: warning: preset '%s' holds %zu parameters, %s has %d\n", path.c_str(),
                     fxp.params.size(), host.displayName().c_str(), host.numParams());
    for (int i = 0; i < n; ++i) host.setParameter(i, fxp.params[static_cast<size_t>(i)]);
}

}  // namespace

PresetFormat presetFormatForPath(const std::string& path) {
    auto endsWith = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        if (path.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
        return true;
    };
    if (endsWith(".fxp")) return PresetFormat::Fxp;
    if (endsWith(".json")) return PresetFormat::Json;
    return PresetFormat::Raw;
}

PresetFormat parsePresetFormat(const std::string& name) {
    if (name == "raw") return PresetFormat::Raw;
    if (name == "fxp") return PresetFormat::Fxp;
    if (name == "json") return PresetFormat::Json;
    throw Error("unknown preset format '" + name + "' (raw, fxp, json)");
}

std::vector<uint8_t> encodeFxp(const FxpFile& fxp) {
    std::vector<uint8_t> body;
    putBE(body, static_cast<uint32_t>(fxp.kind));
    putBE(body, static_cast<uint32_t>(fxp.formatVersion));
    putBE(body, static_cast<uint32_t>(fxp.pluginId));
    putBE(body, static_cast<uint32_t>(fxp.pluginVersion));
    putBE(body, static_cast<uint32_t>(fxp.count));
    char name[kNameBytes] = {};
    std::memcpy(name, fxp.name.data(), std::min(fxp.name.size(), kNameBytes - 1));
    body.insert(body.end(), name, name + kNameBytes);
    if (fxp.kind == kFxpParams) {
        for (float v : fxp.params) putBE(body, bitsOfFloat(v));
    } else {
        putBE(body, static_cast<uint32_t>(fxp.chunk.size()));
        body.insert(body.end(), fxp.chunk.begin(), fxp.chunk.end());
    }
    std::vector<uint8_t> out;
    putBE(out, static_cast<uint32_t>(kFxpRoot));
    putBE(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

FxpFile decodeFxp(const std::vector<uint8_t>& bytes, const std::string& path) {
    auto bad = [&](const std::string& why) { return Error("preset '" + path + "' is not a usable .fxp file: " + why); };
    if (bytes.size() < 8 || static_cast<int32_t>(getBE(bytes, 0)) != kFxpRoot) throw bad("no 'CcnK' header");
    if (bytes.size() < 28) throw bad("the header is cut short");
    FxpFile fxp;
    fxp.kind = static_cast<int32_t>(getBE(bytes, 8));
    fxp.formatVersion = static_cast<int32_t>(getBE(bytes, 12));
    fxp.pluginId = static_cast<int32_t>(getBE(bytes, 16));
    fxp.pluginVersion = static_cast<int32_t>(getBE(bytes, 20));
    fxp.count = static_cast<int32_t>(getBE(bytes, 24));
    // The declared size may disagree with the file; read no further than either.
    const size_t declared = size_t{getBE(bytes, 4)} + 8;
    const size_t end = std::min(bytes.size(), declared);
    if (fxp.kind == kFxpChunk || fxp.kind == kFxpParams) {
        if (end < kFxpHeader) throw bad("the header is cut short");
        const char* name = reinterpret_cast<const char*>(bytes.data() + 28);
        fxp.name.assign(name, ::strnlen(name, kNameBytes));
        if (fxp.kind == kFxpParams) {
            if (fxp.count < 0 || static_cast<size_t>(fxp.count) > (end - kFxpHeader) / 4)
                throw bad("it announces " + std::to_string(fxp.count) + " parameters but holds fewer");
            for (int32_t i = 0; i < fxp.count; ++i)
                fxp.params.push_back(floatFromBits(getBE(bytes, kFxpHeader + 4 * static_cast<size_t>(i))));
            return fxp;
        }
        if (end < kFxpHeader + 4) throw bad("the chunk size is missing");
        const size_t size = getBE(bytes, kFxpHeader);
        if (size > end - kFxpHeader - 4) throw bad("the chunk runs past the end of the file");
        fxp.chunk.assign(bytes.begin() + kFxpHeader + 4,
                         bytes.begin() + static_cast<std::ptrdiff_t>(kFxpHeader + 4 + size));
        return fxp;
    }
    if (fxp.kind == kFxbChunk) {
        if (end < kFxbHeader + 4) throw bad("the bank header is cut short");
        const size_t size = getBE(bytes, kFxbHeader);
        if (size > end - kFxbHeader - 4) throw bad("the chunk runs past the end of the file");
        fxp.chunk.assign(bytes.begin() + kFxbHeader + 4,
                         bytes.begin() + static_cast<std::ptrdiff_t>(kFxbHeader + 4 + size));
        return fxp;
    }
    const std::string kind = fourCCText(fxp.kind);
    throw bad("unsupported kind '" + (kind.empty() ? std::to_string(fxp.kind) : kind) +
              "' (FPCh, FxCk and FBCh are read)");
}

bool decodeStateChunk(const std::vector<uint8_t>& bytes, StateChunk& out) {
    out = {};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "ZELP", 4) != 0) return false;
    out.version = zel::le::readU32(bytes.data() + 4);
    out.count = zel::le::readU32(bytes.data() + 8);
    size_t pos = 12;
    const size_t recordTail = out.version >= 2 ? 8 : 4;
    for (uint32_t i = 0; i < out.count; ++i) {
        if (pos >= bytes.size()) return true;
        const size_t len = bytes[pos];
        if (pos + 1 + len + recordTail > bytes.size()) return true;
        StateRecord r;
        r.id.assign(reinterpret_cast<const char*>(bytes.data() + pos + 1), len);
        r.plain = zel::le::readF32(bytes.data() + pos + 1 + len);
        if (out.version >= 2) r.normalised = zel::le::readF32(bytes.data() + pos + 5 + len);
        out.records.push_back(std::move(r));
        pos += 1 + len + recordTail;
    }
    out.complete = true;
    if (pos + 4 <= bytes.size()) out.extraBytes = zel::le::readU32(bytes.data() + pos);
    return true;
}

std::vector<uint8_t> capturePreset(Host& host, PresetFormat format, const std::string& name) {
    switch (format) {
    case PresetFormat::Raw: {
        if (!host.hasChunks())
            throw Error(host.displayName() + " keeps no state chunk; save an .fxp or .json preset instead");
        auto chunk = host.getChunk(true);
        if (chunk.empty()) throw Error(host.displayName() + " returned no state");
        return chunk;
    }
    case PresetFormat::Fxp: {
        FxpFile fxp;
        fxp.pluginId = host.uniqueId();
        fxp.pluginVersion = host.version();
        fxp.count = host.numParams();
        fxp.name = name.empty() ? host.programName(host.program()) : name;
        if (host.hasChunks()) {
            fxp.kind = kFxpChunk;
            fxp.chunk = host.getChunk(true);
            if (fxp.chunk.empty()) throw Error(host.displayName() + " returned no state");
        } else {
            fxp.kind = kFxpParams;
            for (int i = 0; i < host.numParams(); ++i) fxp.params.push_back(host.getParameter(i));
        }
        return encodeFxp(fxp);
    }
    case PresetFormat::Json: {
        auto values = host.plainValues();
        if (!values)
            throw Error(
                host.displayName() +
                " does not answer the SDK tool requests, so it has no plain values to save as JSON; save an .fxp "
                "preset instead");
        nlohmann::ordered_json j;
        j["plugin"] = host.displayName();
        j["uniqueId"] = host.uniqueId();
        j["version"] = host.version();
        if (!name.empty()) j["name"] = name;
        nlohmann::ordered_json v = nlohmann::ordered_json::object();
        for (int i = 0; i < host.numParams(); ++i) {
            std::string id = host.paramId(i);
            if (id.empty()) id = std::to_string(i);
            const double value = readableDouble((*values)[static_cast<size_t>(i)]);
            // Whole numbers (switches, choices, most frequencies) print without a fraction.
            if (value == std::trunc(value) && std::fabs(value) < 1e15)
                v[id] = static_cast<int64_t>(value);
            else
                v[id] = value;
        }
        j["values"] = std::move(v);
        const std::string text = j.dump(2) + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    }
    return {};
}

void applyPresetFile(Host& host, const std::string& path) {
    const auto bytes = readBytes(path);
    if (bytes.empty()) throw Error("preset '" + path + "' is empty");
    nlohmann::json json;
    switch (detect(bytes, path, json)) {
    case Content::Fxp: loadFxp(host, bytes, path); break;
    case Content::Json: loadJson(host, json, path); break;
    case Content::Raw: loadChunk(host, bytes, true, path); break;
    }
}

namespace {

std::string describeChunk(const std::vector<uint8_t>& chunk) {
    std::string out;
    StateChunk state;
    if (!decodeStateChunk(chunk, state)) {
        out += "  " + std::to_string(chunk.size()) + " bytes of plug-in state (not in the SDK's layout)\n";
        return out;
    }
    out += "  SDK state, version " + std::to_string(state.version) + ", " + std::to_string(state.count) +
           " parameters" + (state.complete ? "" : " (cut short)") + "\n";
    for (const auto& r : state.records) {
        std::string line = "    " + r.id;
        line.resize(std::max<size_t>(line.size() + 1, 16), ' ');
        appendGeneral9(line, r.plain);
        if (r.normalised >= 0.0f) {
            line.resize(std::max<size_t>(line.size() + 1, 32), ' ');
            line += "(normalised ";
            appendGeneral9(line, r.normalised);
            line += ")";
        }
        out += line + "\n";
    }
    if (state.extraBytes) out += "  " + std::to_string(state.extraBytes) + " bytes of extra state\n";
    return out;
}

}  // namespace

std::string describePresetFile(const std::string& path) {
    const auto bytes = readBytes(path);
    if (bytes.empty()) throw Error("preset '" + path + "' is empty");
    nlohmann::json json;
    std::string out;
    switch (detect(bytes, path, json)) {
    case Content::Json: return json.dump(2) + "\n";
    case Content::Raw: out = path + ": raw state chunk\n"; return out + describeChunk(bytes);
    case Content::Fxp: {
        const FxpFile fxp = decodeFxp(bytes, path);
        const char* kind = fxp.kind == kFxpChunk    ? "program as an opaque chunk (FPCh)"
                           : fxp.kind == kFxpParams ? "program as parameter values (FxCk)"
                                                    : "bank as an opaque chunk (FBCh)";
        out = path + ": " + kind + "\n";
        out += "  plug-in id: " + idText(fxp.pluginId) + "\n";
        out += "  plug-in version: " + std::to_string(fxp.pluginVersion) + "\n";
        out += std::string("  ") + (fxp.kind == kFxbChunk ? "programs: " : "parameters: ") + std::to_string(fxp.count) +
               "\n";
        if (fxp.kind != kFxbChunk) out += "  name: " + fxp.name + "\n";
        if (fxp.kind == kFxpParams) {
            for (size_t i = 0; i < fxp.params.size(); ++i) {
                std::string line = "    " + std::to_string(i);
                line.resize(10, ' ');
                appendGeneral9(line, fxp.params[i]);
                out += line + "\n";
            }
        } else {
            out += "  chunk: " + std::to_string(fxp.chunk.size()) + " bytes\n" + describeChunk(fxp.chunk);
        }
        return out;
    }
    }
    return out;
}

}  // namespace zel::tool
