// Binarizes part of a page with Niblack under a mask, from C++ with the
// conveniences of ximg.hpp:
//
//   - the page lives in the program's own buffer with padded rows (its stride
//     is larger than its width), wrapped as a view without a copy;
//   - the mask and the result are ximg::Image objects, released on scope exit;
//   - only a region of the page is worked on: the view is re-pointed to it,
//     and the library cuts every view to the rectangle they share;
//   - a failed call throws ximg::Error, which carries the status.
#include <cstdio>
#include <vector>

#include "localthresh.h"
#include "ximg.hpp"

namespace {

constexpr int32_t width = 200, height = 80, stride = 256;  // stride: row step in pixels

// A grey ramp with dark dots every 10 pixels.
std::vector<uint8_t> makePage() {
    std::vector<uint8_t> pixels(std::size_t(stride) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool dot = x % 10 < 3 && y % 10 < 3;
            pixels[std::size_t(y) * stride + x] = uint8_t(dot ? 40 + x / 4 : 120 + x / 2);
        }
    }
    return pixels;
}

int run() {
    const ximg_rect pageRect{0, 0, width, height};
    const std::vector<uint8_t> page = makePage();
    ximg_windowConst source = ximg::wrapConst(page.data(), pageRect, stride);

    // The region of interest: the library sees only these pixels, so the
    // statistics near its border come from inside it.
    const ximg_rect region{40, 10, 120, 60};
    int32_t changed = 0;
    ximg::check(ximg_windowConst_windowRect(&source, region, &changed));

    // Mask: the left half of the region is excluded.
    ximg::Image mask = ximg::Image::bound(ximg_pixelU8, region);
    const ximg_window maskPixels = mask.view();
    for (int32_t y = 0; y < region.height; ++y) {
        for (int32_t x = 0; x < region.width; ++x) {
            ximg::at<uint8_t>(maskPixels, x, y) = x < region.width / 2 ? 0 : 255;
        }
    }
    const ximg_windowConst maskView = mask.constView();

    localThreshParams params;
    ximg::check(xip_localThreshParams_init(&params));  // Niblack, 15 x 15, k 0.2, minOffset 10
    params.k = -0.2;            // dark strokes on light paper
    params.maskedOutValue = 128;

    // The destination covers the whole page; only the region is written.
    ximg::Image result = ximg::Image::bound(ximg_pixelU8, pageRect);
    ximg_window destination = result.view();
    const int32_t status = xip_localThresh_binarizeWindow8(&source, &maskView, &params, &destination);
    ximg::check(status);
    if (status > 0) {
        std::fprintf(stderr, "nothing to do: the views share no pixel\n");
        return 1;
    }

    const ximg_windowConst out = result.constView();
    int counts[3] = {0, 0, 0};  // black, masked out, white
    for (int32_t y = region.y; y < region.y + region.height; ++y) {
        for (int32_t x = region.x; x < region.x + region.width; ++x) {
            const uint8_t v = ximg::at<uint8_t>(out, x, y);
            ++counts[v == 0 ? 0 : v == 128 ? 1 : 2];
        }
    }
    std::printf("region %dx%d at (%d, %d) of a %dx%d page (row step %d):\n", region.width, region.height,
                region.x, region.y, width, height, stride);
    std::printf("  %d black, %d masked out, %d white\n", counts[0], counts[1], counts[2]);
    const int expectedMasked = (region.width / 2) * region.height;
    return counts[1] == expectedMasked && counts[0] > 0 && counts[2] > 0 ? 0 : 1;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const ximg::Error& e) {
        std::fprintf(stderr, "%s (status 0x%08X)\n", e.what(), unsigned(e.status));
        return 1;
    }
}
