// Text to parameter: the first byte picks a parameter (a few picks lie out of range), the rest is the
// typed text. Values stay normalised, display texts stay within their room, the audio stays finite.
#include <string>

#include "fuzz_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zelfuzz::Input in(data, size);
    zelfuzz::Instance fx;
    const int pick = in.take<uint8_t>() % (fx.numParams() + 4);
    const int32_t index = pick < fx.numParams() ? pick : (pick == fx.numParams() ? -1 : fx.numParams() + pick);
    const std::vector<uint8_t> bytes = in.rest();
    std::string text(bytes.begin(), bytes.end());  // may hold NULs: the plug-in reads up to the first
    fx.dispatch(zel::vst2::effString2Parameter, index, 0, text.data());
    fx.requireSaneValues();
    if (index >= 0 && index < fx.numParams()) {
        char display[64];
        std::memset(display, '#', sizeof display);
        fx.dispatch(zel::vst2::effGetParamDisplay, index, 0, display);
        if (!std::memchr(display, 0, 32)) __builtin_trap();
    }
    fx.start();
    fx.processAndCheck();
    return 0;
}
