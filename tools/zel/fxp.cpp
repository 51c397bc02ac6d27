// Program and bank files in their big-endian layouts.
#include "fxp.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host.h"
#include "utf8.h"

namespace zel::tool {

namespace {

constexpr size_t kRootHeader = 8;   // 'CcnK' and the size of what follows
// These sizes count from the 'CcnK' word of a record, not from the body behind it, so code that
// works on a body alone has to take off kRootHeader.
constexpr size_t kFxpHeader = 56;   // seven integers and the program name
constexpr size_t kFxbHeader = 156;  // seven integers and 128 reserved bytes

// The cast keeps the low 8 bits after each shift, so the most significant byte goes out first:
// 'CcnK' becomes 43 63 6E 4B in hex on a machine of either byte order.
void putBE(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Checks no bounds: the caller must know that at + 3 lies inside the buffer. Each byte is widened
// to unsigned before its shift, since a byte of 0x80 or more moved up by 24 would not fit a signed
// int.
uint32_t getBE(const std::vector<uint8_t>& in, size_t at) {
    return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) | uint32_t(in[at + 3]);
}

uint32_t bitsOfFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The five words fill offsets 8 to 24 of the finished record, because rooted() later puts its 8
// bytes in front of them.
void putHeader(std::vector<uint8_t>& body, int32_t kind, int32_t version, int32_t id, int32_t pluginVersion,
               int32_t count) {
    for (int32_t v : {kind, version, id, pluginVersion, count}) putBE(body, static_cast<uint32_t>(v));
}

// The size word leaves out the root header itself. A program with a 10-byte chunk has a body of 20
// + 28 + 4 + 10 = 62 bytes, so 62 is stored and the record takes 70.
std::vector<uint8_t> rooted(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    putBE(out, static_cast<uint32_t>(kFxpRoot));
    putBE(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A record inside a file: where it starts, and where the file or its declared size ends it.
struct View {
    // The view borrows the bytes and the path, so both must outlive it.
    const std::vector<uint8_t>& bytes;
    size_t start;
    size_t end;
    const std::string& path;
    const char* what;  // ".fxp file" or ".fxb file"

    Error bad(const std::string& why) const {
        return Error("preset '" + path + "' is not a usable " + what + ": " + why);
    }
    // Takes an offset from the start of the record and checks nothing. The words up to offset 24
    // can be read once rootView has returned; anything later needs a test against size() first.
    uint32_t word(size_t at) const { return getBE(bytes, start + at); }
    size_t size() const { return end - start; }
};

// The root header of a record at start; the declared size may disagree with the file, so read no
// further than either.
View rootView(const std::vector<uint8_t>& bytes, size_t start, size_t limit, const std::string& path,
              const char* what) {
    View v{bytes, start, limit, path, what};
    // The length test stands first, so that getBE is not called on fewer than 8 bytes.
    if (limit < start + kRootHeader || getBE(bytes, start) != static_cast<uint32_t>(kFxpRoot))
        throw v.bad("no 'CcnK' header");
    if (limit < start + 28) throw v.bad("the header is cut short");
    // A declared size of 62 at start 0 ends the record at 70 and leaves trailing bytes alone,
    // while one larger than the file is cut to limit.
    v.end = std::min(limit, start + kRootHeader + size_t{getBE(bytes, start + 4)});
    return v;
}

std::vector<uint8_t> sizedChunk(const View& v, size_t at) {
    if (v.size() < at + 4) throw v.bad("the chunk size is missing");
    const size_t size = v.word(at);
    // Subtracting cannot go below zero after the test above, whereas adding a huge declared size
    // to the offset could wrap. With a record of 70 bytes and at = 56, a chunk of up to 10 bytes
    // passes.
    if (size > v.size() - at - 4) throw v.bad("the chunk runs past the end of the file");
    const auto first = v.bytes.begin() + static_cast<std::ptrdiff_t>(v.start + at + 4);
    return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(size));
}

std::string kindText(int32_t kind) {
    const std::string cc = fourCCText(kind);
    return cc.empty() ? std::to_string(kind) : cc;
}

FxpFile decodeProgram(const View& v) {
    FxpFile fxp;
    fxp.kind = static_cast<int32_t>(v.word(8));
    if (fxp.kind != kFxpChunk && fxp.kind != kFxpParams) {
        if (fxp.kind == kFxbChunk || fxp.kind == kFxbPrograms) throw v.bad("it is a bank; name it .fxb");
        throw v.bad("unsupported kind '" + kindText(fxp.kind) + "' (FPCh and FxCk are read)");
    }
    fxp.formatVersion = static_cast<int32_t>(v.word(12));
    fxp.pluginId = static_cast<int32_t>(v.word(16));
    fxp.pluginVersion = static_cast<int32_t>(v.word(20));
    fxp.count = static_cast<int32_t>(v.word(24));
    // rootView vouches for 28 bytes only, and the name field reaches to offset 56.
    if (v.size() < kFxpHeader) throw v.bad("the header is cut short");
    const char* name = reinterpret_cast<const char*>(v.bytes.data() + v.start + 28);
    // A name may fill all 28 bytes without a terminating zero, so the search for its end is
    // bounded by the field.
    fxp.name = validUtf8(std::string_view(name, ::strnlen(name, kProgramNameBytes)));
    if (fxp.kind == kFxpChunk) {
        fxp.chunk = sizedChunk(v, kFxpHeader);
        return fxp;
    }
    // Dividing the room avoids multiplying an untested count. A record of 64 bytes has room for
    // (64 - 56) / 4 = 2 values, so a count of 3 throws; bytes beyond the announced values are
    // ignored.
    if (fxp.count < 0 || static_cast<size_t>(fxp.count) > (v.size() - kFxpHeader) / 4)
        throw v.bad("it announces " + std::to_string(fxp.count) + " parameters but holds fewer");
    for (int32_t i = 0; i < fxp.count; ++i) fxp.params.push_back(floatFromBits(v.word(kFxpHeader + 4 * size_t(i))));
    return fxp;
}

}  // namespace

int32_t fxKind(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 12 || getBE(bytes, 0) != static_cast<uint32_t>(kFxpRoot)) return 0;
    return static_cast<int32_t>(getBE(bytes, 8));
}

// The count is written as given. For kFxpParams it must equal params.size(): decodeProgram throws
// on a larger one and drops the last values on a smaller one.
std::vector<uint8_t> encodeFxp(const FxpFile& fxp) {
    std::vector<uint8_t> body;
    putHeader(body, fxp.kind, fxp.formatVersion, fxp.pluginId, fxp.pluginVersion, fxp.count);
    std::array<uint8_t, kProgramNameBytes> name{};
    const std::string stored = cutUtf8(fxp.name, kProgramNameBytes - 1);
    std::copy(stored.begin(), stored.end(), name.begin());
    body.insert(body.end(), name.begin(), name.end());
    if (fxp.kind == kFxpParams) {
        for (float v : fxp.params) putBE(body, bitsOfFloat(v));
    } else {
        putBE(body, static_cast<uint32_t>(fxp.chunk.size()));
        body.insert(body.end(), fxp.chunk.begin(), fxp.chunk.end());
    }
    return rooted(body);
}

std::vector<uint8_t> encodeFxb(const FxbFile& fxb) {
    std::vector<uint8_t> body;
    putHeader(body, fxb.kind, fxb.formatVersion, fxb.pluginId, fxb.pluginVersion, fxb.count);
    putBE(body, static_cast<uint32_t>(fxb.currentProgram));
    // The body holds 24 bytes here; zeros fill it to 148, which the root header brings to the 156
    // that decodeFxb expects before the chunk or the first program.
    body.resize(kFxbHeader - kRootHeader, 0);
    if (fxb.kind == kFxbChunk) {
        putBE(body, static_cast<uint32_t>(fxb.chunk.size()));
        body.insert(body.end(), fxb.chunk.begin(), fxb.chunk.end());
    } else {
        for (const auto& program : fxb.programs) {
            const auto record = encodeFxp(program);
            body.insert(body.end(), record.begin(), record.end());
        }
    }
    return rooted(body);
}

FxpFile decodeFxp(const std::vector<uint8_t>& bytes, const std::string& path) {
    return decodeProgram(rootView(bytes, 0, bytes.size(), path, ".fxp file"));
}

FxbFile decodeFxb(const std::vector<uint8_t>& bytes, const std::string& path) {
    const View v = rootView(bytes, 0, bytes.size(), path, ".fxb file");
    FxbFile fxb;
    fxb.kind = static_cast<int32_t>(v.word(8));
    if (fxb.kind != kFxbChunk && fxb.kind != kFxbPrograms)
        throw v.bad("unsupported kind '" + kindText(fxb.kind) + "' (FBCh and FxBk are read)");
    fxb.formatVersion = static_cast<int32_t>(v.word(12));
    fxb.pluginId = static_cast<int32_t>(v.word(16));
    fxb.pluginVersion = static_cast<int32_t>(v.word(20));
    fxb.count = static_cast<int32_t>(v.word(24));
    if (v.size() < kFxbHeader) throw v.bad("the bank header is cut short");
    if (fxb.formatVersion >= 2) fxb.currentProgram = static_cast<int32_t>(v.word(28));
    if (fxb.kind == kFxbChunk) {
        fxb.chunk = sizedChunk(v, kFxbHeader);
        return fxb;
    }
    // A program record takes at least 56 bytes, so this bounds the loop before it starts; each
    // record's real size is tested as it is read.
    if (fxb.count < 0 || static_cast<size_t>(fxb.count) > (v.size() - kFxbHeader) / kFxpHeader)
        throw v.bad("it announces " + std::to_string(fxb.count) + " programs but holds fewer");
    size_t at = v.start + kFxbHeader;
    for (int32_t i = 0; i < fxb.count; ++i) {
        // The bank's end is the limit, so a program that declares too large a size cannot reach
        // past the bank.
        const View program = rootView(bytes, at, v.end, path, ".fxb file");
        fxb.programs.push_back(decodeProgram(program));
        // The declared size leads to the next record: a program of 64 bytes at 156 puts the next
        // at 220. decodeProgram has refused anything under 56 bytes, so the position moves
        // forward.
        at = program.end;
    }
    return fxb;
}

}  // namespace zel::tool
