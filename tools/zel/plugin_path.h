// Finding a plug-in library from what a user types: a path, or a bare name looked up in the usual VST
// folders whatever its case.
#pragma once

#include <string>
#include <vector>

namespace zel::tool {

// The folders bare names are looked up in, in order: $VST_PATH, $LXVST_PATH, ~/.vst, ~/.lxvst,
// /usr/local/lib/vst, /usr/lib/vst, /usr/local/lib/lxvst, /usr/lib/lxvst.
std::vector<std::string> pluginFolders();

// A path (anything with a '/') as it is, a bare name of a file in the current folder as that file
// ("./NAME": the loader would look a bare name up in its own folders); any other bare name as the first library in the
// folders, or one folder below them, named NAME or NAME.so, an exact match first and then one that differs
// only in case. Throws Error listing the folders it looked in when none matches.
std::string findPlugin(const std::string& nameOrPath);

// Whether path names a regular file (following links).
bool isFile(const std::string& path);

}  // namespace zel::tool
