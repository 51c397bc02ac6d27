// Presets: capturing the plug-in's settings in each form, recognising a file's form by its content and
// applying it, and describing a file without the plug-in.
#include "presets.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lv2_bundle.h"
#include "lv2_preset.h"
#include "output_file.h"
#include "settings.h"
#include "utf8.h"
#include "zel/state.h"
#include "zel/text.h"

namespace zel::tool {

namespace {

// One row of the table that four functions walk from top to bottom: two look a format up by
// extension or name, two join the names or extensions into a message. The row order is therefore
// also the order in which users read them.
struct FormatName {
    PresetFormat format;
    const char* name;
    const char* extension;  // null for the form of every other extension
};
constexpr FormatName kFormats[] = {{PresetFormat::Fxp, "fxp", ".fxp"},
                                   {PresetFormat::Fxb, "fxb", ".fxb"},
                                   {PresetFormat::Json, "json", ".json"},
                                   {PresetFormat::Lv2, "lv2", ".ttl"},
                                   {PresetFormat::Raw, "raw", nullptr}};

// Only s is folded to lower case, so suffix must already be lower case: "Lead.FXP" matches ".fxp",
// but a suffix of ".FXP" would match nothing.
bool endsWithIgnoringCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // Keeps s.size() - n below from wrapping round when the text is shorter than the suffix.
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Six significant digits, as a double, so JSON shows 0.71 and -4.5 rather than 0.709999979 and -4.499999
// (the float a plain value comes back as after its trip through the normalised value).
double readableDouble(float f) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 6);
    // from_chars leaves its target alone when it fails, so d starts as the unrounded value.
    double d = f;
    std::from_chars(buf, res.ptr, d);
    return d;
}

std::string readableText(float f) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 6);
    return std::string(buf, res.ptr);
}

// The id goes through uint32_t so that one with its top bit set prints as a large positive number:
// -1 becomes 4294967295.
std::string idText(int32_t id) {
    const std::string cc = fourCCText(id);
    std::string s = cc.empty() ? std::string() : "'" + cc + "', ";
    return s + std::to_string(static_cast<uint32_t>(id));
}

std::string lv2UriOf(Host& host) { return defaultLv2Uri(host.vendor(), host.displayName()); }

// A bundle folder stands for the one preset in it.
std::string presetFileOf(const std::string& path) {
    // With an error_code, is_directory answers false for a missing path instead of throwing, so
    // the path goes on unchanged and the later read reports the problem.
    std::error_code error;
    return std::filesystem::is_directory(path, error) ? presetFileOfBundle(path) : path;
}

// The loaders call this before they hand anything to the plug-in, so a preset for another plug-in
// leaves the current settings as they were.
void checkPluginId(Host& host, int32_t presetId, const std::string& path) {
    if (presetId == host.uniqueId()) return;
    throw Error("preset '" + path + "' is for another plug-in (unique id " + idText(presetId) + "), not for " +
                host.displayName() + " (" + idText(host.uniqueId()) + ")");
}

// What the bytes turned out to be, as opposed to the PresetFormat a path asks for. Program and
// Bank each cover both the chunk form and the form with single parameter values; the decoded
// file's kind tells those apart later.
enum class Content { Program, Bank, Json, Lv2, Raw };

bool looksLikeJson(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
    return i < bytes.size() && bytes[i] == '{';
}

// Tests run from the most to the least specific: program and bank headers, LV2, JSON, and raw
// state for whatever is left. The path matters only when it ends in .json, where text that does
// not parse is an error instead of raw state. json holds a usable document when the result is
// Json; callers must not read it otherwise.
Content detect(const std::vector<uint8_t>& bytes, const std::string& path, nlohmann::json& json) {
    const int32_t kind = fxKind(bytes);
    if (kind == kFxbChunk || kind == kFxbPrograms) return Content::Bank;
    // A file that starts with "CcnK" but has no recognised kind still counts as a program, so that
    // decodeFxp deals with it and it is not passed to the plug-in as a raw chunk.
    if (kind != 0 || (bytes.size() >= 4 && std::memcmp(bytes.data(), "CcnK", 4) == 0)) return Content::Program;
    if (isLv2Preset(bytes)) return Content::Lv2;
    const bool namedJson = presetFormatForPath(path) == PresetFormat::Json;
    if (!looksLikeJson(bytes)) {
        if (namedJson) throw Error("preset '" + path + "' is not valid JSON");
        return Content::Raw;
    }
    try {
        json = nlohmann::json::parse(bytes.begin(), bytes.end());
        // Under another extension an object needs a "values" member to count as JSON. So {"a":1}
        // is Json in x.json, where checkJsonIdentity then refuses it, and Raw in x.txt.
        if (namedJson || (json.is_object() && json.contains("values"))) return Content::Json;
    } catch (const nlohmann::json::exception& e) {
        // Without the .json extension a failed parse is no error: a binary chunk may happen to
        // begin with the byte '{', and it falls through to Raw.
        if (namedJson) throw Error("preset '" + path + "' is not valid JSON: " + e.what());
    }
    return Content::Raw;
}

// preset is true when the chunk holds one program and false when it holds a whole bank; it must
// match the flag the chunk was fetched with in stateChunk.
void loadChunk(Host& host, const std::vector<uint8_t>& chunk, bool preset, const std::string& path) {
    if (!host.hasChunks()) throw Error(host.displayName() + " keeps no state chunk, so it cannot load '" + path + "'");
    if (!host.setChunk(chunk, preset)) throw Error(host.displayName() + " refused the state in '" + path + "'");
}

// ---- JSON ---------------------------------------------------------------------------------------------

int jsonIndex(Host& host, const std::string& key) {
    // An exact parameter id wins over whatever findParam would match, so the keys captureJson
    // writes from ids lead back to the same parameters. A negative result means unknown, and
    // loadJson skips the key.
    for (int i = 0; i < host.numParams(); ++i)
        if (host.paramId(i) == key) return i;
    return host.findParam(key);
}

// Numbers and booleans go into the plain values at once; texts are set afterwards as --set would.
void takeJsonValue(std::vector<float>& values, std::vector<Setting>& texts, int index, const std::string& key,
                   const nlohmann::json& value, const std::string& path) {
    // For example, 1e300 becomes the largest float, since converting a double outside the float
    // range is undefined. The index must be a valid one; loadJson has dropped negative ones by
    // now.
    if (value.is_number())  // saturated: a double beyond the float range has no float to become
        values[static_cast<size_t>(index)] =
            static_cast<float>(std::clamp(value.get<double>(), -double(std::numeric_limits<float>::max()),
                                          double(std::numeric_limits<float>::max())));
    else if (value.is_boolean())
        values[static_cast<size_t>(index)] = value.get<bool>() ? 1.0f : 0.0f;
    else if (value.is_string())
        texts.push_back({key, value.get<std::string>(), "preset '" + path + "': "});
    else
        throw Error("preset '" + path + "': the value of '" + key + "' is neither a number nor a text");
}

void checkJsonIdentity(Host& host, const nlohmann::json& json, const std::string& path) {
    if (!json.is_object() || !json.contains("values") || !json["values"].is_object())
        throw Error("preset '" + path + "' has no \"values\" object");
    // The id is optional, so a hand-written file with nothing but "values" is accepted for
    // whichever plug-in is loaded.
    if (!json.contains("uniqueId")) return;
    if (!json["uniqueId"].is_number_integer()) throw Error("preset '" + path + "' has a malformed \"uniqueId\"");
    // Narrowing to 32 bits lets the signed and the unsigned spelling of an id match: 4294967295
    // and -1 both arrive as -1.
    checkPluginId(host, static_cast<int32_t>(json["uniqueId"].get<int64_t>()), path);
}

// Works in two passes. Numbers and booleans are laid over the current plain values and sent in one
// call, then texts are applied one by one. A value of the wrong type throws during the first pass,
// before the plug-in has been changed.
std::string loadJson(Host& host, const nlohmann::json& json, const std::string& path) {
    checkJsonIdentity(host, json, path);
    // Starting from the current values means that parameters the file does not mention keep their
    // settings.
    auto values = host.plainValues();
    if (!values)
        throw Error(host.displayName() + " does not answer the SDK tool requests, so it cannot load the JSON preset '" +
                    path + "'");
    std::vector<Setting> texts;
    std::vector<std::pair<int, std::string>> numbers;  // checked against the ranges once they are set
    for (const auto& [key, value] : json["values"].items()) {
        const int index = jsonIndex(host, key);
        // An unknown key costs a warning and not the whole preset, so the parameters that do match
        // are still loaded.
        if (index < 0) {
            std::fprintf(stderr, "zel: warning: preset '%s': unknown parameter '%s' skipped\n", path.c_str(),
                         key.c_str());
            continue;
        }
        takeJsonValue(*values, texts, index, key, value, path);
        // Booleans are left out of the range check because they can only have become 0 or 1.
        if (value.is_number()) numbers.emplace_back(index, key);
    }
    if (!host.setPlainValues(*values)) throw Error(host.displayName() + " refused the values in '" + path + "'");
    for (const auto& [index, key] : numbers) {
        const auto& value = json["values"][key];
        warnWhenOutOfRange(host, index, value.get<double>(),
                           "preset '" + path + "': '" + key + "' (" + host.paramName(index) + ")", value.dump());
    }
    // Must follow setPlainValues, which sends the whole array and would overwrite these parameters
    // with their earlier values. nlohmann::json keeps object keys sorted, so texts are applied in
    // key order, not in the order of the file.
    for (const auto& t : texts) applySetting(host, t);
    return json.contains("name") && json["name"].is_string() ? json["name"].get<std::string>() : std::string();
}

// Switches and choices by their label ("on", "48 dB/oct"), everything else as a readable number.
nlohmann::ordered_json jsonValue(Host& host, int index, float plain) {
    // The description may be null or lack a kind; kind is then empty and the value falls through
    // to the plain number.
    const auto* p = paramDescription(host, index);
    const std::string kind =
        p && p->contains("kind") && (*p)["kind"].is_string() ? (*p)["kind"].get<std::string>() : "";
    if (kind == "bool") return plain >= 0.5f ? "on" : "off";
    // p needs no null test here: kind can only be "choice" when it was read from a description.
    if (kind == "choice" && p->contains("choices") && (*p)["choices"].is_array()) {
        const auto& choices = (*p)["choices"];
        // Rounds to the nearest choice, so 1.9999 picks entry 2. An index outside the list, or an
        // entry that is not a string, falls through and is written as a number.
        const auto at = static_cast<long long>(std::lround(plain));
        if (at >= 0 && static_cast<size_t>(at) < choices.size() && choices[static_cast<size_t>(at)].is_string())
            return choices[static_cast<size_t>(at)];
    }
    // 0.709999979 becomes 0.71, and 440.00001 becomes 440, which then passes the whole-number test
    // below.
    const double value = readableDouble(plain);
    // Whole numbers (most frequencies) print without a fraction.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return static_cast<int64_t>(value);
    // Fractions end up here, and so do magnitudes of 1e15 and more, which the test above keeps
    // away from the integer cast.
    return value;
}

std::vector<uint8_t> captureJson(Host& host, const std::string& name) {
    auto values = host.plainValues();
    if (!values)
        throw Error(host.displayName() +
                    " does not answer the SDK tool requests, so it has no plain values to save as JSON; save an .fxp "
                    "preset instead");
    // ordered_json keeps insertion order, so the header fields come first and the values follow in
    // the plug-in's parameter order.
    nlohmann::ordered_json j;
    j["plugin"] = host.displayName();
    j["uniqueId"] = host.uniqueId();
    j["version"] = host.version();
    if (!name.empty()) j["name"] = name;
    nlohmann::ordered_json v = nlohmann::ordered_json::object();
    for (int i = 0; i < host.numParams(); ++i) {
        std::string id = host.paramId(i);
        // Parameters without an id are keyed by index; under an empty key each would replace the
        // one before.
        if (id.empty()) id = std::to_string(i);
        v[id] = jsonValue(host, i, (*values)[static_cast<size_t>(i)]);
    }
    j["values"] = std::move(v);
    const std::string text = j.dump(2) + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

// ---- programs and banks -------------------------------------------------------------------------------

void loadProgramValues(Host& host, const FxpFile& fxp, const std::string& path) {
    // When the counts differ, only the common part is set. Ten values for a plug-in with twelve
    // parameters set 0 to 9 and leave 10 and 11 as they are, with a warning.
    const int n = std::min<int>(static_cast<int>(fxp.params.size()), host.numParams());
    if (static_cast<int>(fxp.params.size()) != host.numParams())
        std::fprintf(stderr, "zel: warning: preset '%s' holds %zu parameters, %s has %d\n", path.c_str(),
                     fxp.params.size(), host.displayName().c_str(), host.numParams());
    for (int i = 0; i < n; ++i) host.setParameter(i, fxp.params[static_cast<size_t>(i)]);
}

// The file's kind decides whether its chunk or its parameter list is used, which is why
// currentProgram must set the kind to match the field it fills.
std::string loadFxp(Host& host, const std::vector<uint8_t>& bytes, const std::string& path) {
    const FxpFile fxp = decodeFxp(bytes, path);
    checkPluginId(host, fxp.pluginId, path);
    if (fxp.kind == kFxpChunk)
        loadChunk(host, fxp.chunk, true, path);
    else
        loadProgramValues(host, fxp, path);
    return fxp.name;
}

// A bank with a chunk is restored in one call. Otherwise the programs are selected and filled one
// after another, and the file's current program is selected at the end.
std::string loadFxb(Host& host, const std::vector<uint8_t>& bytes, const std::string& path) {
    const FxbFile fxb = decodeFxb(bytes, path);
    checkPluginId(host, fxb.pluginId, path);
    if (fxb.kind == kFxbChunk) {
        loadChunk(host, fxb.chunk, false, path);
        return {};
    }
    // Programs beyond what the plug-in has are dropped, and programs the file does not cover stay
    // untouched.
    const int programs = std::min<int>(static_cast<int>(fxb.programs.size()), host.numPrograms());
    for (int i = 0; i < programs; ++i) {
        // setParameter acts on the selected program, so the selection has to come before the
        // values.
        host.setProgram(i);
        loadProgramValues(host, fxb.programs[static_cast<size_t>(i)], path);
    }
    // A current program that was not loaded falls back to the first: with 16 programs in the file,
    // 8 in the plug-in and 12 as current, this gives 0.
    const int current = fxb.currentProgram >= 0 && fxb.currentProgram < programs ? fxb.currentProgram : 0;
    host.setProgram(current);
    // An empty bank has no entry 0 to take a name from.
    return programs > 0 ? fxb.programs[static_cast<size_t>(current)].name : std::string();
}

// An empty answer becomes an error here, so no caller writes a preset without state or tries to
// restore from one.
std::vector<uint8_t> stateChunk(Host& host, bool preset) {
    auto chunk = host.getChunk(preset);
    if (chunk.empty()) throw Error(host.displayName() + " returned no state");
    return chunk;
}

FxpFile currentProgram(Host& host, const std::string& name) {
    FxpFile fxp;
    fxp.pluginId = host.uniqueId();
    fxp.pluginVersion = host.version();
    fxp.count = host.numParams();
    // An empty name means the plug-in's own name for the selected program; currentBank relies on
    // this to give each program its name.
    fxp.name = name.empty() ? host.programName(host.program()) : name;
    fxp.kind = host.hasChunks() ? kFxpChunk : kFxpParams;
    if (host.hasChunks())
        fxp.chunk = stateChunk(host, true);
    else
        for (int i = 0; i < host.numParams(); ++i) fxp.params.push_back(host.getParameter(i));
    return fxp;
}

// A bank: the plug-in's bank chunk, or every program in turn for plug-ins without chunks.
FxbFile currentBank(Host& host) {
    FxbFile fxb;
    fxb.pluginId = host.uniqueId();
    fxb.pluginVersion = host.version();
    // A plug-in that reports no programs still has current settings, so the bank holds at least
    // one.
    fxb.count = std::max(1, host.numPrograms());
    // Read before the loop below changes the selection; it goes into the file and also serves to
    // restore the selection afterwards.
    fxb.currentProgram = host.program();
    if (host.hasChunks()) {
        fxb.kind = kFxbChunk;
        fxb.chunk = stateChunk(host, false);
        return fxb;
    }
    fxb.kind = kFxbPrograms;
    for (int i = 0; i < fxb.count; ++i) {
        if (fxb.count > 1) host.setProgram(i);
        // currentProgram captures whichever program is selected, hence the setProgram just before
        // it.
        fxb.programs.push_back(currentProgram(host, {}));
    }
    if (fxb.count > 1) host.setProgram(fxb.currentProgram);
    return fxb;
}

// ---- descriptions -------------------------------------------------------------------------------------

std::string describeRecord(const zel::state::Record& r) {
    std::string line = "    " + std::string(reinterpret_cast<const char*>(r.id), r.idLength);
    // Pads to column 16 but adds at least one space: a six-letter id ends at 10 and is padded to
    // 16, while a 14-letter id ends at 18 and gets a single space.
    line.resize(std::max<size_t>(line.size() + 1, 16), ' ');
    line += readableText(r.plainValue);
    // A negative normalised value marks a record that has none, so the bracketed part is left out.
    if (r.normalisedValue >= 0.0f) {
        line.resize(std::max<size_t>(line.size() + 1, 32), ' ');
        line += "(normalised " + readableText(r.normalisedValue) + ")";
    }
    return line + "\n";
}

// The chunk as the SDK's reader sees it: the records up to the first that runs past the end, and the
// extra bytes the plug-in would be handed.
std::string describeChunk(const std::vector<uint8_t>& chunk) {
    const zel::state::ChunkReader reader(chunk.data(), chunk.size());
    if (!reader.hasHeader())
        return "  " + std::to_string(chunk.size()) + " bytes of plug-in state (not in the SDK's layout)\n";
    std::string records;
    size_t pos = reader.recordsBegin();
    uint32_t read = 0;
    // readRecord moves pos past each record it reads. The loop ends at the count given in the
    // header or at the first record that cannot be read, whichever comes first.
    for (zel::state::Record record; read < reader.count() && reader.readRecord(pos, record); ++read)
        records += describeRecord(record);
    const bool complete = read == reader.count();
    std::string out = "  SDK state, version " + std::to_string(reader.version()) + ", " +
                      std::to_string(reader.count()) + " parameters" + (complete ? "" : " (cut short)") + "\n" +
                      records;
    // pos marks the start of the extra bytes only after all records have been read. If the header
    // says 40 and reading stops after 12, the 12 are listed with "(cut short)" and no extra state
    // is reported.
    const size_t extraBytes = complete ? reader.extra(pos).size : 0;
    if (extraBytes) out += "  " + std::to_string(extraBytes) + " bytes of extra state\n";
    return out;
}

std::string describeProgram(const FxpFile& fxp, const std::string& indent) {
    std::string out = indent + "plug-in id: " + idText(fxp.pluginId) + "\n";
    out += indent + "plug-in version: " + std::to_string(fxp.pluginVersion) + "\n";
    out += indent + "parameters: " + std::to_string(fxp.count) + "\n";
    out += indent + "name: " + fxp.name + "\n";
    if (fxp.kind == kFxpChunk)
        return out + indent + "chunk: " + std::to_string(fxp.chunk.size()) + " bytes\n" + describeChunk(fxp.chunk);
    for (size_t i = 0; i < fxp.params.size(); ++i) {
        std::string line = indent + "  " + std::to_string(i);
        // Pads the index to a fixed width after the indent so that the values line up in a column.
        line.resize(indent.size() + 8, ' ');
        out += line + readableText(fxp.params[i]) + "\n";
    }
    return out;
}

std::string describeBank(const FxbFile& fxb) {
    std::string out = std::string("  ") +
                      (fxb.kind == kFxbChunk ? "bank as an opaque chunk (FBCh)" : "bank of programs (FxBk)") + "\n";
    out += "  plug-in id: " + idText(fxb.pluginId) + "\n";
    out += "  plug-in version: " + std::to_string(fxb.pluginVersion) + "\n";
    out += "  programs: " + std::to_string(fxb.count) + ", current " + std::to_string(fxb.currentProgram) + "\n";
    if (fxb.kind == kFxbChunk)
        return out + "  chunk: " + std::to_string(fxb.chunk.size()) + " bytes\n" + describeChunk(fxb.chunk);
    for (size_t i = 0; i < fxb.programs.size(); ++i)
        out += "  program " + std::to_string(i) + ":\n" + describeProgram(fxb.programs[i], "    ");
    return out;
}

std::string describeFxp(const FxpFile& fxp) {
    const char* kind =
        fxp.kind == kFxpChunk ? "program as an opaque chunk (FPCh)" : "program as parameter values (FxCk)";
    return std::string("  ") + kind + "\n" + describeProgram(fxp, "  ");
}

}  // namespace

PresetFormat presetFormatForPath(const std::string& path) {
    // A bundle path is tested first because .lv2 is not in the table, where the LV2 row carries
    // .ttl; without this such a path would count as Raw.
    if (isLv2BundlePath(path)) return PresetFormat::Lv2;
    for (const auto& f : kFormats)
        if (f.extension && endsWithIgnoringCase(path, f.extension)) return f.format;
    return PresetFormat::Raw;
}

// Names must match exactly, including case, unlike the extensions. The error lists the accepted
// ones.
PresetFormat parsePresetFormat(const std::string& name) {
    for (const auto& f : kFormats)
        if (name == f.name) return f.format;
    throw Error("unknown preset format '" + name + "' (" + presetFormatNames() + ")");
}

std::string presetFormatNames() {
    std::string out;
    for (const auto& f : kFormats) out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

std::string presetFormsText() {
    std::string out;
    for (const auto& f : kFormats)
        if (f.extension) out += (out.empty() ? "" : ", ") + std::string(f.extension);
    return out + " or a raw state chunk";
}

namespace {

// The float that digits significant digits of v read back as.
float withDigits(float v, int digits) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    // Starts as v, so a failed read gives back the value unrounded.
    float rounded = v;
    std::from_chars(buf, res.ptr, rounded);
    return rounded;
}

// For each plain value, the one of fewest significant digits that the plug-in takes back to the very
// normalised value it holds: 6, not the 6.00000143 that 0.6 of -30..30 gives in single precision. A host
// that sets the ports from a preset after restoring its chunk then changes nothing. The plug-in is tried
// with one more digit at a time and its state restored afterwards.
std::vector<float> shortestExactPlainValues(Host& host, const std::vector<float>& plains) {
    constexpr int kFloatDigits = 9;  // enough for any float to read back as itself
    constexpr float kNear = 1e-5f;   // relative; far beyond a mapping's rounding, far below any step
    // Taken before the first trial value is set, since this is what puts the plug-in back at the
    // end.
    const std::vector<uint8_t> chunk = stateChunk(host, true);
    const size_t count = plains.size();
    std::vector<float> held(count);
    // The normalised values to be met again, bit for bit, by each shortened plain value.
    for (size_t i = 0; i < count; ++i) held[i] = host.getParameter(static_cast<int>(i));
    // Starting from the full values means that a parameter for which no shorter form works keeps
    // its exact plain value.
    std::vector<float> chosen = plains;
    std::vector<bool> found(count, false);  // its shortest exact form is chosen
    // Stops at eight digits: nine would read back as the plain value itself, which chosen already
    // holds.
    for (int digits = 1; digits < kFloatDigits; ++digits) {
        // All parameters are tried together, so there are at most eight calls however many there
        // are. Those already found keep their chosen value while the others get one more digit.
        std::vector<float> tried = chosen;
        for (size_t i = 0; i < count; ++i)
            if (!found[i]) tried[i] = withDigits(plains[i], digits);
        // A refusal ends the search but loses nothing: the forms found so far stay, and the state
        // is still restored below.
        if (!host.setPlainValues(tried)) break;
        for (size_t i = 0; i < count; ++i) {
            const float now = host.getParameter(static_cast<int>(i));
            // Near the plain value too, in case the plug-in ignored the value tried.
            const bool near = std::fabs(tried[i] - plains[i]) <= kNear * (std::fabs(plains[i]) + 1.0f);
            // For a plain value of 440.5, one digit gives 400, which is not near; four digits give
            // 440.5, which is taken if the normalised value comes back identical. For 6.00000143,
            // one digit gives 6, off by about 1.4e-6 where 7e-5 is allowed. Comparing bits leaves
            // no room for a small drift in the normalised value.
            if (found[i] || !near || std::bit_cast<uint32_t>(now) != std::bit_cast<uint32_t>(held[i])) continue;
            chosen[i] = tried[i];
            found[i] = true;
        }
    }
    // Also reached after a refused trial. Failing here is an error because the plug-in may be left
    // with trial values.
    if (!host.setChunk(chunk, true)) throw Error(host.displayName() + " refused its own state");
    return chosen;
}

// An LV2 preset: every port's plain value and the same chunk as the other forms.
std::vector<uint8_t> captureLv2(Host& host, const std::string& name) {
    auto values = host.plainValues();
    // Both are needed: the chunk carries the state, and the plain values fill the ports.
    if (!host.hasChunks() || !values)
        throw Error(host.displayName() + " is no SDK plug-in with a state chunk, so it has no LV2 preset");
    Lv2Preset preset;
    preset.pluginUri = lv2UriOf(host);
    preset.name = name;
    // Fetched before the search below, which sets trial values in the plug-in, so the stored state
    // is the user's own.
    preset.chunk = stateChunk(host, true);
    const std::vector<float> plains = shortestExactPlainValues(host, *values);
    // LV2 port symbols have to be valid C identifiers, so parameter ids pass through cIdentifier
    // first.
    for (int i = 0; i < host.numParams(); ++i)
        preset.ports.emplace_back(cIdentifier(host.paramId(i)), plains[static_cast<size_t>(i)]);
    const std::string text = encodeLv2Preset(preset);
    return {text.begin(), text.end()};
}

// An LV2 preset names its plug-in by URI; one for another plug-in is refused as one of another unique id.
void checkPluginUri(Host& host, const Lv2Preset& preset, const std::string& path) {
    const std::string uri = lv2UriOf(host);
    // A preset that names no plug-in is let through, as a JSON preset without a "uniqueId" is.
    if (preset.pluginUri.empty() || preset.pluginUri == uri) return;
    throw Error("preset '" + path + "' is for another plug-in (" + preset.pluginUri + "), not for " +
                host.displayName() + " (" + uri + ")");
}

Lv2Preset lv2PresetOf(const std::vector<uint8_t>& bytes, const std::string& path) {
    Lv2Preset preset;
    if (!decodeLv2Preset(bytes, preset))
        throw Error("preset '" + path + "' is an LV2 preset without a zel state chunk");
    return preset;
}

// A program file holds 27 bytes of the name; saying so beats a name that silently loses its end.
void warnWhenNameCut(const std::string& name) {
    // This only warns; capturePreset carries on with the whole name, and a name that fits prints
    // nothing.
    const std::string kept = cutUtf8(name, kProgramNameBytes - 1);
    if (kept.size() < name.size())
        std::fprintf(stderr, "zel: warning: a program file holds %zu bytes of the name: \"%s\" is kept of \"%s\"\n",
                     kProgramNameBytes - 1, kept.c_str(), name.c_str());
}

}  // namespace

// The name is made valid UTF-8 once, here, for all forms; captureJson depends on it because
// nlohmann's dump throws on invalid UTF-8.
std::vector<uint8_t> capturePreset(Host& host, PresetFormat format, const std::string& givenName) {
    const std::string name = validUtf8(givenName);
    if (format == PresetFormat::Fxp) warnWhenNameCut(name);
    switch (format) {
    case PresetFormat::Raw:
        if (!host.hasChunks())
            throw Error(host.displayName() + " keeps no state chunk; save an .fxp or .json preset instead");
        return stateChunk(host, true);
    case PresetFormat::Fxp: return encodeFxp(currentProgram(host, name));
    // The given name is not used for a bank: its programs keep the names the plug-in has for them.
    case PresetFormat::Fxb: return encodeFxb(currentBank(host));
    case PresetFormat::Json: return captureJson(host, name);
    case PresetFormat::Lv2: return captureLv2(host, name);
    }
    // Reached only with a value outside the enumeration, as each named format returns above.
    return {};
}

void writePreset(Host& host, PresetFormat format, const std::string& path, const std::string& name) {
    // The .lv2 ending makes a bundle only together with the LV2 format; with another format the
    // path is written as an ordinary file.
    const bool bundle = format == PresetFormat::Lv2 && isLv2BundlePath(path);
    // LV2 hosts list presets by label, and an LV2 preset must have one.
    const std::string label = name.empty() && format == PresetFormat::Lv2 ? presetStem(path) : name;
    // The capture finishes before anything is written, so a plug-in that cannot supply this form
    // leaves an existing file alone.
    const std::vector<uint8_t> bytes = capturePreset(host, format, label);
    if (!bundle) return writeBytes(path, bytes);
    writeLv2PresetBundle(path, std::string(bytes.begin(), bytes.end()), lv2UriOf(host));
}

std::string applyPresetFile(Host& host, const std::string& givenPath) {
    const std::string path = presetFileOf(givenPath);
    const auto bytes = readBytes(path, kMaxPresetBytes, "a preset");
    // Without this an empty file would be detected as Raw and handed to the plug-in as a chunk of
    // no bytes.
    if (bytes.empty()) throw Error("preset '" + path + "' is empty");
    nlohmann::json json;
    switch (detect(bytes, path, json)) {
    case Content::Program: return loadFxp(host, bytes, path);
    case Content::Bank: return loadFxb(host, bytes, path);
    case Content::Json: return loadJson(host, json, path);
    // Only the chunk is applied. The port values in the file are not used here, as the chunk was
    // captured from the same settings.
    case Content::Lv2: {
        const Lv2Preset preset = lv2PresetOf(bytes, path);
        checkPluginUri(host, preset, path);
        loadChunk(host, preset.chunk, true, path);
        return preset.name;
    }
    // Raw state carries no plug-in id to compare, so the plug-in's own answer to setChunk is the
    // only check.
    case Content::Raw: loadChunk(host, bytes, true, path); return {};
    }
    return {};
}

// Goes through the same detection as applyPresetFile but has no Host, so ids and URIs are printed
// and not compared.
std::string describePresetFile(const std::string& givenPath) {
    const std::string path = presetFileOf(givenPath);
    const auto bytes = readBytes(path, kMaxPresetBytes, "a preset");
    if (bytes.empty()) throw Error("preset '" + path + "' is empty");
    nlohmann::json json;
    switch (detect(bytes, path, json)) {
    // Prints the parsed document, not the file's text: keys come out sorted and indented, and a
    // .json file without "values" is shown as well.
    case Content::Json: return json.dump(2) + "\n";
    case Content::Raw: return path + ": raw state chunk\n" + describeChunk(bytes);
    case Content::Program: return path + ":\n" + describeFxp(decodeFxp(bytes, path));
    case Content::Bank: return path + ":\n" + describeBank(decodeFxb(bytes, path));
    case Content::Lv2: {
        // As when loading, an LV2 preset without a state chunk is an error, so there is a chunk to
        // describe below.
        const Lv2Preset preset = lv2PresetOf(bytes, path);
        return path + ": LV2 preset for " + preset.pluginUri +
               (preset.name.empty() ? "" : ", \"" + preset.name + "\"") + "\n" + describeChunk(preset.chunk);
    }
    }
    return {};
}

}  // namespace zel::tool
