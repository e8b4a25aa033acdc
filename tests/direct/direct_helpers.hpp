// Small helpers shared by the direct tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "localthresh.h"
#include "support/planes.hpp"

namespace lt_direct {

inline localThreshParams params(uint32_t mode, int32_t w, int32_t h, double k, int32_t minOffset,
                                uint8_t high = 255, uint8_t low = 0, uint8_t maskedOut = 0) {
    localThreshParams p;
    xip_localThreshParams_init(&p);
    p.mode = mode;
    p.windowSize.width = w;
    p.windowSize.height = h;
    p.k = k;
    p.minOffset = minOffset;
    p.highValue = high;
    p.lowValue = low;
    p.maskedOutValue = maskedOut;
    return p;
}

// A W x H image at the plane's origin from row-major values.
inline lt_test::Plane<uint8_t> imageOf(int32_t width, int32_t height, std::vector<uint8_t> values) {
    lt_test::Plane<uint8_t> plane(ximg_rect{0, 0, width, height});
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            plane.at(x, y) = values[std::size_t(y) * width + x];
        }
    }
    return plane;
}

// Binarizes source (and mask, when given) into a destination of the same
// rectangle through the window entry; returns the status and the pixels.
struct Binarized {
    int32_t status;
    std::vector<uint8_t> pixels;
};

inline Binarized binarize(const lt_test::Plane<uint8_t>& source, const lt_test::Plane<uint8_t>* mask,
                          const localThreshParams& p, uint8_t fill = 99) {
    lt_test::Plane<uint8_t> destination(source.rect(), 0, false, fill);
    const ximg_windowConst sourceView = source.constView();
    const ximg_windowConst maskView = mask != nullptr ? mask->constView() : ximg_windowConst{};
    ximg_window destinationView = destination.view();
    Binarized out;
    out.status = xip_localThresh_binarizeWindow8(&sourceView, mask != nullptr ? &maskView : nullptr,
                                                 &p, &destinationView);
    for (int32_t y = 0; y < destination.height(); ++y) {
        for (int32_t x = 0; x < destination.width(); ++x) {
            out.pixels.push_back(destination.at(x, y));
        }
    }
    return out;
}

inline const double negativeZero = -0.0;
inline const double nan = std::nan("");

}  // namespace lt_direct
