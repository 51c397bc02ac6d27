// Valid UTF-8 from foreign bytes, and cuts on character boundaries.
#include "utf8.h"

#include <cstdint>

namespace zel::tool {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none. cutShort tells whether the bytes were a
// valid beginning that the end of the text interrupted.
size_t sequenceLength(std::string_view text, bool& cutShort) {
    cutShort = false;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            cutShort = true;
            return 0;
        }
        const uint8_t b = byte(i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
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
