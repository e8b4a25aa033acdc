// Images for the tool's tests: the tool's synthetic sample page as an image,
// and the one page of a file the tool wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode.hpp"
#include "grey_image.hpp"
#include "sample_page.hpp"

namespace lt_tool_test {

// lt_sample::makeSamplePage(width, height, seed) (any size of at least one
// pixel either way) as an image stating no resolution.
inline lt_io::GreyImage samplePage(int32_t width, int32_t height, uint64_t seed) {
    return lt_io::GreyImage(width, height, lt_sample::makeSamplePage(width, height, seed));
}

// The file's first page; a test failure when it holds any other count.
inline lt_io::GreyImage readOne(const std::string& path) {
    std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(path, {});
    EXPECT_EQ(pages.size(), 1u) << path;
    return pages.at(0);
}

}  // namespace lt_tool_test
