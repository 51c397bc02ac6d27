// Plug-in libraries found by path or by bare name.
#include "plugin_path.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host.h"
#include "lower_case.h"

namespace zel::tool {

namespace {

namespace fs = std::filesystem;

// Turns what the user typed for a plug-in into a path to load. findPlugin() passes on anything
// with a slash, then tries the current folder, then gathers the folders of pluginFolders() with
// their direct subfolders and has findIn() go through them. A folder that is missing or cannot be
// read simply yields no match; an error is thrown only when the whole search comes up empty.
void addList(std::vector<std::string>& folders, const char* list) {
    if (!list) return;
    const std::string text = list;
    size_t start = 0;
    // Empty pieces are dropped: /a::/b gives /a and /b. At the last piece end is the text's size,
    // so start passes it and the loop stops.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(':', start), text.size());
        if (end > start) folders.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The folder and its subfolders, for bundles of plug-ins kept one level down.
std::vector<fs::path> searchedIn(const std::string& folder) {
    std::vector<fs::path> places{folder};
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) places.push_back(it->path());
    // Directory order is unspecified, so the subfolders are sorted for a repeatable result; the
    // folder itself stays first.
    std::sort(places.begin() + 1, places.end());
    return places;
}

// wanted must already be in lower case, as only the file's name is lowered here.
bool named(const fs::path& file, const std::string& wanted) {
    const std::string name = lower(file.filename().string());
    return name == wanted || name == wanted + ".so";
}

std::string findIn(const std::vector<fs::path>& places, const std::string& name, bool ignoreCase) {
    for (const auto& place : places) {
        if (!ignoreCase) {
            for (const auto& candidate : {place / name, place / (name + ".so")})
                if (isFile(candidate)) return candidate.string();
            continue;
        }
        std::error_code ec;
        std::vector<fs::path> hits;
        for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec))
            if (named(it->path(), lower(name)) && isFile(it->path())) hits.push_back(it->path());
        // Several names may differ only in case; the first in sorted order wins, so EQ.so comes
        // before eq.so.
        std::sort(hits.begin(), hits.end());
        if (!hits.empty()) return hits.front().string();
    }
    return {};
}

}  // namespace

bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::vector<std::string> pluginFolders() {
    std::vector<std::string> folders;
    addList(folders, std::getenv("VST_PATH"));
    addList(folders, std::getenv("LXVST_PATH"));
    if (const char* home = std::getenv("HOME")) {
        folders.push_back(std::string(home) + "/.vst");
        folders.push_back(std::string(home) + "/.lxvst");
    }
    for (const char* f : {"/usr/local/lib/vst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/lxvst"})
        folders.push_back(f);
    return folders;
}

std::string findPlugin(const std::string& nameOrPath) {
    if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
    // The loader looks a bare name up in its own folders only.
    if (isFile(nameOrPath)) return "./" + nameOrPath;
    const auto folders = pluginFolders();
    std::vector<fs::path> places;
    for (const auto& folder : folders) {
        const auto here = searchedIn(folder);
        places.insert(places.end(), here.begin(), here.end());
    }
    // The exact pass covers every place before case is ignored, so an exact match in the last
    // folder beats a near match in the first.
    for (bool ignoreCase : {false, true}) {
        const std::string found = findIn(places, nameOrPath, ignoreCase);
        if (!found.empty()) return found;
    }
    std::string list;
    for (const auto& folder : folders) list += (list.empty() ? "" : ", ") + folder;
    throw Error("no plug-in named '" + nameOrPath + "' (or '" + nameOrPath + ".so') in " + list +
                ", nor one folder below them; give its path, or add its folder to VST_PATH");
}

}  // namespace zel::tool
