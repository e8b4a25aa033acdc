// The tool's in-memory picture: one page of 8-bit grey pixels, rows packed
// top to bottom without padding. Every decoder produces these and every
// encoder consumes them; the binarization itself never sees a file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lt_io {

struct GreyImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height bytes, row y at y * width

    uint8_t at(int32_t x, int32_t y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// What a decoder may accept before it touches pixel data. The header's
// dimensions are tested against maxPixels before anything is allocated, so a
// small file that claims a huge picture (a decompression bomb) costs nothing.
struct DecodeLimits {
    uint64_t maxPixels = uint64_t(1) << 28;
};

// A file that cannot be read or written, with a reason fit for the user
// ("truncated PNG data", "18000 x 20000 pixels is above the limit of ...").
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ImageError unless width x height is positive and within the limit.
// The message names the page when pageNumber > 0.
void checkDimensions(uint64_t width, uint64_t height, const DecodeLimits& limits, int pageNumber = 0);

}  // namespace lt_io
