// Program (.fxp) and bank (.fxb) files: big-endian records under a 'CcnK' root. A program holds the
// plug-in's chunk ('FPCh') or one normalised float per parameter ('FxCk'); a bank holds the plug-in's bank
// chunk ('FBCh') or one program record per program ('FxBk').
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zel/vst2/abi.h"

namespace zel::tool {

constexpr int32_t kFxpRoot = vst2::fourCC('C', 'c', 'n', 'K');
constexpr int32_t kFxpChunk = vst2::fourCC('F', 'P', 'C', 'h');     // program as an opaque chunk
constexpr int32_t kFxpParams = vst2::fourCC('F', 'x', 'C', 'k');    // program as normalised floats
constexpr int32_t kFxbChunk = vst2::fourCC('F', 'B', 'C', 'h');     // bank as an opaque chunk
constexpr int32_t kFxbPrograms = vst2::fourCC('F', 'x', 'B', 'k');  // bank as program records
constexpr size_t kProgramNameBytes = 28;                            // with its terminating zero

struct FxpFile {
    int32_t kind = kFxpChunk;  // kFxpChunk or kFxpParams
    int32_t formatVersion = 1;
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t count = 0;  // parameters
    std::string name;   // valid UTF-8; at most 27 bytes are stored, cut between characters
    std::vector<uint8_t> chunk;
    std::vector<float> params;
};

struct FxbFile {
    int32_t kind = kFxbChunk;  // kFxbChunk or kFxbPrograms
    int32_t formatVersion = 2;
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t count = 0;           // programs
    int32_t currentProgram = 0;  // stored from format version 2 on
    std::vector<uint8_t> chunk;
    std::vector<FxpFile> programs;
};

// The kind of a 'CcnK' file (its third word), or 0 when the bytes are not one.
int32_t fxKind(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> encodeFxp(const FxpFile& fxp);
std::vector<uint8_t> encodeFxb(const FxbFile& fxb);
// Both throw Error naming path and what is wrong; nothing is read beyond the file or its declared size.
FxpFile decodeFxp(const std::vector<uint8_t>& bytes, const std::string& path);
FxbFile decodeFxb(const std::vector<uint8_t>& bytes, const std::string& path);

}  // namespace zel::tool
