// Valid UTF-8 from foreign bytes, and cuts on character boundaries.
#include "utf8.h"

#include <cstdint>

namespace zel::tool {

namespace {

// What a lead byte starts: the length of its sequence (0 for a byte that starts none) and the range
// of the byte after it, which RFC 3629 narrows to rule out overlong forms, surrogates and anything above
// U+10FFFF.
struct Lead {
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
};

Lead leadOf(uint8_t b) {
    if (b < 0x80) return {1};
    if (b >= 0xC2 && b <= 0xDF) return {2};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {4};
    return {};
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 when there is none. cutShort
// tells whether the bytes were a valid beginning that the end of the text interrupted.
size_t sequenceLength(std::string_view text, bool& cutShort) {
    cutShort = false;
    const Lead lead = leadOf(static_cast<uint8_t>(text[0]));
    for (size_t i = 1; i < lead.length; ++i) {
        if (i >= text.size()) {
            cutShort = true;
            return 0;
        }
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < (i == 1 ? lead.low : 0x80) || b > (i == 1 ? lead.high : 0xBF)) return 0;
    }
    return lead.length;
}

void appendLatin1(std::string& out, uint8_t b) {
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        bool cutShort = false;
        const size_t n = sequenceLength(bytes.substr(at), cutShort);
        if (cutShort) break;
        if (n == 0) {
            appendLatin1(out, static_cast<uint8_t>(bytes[at]));
            ++at;
            continue;
        }
        out.append(bytes.substr(at, n));
        at += n;
    }
    return out;
}

std::string cutUtf8(std::string_view text, size_t maxBytes) {
    const std::string valid = validUtf8(text);
    size_t end = 0;
    for (bool cutShort = false; end < valid.size();) {
        const size_t n = sequenceLength(std::string_view(valid).substr(end), cutShort);
        if (end + n > maxBytes) break;
        end += n;
    }
    return valid.substr(0, end);
}

}  // namespace zel::tool
