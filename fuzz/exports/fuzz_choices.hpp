// Turns fuzz input bytes into the arguments of a call: parameter records
// (any field, k from raw bits), view shapes and layouts, mask content. Every
// choice is bounded so that one input runs in microseconds.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "localthresh.h"

namespace lt_fuzz {

// How a view argument is handed over.
enum class ViewKind {
    normal,      // pixels of its own
    nullPixels,  // a null first-pixel pointer (unbound)
    absent,      // a null pointer instead of the view
};

// Where a view lies and how its rows are stored. Only layouts that address
// memory the view owns are made: padded rows, bottom-up rows, and, for views
// only read, rows that alias (stride 0).
struct ViewShape {
    ViewKind kind = ViewKind::normal;
    ximg_rect rect{0, 0, 1, 1};  // width or height may be 0: a null view
    int32_t padding = 0;
    bool bottomUp = false;
    bool zeroStride = false;
};

// What a mask holds.
enum class MaskContent { random, allIncluded, allExcluded, withBadBytes, anyBytes };

class Choices {
public:
    Choices(const uint8_t* data, std::size_t size) : fdp_(data, size) {}

    int entry(int count) { return fdp_.ConsumeIntegralInRange<int>(0, count - 1); }
    bool flag() { return fdp_.ConsumeBool(); }
    uint64_t seed() { return fdp_.ConsumeIntegral<uint64_t>(); }

    // A record with every field chosen: mostly valid modes and odd sizes,
    // sometimes any 32-bit value; k from any 64 bits (NaN and infinities
    // included) or a small value.
    localThreshParams params();

    // A view near the origin of the plane; readOnly allows aliasing rows.
    ViewShape shape(bool readOnly, bool required);

    MaskContent maskContent();

private:
    int32_t windowDimension();

    FuzzedDataProvider fdp_;
};

}  // namespace lt_fuzz
