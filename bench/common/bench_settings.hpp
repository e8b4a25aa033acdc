// The parameters every benchmark uses, so that figures from the two
// programs can be set side by side.
#pragma once

#include <array>
#include <cstdint>

namespace lt_bench {

// k of both formulas. minOffset 0 makes the Niblack threshold plain
// mean + k * s, the formula the peers compute.
inline constexpr double benchK = 0.2;
inline constexpr int32_t benchMinOffset = 0;

// Square window sides and square page sides of the full matrix.
inline constexpr std::array<int32_t, 5> benchWindows{3, 15, 51, 101, 401};
inline constexpr std::array<int32_t, 3> benchSides{512, 4096, 8192};

}  // namespace lt_bench
