// The input every benchmark measures: the deterministic sample page at a
// chosen square size, and a mask over it that excludes a margin and one
// picture-like block, as a page's region of interest would.
#pragma once

#include <cstdint>
#include <vector>

#include "ximg.h"

namespace lt_bench {

struct BenchPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> source;  // width * height bytes, rows packed
    std::vector<uint8_t> mask;    // same layout, 0 or 255

    int64_t pixels() const { return int64_t(width) * height; }
    ximg_rect rect() const { return ximg_rect{0, 0, width, height}; }
};

// The page of side x side pixels (side >= 16), made on first use and kept
// for the life of the program: generating an 8192 x 8192 page takes longer
// than many of the measurements it feeds. The reference stays valid.
const BenchPage& benchPage(int32_t side);

// The page of width x height pixels (both >= 16), made afresh.
BenchPage makeBenchPage(int32_t width, int32_t height);

// The seed of every benchmark page, so that all programs time the same bytes.
inline constexpr uint64_t benchPageSeed = 20240601u;

}  // namespace lt_bench
