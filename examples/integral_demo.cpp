// Builds the integral images of a small generated image and prints a few
// of their values next to sums computed by hand.
#include <cstdio>

#include "localthresh.h"
#include "ximg.hpp"

int main() {
    const ximg_rect rect{0, 0, 64, 48};
    ximg::Image source = ximg::Image::bound(ximg_pixelU8, rect);
    const ximg_window pixels = source.view();
    for (int32_t y = 0; y < rect.height; ++y) {
        for (int32_t x = 0; x < rect.width; ++x) {
            ximg::at<uint8_t>(pixels, x, y) = uint8_t((x * 7 + y * 13) % 256);
        }
    }
    ximg::Image sum = ximg::Image::unbound(ximg_pixelU32);
    ximg::Image sqsum = ximg::Image::unbound(ximg_pixelF64);
    const int32_t status = xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get());
    if (status < 0) {
        std::fprintf(stderr, "integration failed with status 0x%08X\n", unsigned(status));
        return 1;
    }
    const ximg_rect made = sum.rect();
    std::printf("integral images of a %dx%d gradient, %dx%d at (%d, %d)\n", rect.width,
                rect.height, made.width, made.height, made.x, made.y);
    const ximg_windowConst s = sum.constView();
    const ximg_windowConst q = sqsum.constView();
    const int32_t points[][2] = {{0, 0}, {1, 0}, {0, 1}, {10, 5}, {63, 47}};
    int mismatches = 0;
    for (const auto& p : points) {
        uint64_t bySum = 0, bySquares = 0;
        for (int32_t y = 0; y <= p[1]; ++y) {
            for (int32_t x = 0; x <= p[0]; ++x) {
                const uint32_t v = ximg::at<uint8_t>(pixels, x, y);
                bySum += v;
                bySquares += v * v;
            }
        }
        std::printf("  (%2d, %2d): sum %8u (direct %8llu)  sqsum %10.0f (direct %10llu)\n", p[0],
                    p[1], ximg::at<uint32_t>(s, p[0], p[1]), (unsigned long long)bySum,
                    ximg::at<double>(q, p[0], p[1]), (unsigned long long)bySquares);
        mismatches += ximg::at<uint32_t>(s, p[0], p[1]) != bySum || ximg::at<double>(q, p[0], p[1]) != double(bySquares);
    }
    return mismatches == 0 ? 0 : 1;
}
