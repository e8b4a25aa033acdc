// Random test content with a fixed seed per case, so a failure names a case
// that can be replayed.
#pragma once

#include <cstdint>
#include <random>

#include "support/planes.hpp"

namespace lt_test {

using Rng = std::mt19937_64;

// Kinds of content that stress different parts of a threshold decision.
enum class Content {
    uniform,     // any byte
    lowContrast, // a few neighbouring values: many pixels sit on their threshold
    binary,      // 0 and 255 only: extreme deviations
    flat,        // one value: zero variance
    document,    // dark strokes on an uneven bright background
};

inline constexpr Content allContents[] = {Content::uniform, Content::lowContrast, Content::binary,
                                          Content::flat, Content::document};

void fill(Plane<uint8_t>& plane, Content content, Rng& rng);

// A mask of 0 and 255 with roughly the given share of 255.
void fillMask(Plane<uint8_t>& mask, double included, Rng& rng);

inline int32_t uniformInt(Rng& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// Widths that stress vector kernels: below and around the lane counts (4 and
// 8) and their multiples, and wider rows.
inline int32_t laneStressingWidth(Rng& rng) {
    switch (uniformInt(rng, 0, 3)) {
        case 0:
            return uniformInt(rng, 1, 9);
        case 1:
            return uniformInt(rng, 10, 40);
        case 2:
            return 8 * uniformInt(rng, 1, 8) + uniformInt(rng, -1, 1);
        default:
            return uniformInt(rng, 41, 150);
    }
}

}  // namespace lt_test
