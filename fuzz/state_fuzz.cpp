// The state loader: any bytes handed to effSetChunk. A refused chunk changes no value; afterwards every
// value is normalised, the instance plays finite audio, and its own chunk saves and loads back to the same
// bytes.
#include "fuzz_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Instance fx;
    fx.start();
    const std::vector<uint8_t> before = fx.saveChunk();
    if (fx.loadChunk(std::vector<uint8_t>(data, data + size)) == 0 && fx.saveChunk() != before) __builtin_trap();
    fx.requireSaneValues();
    fx.processAndCheck();
    const std::vector<uint8_t> saved = fx.saveChunk();
    if (fx.loadChunk(saved) != 1) __builtin_trap();
    if (fx.saveChunk() != saved) __builtin_trap();
    return 0;
}
