// LV2 preset bundles: the folder, its manifest and the preset file in it.
#include "lv2_bundle.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host.h"
#include "output_file.h"

namespace zel::tool {

namespace {

namespace fs = std::filesystem;

constexpr const char* kManifest = "manifest.ttl";
// A manifest lists files; one larger than this is no bundle's.
constexpr size_t kMaxManifestBytes = size_t{1} << 20;

// Keeps a lone "/" as it is. Trimming matters for more than looks: the standard path type sees an
// empty file name after a final slash, so presetStem would otherwise return nothing for
// "Pad.lv2/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A relative IRI and a file name at once: nothing that would need escaping in either, no hidden file and
// never the manifest's name.
std::string presetFileName(const std::string& stem) {
    std::string name;
    for (const char c : stem) {
        // The cast is needed because isalnum is undefined for negative char values. The
        // replacement is per byte, so a two-byte UTF-8 letter becomes two underscores in the C
        // locale.
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        name += allowed ? c : '_';
    }
    // An empty stem gives "preset.ttl" and ".pad" gives "preset.pad.ttl". A stem of "manifest"
    // would collide with the bundle's own manifest, so the next line makes it
    // "preset-manifest.ttl".
    const std::string file = (name.empty() || name[0] == '.' ? "preset" + name : name) + ".ttl";
    return file == kManifest ? "preset-" + file : file;
}

std::string textOf(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A plain text search for the prefixed name or the tail of the full IRI, without parsing the
// Turtle. The @prefix line for presets does not match by itself, because there '#' is followed by
// '>' and not by "Preset".
bool namesPresets(const std::string& manifest) {
    return manifest.find("pset:Preset") != std::string::npos || manifest.find("presets#Preset") != std::string::npos;
}

// A plug-in's own bundle names its library.
bool namesBinary(const std::string& manifest) {
    return manifest.find("lv2:binary") != std::string::npos || manifest.find("lv2core#binary") != std::string::npos;
}

// A manifest that lists presets and nothing a host would load as a plug-in.
bool describesPresetsOnly(const std::string& manifest) { return namesPresets(manifest) && !namesBinary(manifest); }

// Each entry brings its own @prefix lines, so it can be appended to a manifest whatever that one
// declares; Turtle allows a prefix to be declared again. The file name goes in unescaped, which
// relies on presetFileName having replaced everything an IRI would need escaped.
std::string manifestEntry(const std::string& file, const std::string& pluginUri) {
    return "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n<" +
           file + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + pluginUri + "> ;\n    rdfs:seeAlso <" + file +
           "> .\n";
}

void makeBundleFolder(const std::string& folder) {
    std::error_code error;
    // The error_code form reports a missing path as a status instead of throwing, so a new bundle
    // goes on to the creation below.
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) throw Error("'" + folder + "' exists and is not a folder, so it is no bundle");
        return;
    }
    // Only the last folder level is created, so a mistyped path fails instead of growing a tree. A
    // bare "Pad.lv2" has an empty parent and lands in the current folder.
    const fs::path parent = fs::path(folder).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, error))
        throw Error("cannot write the bundle '" + folder + "': the folder '" + parent.string() + "' does not exist");
    if (!fs::create_directory(folder, error))
        throw Error("cannot create the bundle folder '" + folder + "': " + error.message());
}

// The files a manifest points at with rdfs:seeAlso, in its order and without repeats.
std::vector<std::string> seeAlsoFiles(const std::string& manifest) {
    std::vector<std::string> files;
    const std::string key = "rdfs:seeAlso <";
    // Finds only this exact spelling, with the prefix and a single space, which is the one
    // manifestEntry writes.
    for (size_t at = manifest.find(key); at != std::string::npos; at = manifest.find(key, at + 1)) {
        const size_t from = at + key.size();
        const size_t to = manifest.find('>', from);
        // An IRI without its closing '>' ends the search; what was found before it is kept.
        if (to == std::string::npos) break;
        const std::string file = manifest.substr(from, to - from);
        // The same file listed twice counts once, so presetFileOfBundle does not take a repeated
        // entry for several presets.
        bool seen = false;
        for (const std::string& f : files) seen = seen || f == file;
        if (!seen) files.push_back(file);
    }
    return files;
}

// The value of a hex digit in either case, or -1 for any other character, which fileOfIri uses to
// tell a real escape from a stray '%'.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The file an IRI of the manifest names: relative to the bundle, or a file: IRI; %XX decoded.
std::string fileOfIri(const std::string& folder, const std::string& iri) {
    std::string path = iri.rfind("file://", 0) == 0 ? iri.substr(7) : iri;
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        // Both digits must exist inside the string before they are read. A '%' without two hex
        // digits after it is copied as it stands, so "100%.ttl" stays the same.
        const int high = path[i] == '%' && i + 2 < path.size() ? hexDigit(path[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(path[i + 2]) : -1;
        if (low >= 0) {
            // "%20" gives 2 * 16 + 0 = 32, a space. The skip of two plus the loop's own step
            // passes the whole escape.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    return !decoded.empty() && decoded[0] == '/' ? decoded : folder + "/" + decoded;
}

}  // namespace

bool isLv2BundlePath(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    // Keeps the subtraction below from wrapping around on shorter paths. ".lv2" alone passes.
    if (trimmed.size() < 4) return false;
    std::string extension = trimmed.substr(trimmed.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".lv2";
}

// Only the last extension goes: "x/Warm.Pad.lv2" gives "Warm.Pad".
std::string presetStem(const std::string& path) { return fs::path(withoutTrailingSlashes(path)).stem().string(); }

void writeLv2PresetBundle(const std::string& givenFolder, const std::string& presetTurtle,
                          const std::string& pluginUri) {
    const std::string folder = withoutTrailingSlashes(givenFolder);
    makeBundleFolder(folder);
    const std::string manifestPath = folder + "/" + kManifest;
    std::error_code error;
    const bool hasManifest = fs::exists(manifestPath, error);
    // The old manifest is read in full before anything is written, both to decide whether this
    // bundle may be touched and because the new manifest is its text plus one entry.
    const std::string manifest =
        hasManifest ? textOf(readBytes(manifestPath, kMaxManifestBytes, "an LV2 bundle manifest")) : std::string();
    // An existing manifest that names no preset is refused too, an empty one included; only a
    // missing manifest counts as a fresh bundle.
    if (hasManifest && !describesPresetsOnly(manifest))
        throw Error("'" + folder + "' is a bundle of something other than presets; nothing was written into it");
    const std::string file = presetFileName(presetStem(folder));
    // The preset goes first and the manifest last, so a failure in between never leaves a new
    // manifest entry pointing at a file that was not written.
    writeText(folder + "/" + file, presetTurtle);
    // Already listed, as when saving again under the same name: the preset file has been replaced
    // and the manifest stays untouched.
    if (manifest.find("<" + file + ">") != std::string::npos) return;
    writeText(manifestPath, manifest + (manifest.empty() ? "" : "\n") + manifestEntry(file, pluginUri));
}

std::string presetFileOfBundle(const std::string& givenFolder) {
    const std::string folder = withoutTrailingSlashes(givenFolder);
    const std::string manifestPath = folder + "/" + kManifest;
    std::error_code error;
    if (!fs::is_regular_file(manifestPath, error))
        throw Error("'" + folder + "' is a folder without a manifest.ttl, so it is no LV2 bundle");
    const std::string manifest = textOf(readBytes(manifestPath, kMaxManifestBytes, "an LV2 bundle manifest"));
    // Tested before the presets, because a plug-in's bundle may list presets as well and would
    // otherwise get past the next check.
    if (namesBinary(manifest))
        throw Error("'" + folder + "' is a plug-in's own LV2 bundle: give the preset file in it, if it has one");
    if (!namesPresets(manifest)) throw Error("'" + folder + "' is an LV2 bundle without presets");
    const std::vector<std::string> files = seeAlsoFiles(manifest);
    if (files.empty()) throw Error("the manifest of '" + folder + "' names no preset file");
    if (files.size() > 1) {
        std::string list;
        for (const std::string& f : files) list += (list.empty() ? "" : ", ") + f;
        throw Error("'" + folder + "' holds " + std::to_string(files.size()) + " presets (" + list +
                    "): give the one to use");
    }
    // Only works out the path; whether the file exists is left to the caller.
    return fileOfIri(folder, files.front());
}

}  // namespace zel::tool
