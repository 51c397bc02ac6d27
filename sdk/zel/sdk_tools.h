// Requests from SDK tools through the vendor-specific code 'ZEls': the JSON descriptor of the plug-in and
// bulk reads and writes of every plain parameter value.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "four_cc.h"
#include "param.h"
#include "text.h"

namespace zel {

constexpr int32_t kSdkToolVendorCode = fourCC('Z', 'E', 'l', 's');

enum SdkToolRequest : int { kSdkToolDescribe = 1, kSdkToolSetPlainValues = 2, kSdkToolGetPlainValues = 3 };

// JSON pieces of the descriptor text. Numbers never depend on the process locale.
namespace json {

inline void appendString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

inline void appendString(std::string& out, const char* s) { appendString(out, std::string_view(s ? s : "")); }

// "%.9g" of the value; infinities and NaN, which JSON cannot carry, are written as null.
inline void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    appendGeneral9(out, v);
}

inline void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

inline const char* kindName(Param::Kind kind) {
    switch (kind) {
    case Param::Int: return "int";
    case Param::Bool: return "bool";
    case Param::Choice: return "choice";
    case Param::Float:
    default: return "float";
    }
}

// A JSON array of the items, each written by appendItem.
template <typename Items, typename AppendItem>
inline void appendArray(std::string& out, const Items& items, AppendItem appendItem) {
    out += '[';
    for (size_t k = 0; k < items.size(); ++k) {
        if (k) out += ',';
        appendItem(out, items[k]);
    }
    out += ']';
}

inline void appendParam(std::string& out, int index, const Param& p) {
    out += "{\"index\":";
    appendNumber(out, index);
    out += ",\"id\":";
    appendString(out, p.id);
    out += ",\"name\":";
    appendString(out, p.name);
    out += ",\"unit\":";
    appendString(out, p.unit);
    out += ",\"kind\":";
    appendString(out, kindName(p.kind));
    out += ",\"min\":";
    appendNumber(out, p.min);
    out += ",\"max\":";
    appendNumber(out, p.max);
    out += ",\"default\":";
    appendNumber(out, p.defaultValue);
    out += ",\"skew\":";
    appendNumber(out, p.skew);
    out += ",\"log\":";
    appendBool(out, p.log);
    out += ",\"decimals\":";
    appendNumber(out, p.decimals);
    out += ",\"choices\":";
    appendArray(out, p.choices, [](std::string& o, const std::string& choice) { appendString(o, choice); });
    out += '}';
}

inline void appendProgram(std::string& out, const Program& program) {
    out += "{\"name\":";
    appendString(out, program.name);
    out += ",\"values\":";
    appendArray(out, program.values, [](std::string& o, float value) { appendNumber(o, value); });
    out += '}';
}

}  // namespace json

}  // namespace zel
