// The tool's synthetic sample page as an image: the usual input of the
// tool's tests.
#pragma once

#include <cstdint>

#include "grey_image.hpp"
#include "sample_page.hpp"

namespace lt_tool_test {

// lt_sample::makeSamplePage(width, height, seed) (any size of at least one
// pixel either way) as an image stating no resolution.
inline lt_io::GreyImage samplePage(int32_t width, int32_t height, uint64_t seed) {
    return lt_io::GreyImage(width, height, lt_sample::makeSamplePage(width, height, seed));
}

}  // namespace lt_tool_test
