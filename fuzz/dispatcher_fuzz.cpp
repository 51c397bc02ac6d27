// The dispatcher: a sequence of requests whose opcode, index, value and option come from the input.
// Pointer arguments point into zeroed host memory big enough for any record, so that what the plug-in
// finds there is valid for a host: texts and chunk bytes come from the input, pointers inside are null.
#include <algorithm>

#include "fuzz_instance.h"

using namespace zel::vst2;

namespace {

constexpr size_t kRoom = 1 << 14;
constexpr int32_t kSetParameter = 101;  // pseudo-opcodes for the record's two parameter entries
constexpr int32_t kGetParameter = 102;

// Opcodes whose pointer argument a host fills with plain bytes of its own.
bool takesBytes(int32_t opcode) {
    return opcode == effSetChunk || opcode == effString2Parameter || opcode == effCanDo || opcode == effVendorSpecific;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Input in(data, size);
    zelfuzz::Instance fx;
    std::vector<uint64_t> room(kRoom / sizeof(uint64_t));
    std::vector<uint64_t> valueRoom(kRoom / sizeof(uint64_t));
    for (int request = 0; request < 64 && !in.empty(); ++request) {
        const int32_t opcode = in.take<uint8_t>() % 103;
        const int32_t index = in.take<int32_t>();
        intptr_t value = in.take<int32_t>();
        const float opt = in.take<float>();
        const uint8_t extra = in.take<uint8_t>();
        std::fill(room.begin(), room.end(), 0);
        std::fill(valueRoom.begin(), valueRoom.end(), 0);
        if (opcode == effClose) continue;  // ends the instance: the host would not call it again
        if (opcode == kSetParameter) {
            fx.set(index, opt);
            continue;
        }
        if (opcode == kGetParameter) {
            const float v = fx.get(index);
            if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
            continue;
        }
        if (takesBytes(opcode)) {
            const std::vector<uint8_t> bytes = in.bytes(extra);
            if (!bytes.empty()) std::memcpy(room.data(), bytes.data(), bytes.size());
            if (opcode == effSetChunk) value = static_cast<intptr_t>(bytes.size());
        }
        if (opcode == 42 || opcode == 69) value = reinterpret_cast<intptr_t>(valueRoom.data());
        void* ptr = (extra & 0x80) && !takesBytes(opcode) ? nullptr : room.data();
        fx.dispatch(opcode, index, value, ptr, opt);
    }
    fx.requireSaneValues();
    fx.dispatch(effMainsChanged, 0, 1);
    fx.processAndCheck(32);
    return 0;
}
