// The kernels against the reference on random images, windows, parameters,
// masks, strides and view placements, byte for byte. The integral views are
// often larger than the cut (destination or another view smaller than the
// source), so the neighbourhoods clipped at the cut's edges read corner
// terms from beyond it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/random_images.hpp"
#include "threshold/case_support.hpp"
#include "threshold/integral_planes.hpp"
#include "threshold/reference.hpp"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;
using lt_test::Rng;
using lt_test::uniformInt;

Layout randomLayout(Rng& rng) {
    return Layout{uniformInt(rng, 0, 1) ? uniformInt(rng, 1, 5) : 0, uniformInt(rng, 0, 2) == 0};
}

int32_t randomExtent(Rng& rng) {
    return uniformInt(rng, 1, uniformInt(rng, 0, 3) == 0 ? 40 : 12);
}

// A rectangle inside `outer`, often outer itself.
ximg_rect insideOf(const ximg_rect& outer, Rng& rng) {
    if (uniformInt(rng, 0, 1) == 0) {
        return outer;
    }
    const int32_t x0 = uniformInt(rng, 0, outer.width - 1);
    const int32_t y0 = uniformInt(rng, 0, outer.height - 1);
    return ximg_rect{outer.x + x0, outer.y + y0, uniformInt(rng, 1, outer.width - x0),
                     uniformInt(rng, 1, outer.height - y0)};
}

int32_t randomOddWindow(int32_t extent, Rng& rng) {
    return 2 * uniformInt(rng, 0, extent + 2) + 1;
}

double randomK(Rng& rng) {
    const double inf = std::numeric_limits<double>::infinity();
    const double fixed[] = {-0.5, -0.2, 0.0, -0.0, 0.2, 0.5, std::nan(""), inf, -inf};
    const int32_t pick = uniformInt(rng, 0, 11);
    if (pick < 9) {
        return fixed[pick];
    }
    return std::uniform_real_distribution<double>(pick == 9 ? -2.0 : -50.0, pick == 9 ? 2.0 : 50.0)(rng);
}

localThreshParams randomParams(int32_t W, int32_t H, Rng& rng) {
    int32_t w = randomOddWindow(W, rng), h = randomOddWindow(H, rng);
    if (w == 1 && h == 1) {
        w = 3;
    }
    const int32_t minOffset = uniformInt(rng, 0, 2) == 0 ? 0 : uniformInt(rng, 1, 30);
    return makeParams(uint32_t(uniformInt(rng, 0, 1)), w, h, randomK(rng), minOffset,
                      uint8_t(uniformInt(rng, 128, 255)), uint8_t(uniformInt(rng, 0, 120)),
                      uint8_t(uniformInt(rng, 121, 127)));
}

// One random case; returns a description of the first difference, or "".
std::string runCase(uint64_t seed) {
    Rng rng(seed);
    const ximg_rect sourceRect{uniformInt(rng, -20, 20), uniformInt(rng, -20, 20),
                               randomExtent(rng), randomExtent(rng)};
    const Layout sourceLayout = randomLayout(rng);
    Plane<uint8_t> source(sourceRect, sourceLayout.padding, sourceLayout.bottomUp);
    lt_test::fill(source, lt_test::allContents[uniformInt(rng, 0, 4)], rng);

    const bool masked = uniformInt(rng, 0, 1) == 1;
    const int32_t grow = uniformInt(rng, 0, 3);
    const Layout maskLayout = randomLayout(rng);
    Plane<uint8_t> mask(ximg_rect{sourceRect.x - grow, sourceRect.y - grow,
                                  sourceRect.width + 2 * grow, sourceRect.height + 2 * grow},
                        maskLayout.padding, maskLayout.bottomUp);
    const double shares[] = {0.1, 0.5, 0.9, 1.0};
    lt_test::fillMask(mask, shares[uniformInt(rng, 0, 3)], rng);

    // Integral images over parts of the source, one view sometimes unlike
    // the others.
    const ximg_rect integralRect = insideOf(sourceRect, rng);
    const auto ownOr = [&](const ximg_rect& shared) {
        return uniformInt(rng, 0, 4) == 0 ? insideOf(sourceRect, rng) : shared;
    };
    const ximg_rect sqsumRect = ownOr(integralRect);
    const ximg_rect countRect = ownOr(integralRect);
    const IntegralPlanes integrals =
        integratePlanes(source, masked ? &mask : nullptr, integralRect, sqsumRect, countRect,
                        randomLayout(rng), randomLayout(rng), randomLayout(rng));

    const ximg_rect destinationRect =
        uniformInt(rng, 0, 1) == 0
            ? sourceRect
            : ximg_rect{sourceRect.x + uniformInt(rng, -8, sourceRect.width - 1),
                        sourceRect.y + uniformInt(rng, -8, sourceRect.height - 1),
                        randomExtent(rng), randomExtent(rng)};
    const Layout destinationLayout = randomLayout(rng);
    Plane<uint8_t> destination(destinationRect, destinationLayout.padding,
                               destinationLayout.bottomUp, untouched);
    const Plane<uint8_t> before = destination;

    ximg_rect cut = intersect(intersect(integralRect, sqsumRect), destinationRect);
    if (masked) {
        cut = intersect(cut, countRect);
    }
    const localThreshParams params =
        randomParams(cut.width > 0 ? cut.width : 1, cut.height > 0 ? cut.height : 1, rng);

    const int32_t status = binarizeFromPlanes(source, mask, integrals, masked, params, destination);

    if (cut.width <= 0 || cut.height <= 0) {
        if (status != ximg_infoNoCommonRect) {
            return "status " + std::to_string(status) + " for views without a common pixel";
        }
        return destination.storage() == before.storage() ? "" : "written without a common pixel";
    }
    if (status != 0) {
        return "status " + std::to_string(status);
    }
    const Reference ref = referenceBinarize(source, masked ? &mask : nullptr, cut, params);
    if (destination.storage() != expectedStorage(before, cut, ref.output)) {
        return std::string(masked ? "masked " : "") + "mode " + std::to_string(params.mode) +
               " window " + std::to_string(params.windowSize.width) + "x" +
               std::to_string(params.windowSize.height) + " cut " + std::to_string(cut.width) +
               "x" + std::to_string(cut.height) + ": output differs from the reference";
    }
    return "";
}

TEST(Randomized, KernelsAgreeWithTheReferenceOnEveryByte) {
    constexpr uint64_t cases = 4000;
    int failures = 0;
    for (uint64_t seed = 1; seed <= cases && failures < 5; ++seed) {
        const std::string difference = runCase(seed);
        if (!difference.empty()) {
            ADD_FAILURE() << "seed " << seed << ": " << difference;
            ++failures;
        }
    }
}

}  // namespace
}  // namespace lt_threshold_test
