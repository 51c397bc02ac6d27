// The lower-case form of names and words typed by users, for the tool's case-blind matching.
#pragma once

#include <cctype>
#include <string>

namespace zel::tool {

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace zel::tool
