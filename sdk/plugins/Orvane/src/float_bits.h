// The bit pattern of a float, for comparing values exactly (a moved parameter, a silent memory) and for
// reading its exponent: every kernel and the parameter cache share it.
#pragma once

#include <bit>
#include <cstdint>

namespace orvane {

constexpr uint32_t bitsOf(float v) { return std::bit_cast<uint32_t>(v); }

}  // namespace orvane
