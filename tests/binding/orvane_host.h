// The built Orvane library, loaded once per test program, and small helpers for reading its answers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "support/vst_host.h"

namespace zeltest {

inline const Library& orvaneLibrary() {
    static const Library library(ORVANE_PATH);
    return library;
}

inline std::unique_ptr<Instance> openOrvane(HostFunction host = standardHost()) {
    const Library& library = orvaneLibrary();
    EXPECT_TRUE(library.ok()) << library.error();
    return Instance::create(library, std::move(host));
}

// A host buffer far larger than any limit, filled with a marker so that writes past the NUL show.
constexpr char kMarker = '#';
struct TextBuffer {
    std::array<char, 256> bytes;
    TextBuffer() { bytes.fill(kMarker); }
    char* data() { return bytes.data(); }
    std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), bytes.size())); }
    bool untouched() const {
        for (char c : bytes)
            if (c != kMarker) return false;
        return true;
    }
    // Every byte after the terminating NUL still holds the marker.
    bool onlyTextWritten() const {
        const size_t n = strnlen(bytes.data(), bytes.size());
        for (size_t i = n + 1; i < bytes.size(); ++i)
            if (bytes[i] != kMarker) return false;
        return n < bytes.size();
    }
};

inline std::string askText(Instance& fx, int32_t opcode, int32_t index = 0) {
    TextBuffer buffer;
    fx.dispatch(opcode, index, 0, buffer.data());
    return buffer.text();
}

}  // namespace zeltest
