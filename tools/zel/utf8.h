// Names that come from elsewhere (program names of other hosts, plug-in texts, the command line) made
// into valid UTF-8, and cut to a byte limit without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zel::tool {

// Well-formed UTF-8 sequences are kept; any other byte is read as Latin-1 (older hosts write program
// names that way), except an incomplete sequence at the very end, which is a character cut short and is
// dropped.
std::string validUtf8(std::string_view bytes);

// The longest start of valid UTF-8 text that fits in maxBytes bytes and ends on a character boundary.
std::string cutUtf8(std::string_view text, size_t maxBytes);

}  // namespace zel::tool
