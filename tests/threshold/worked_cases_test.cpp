// The worked 3 x 3 cases of both formulas: thresholds from the reference,
// outputs from the kernels, masked and unmasked; and the window reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "threshold/case_support.hpp"
#include "threshold/integral_planes.hpp"
#include "threshold/reference.hpp"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;

constexpr ximg_rect square3{0, 0, 3, 3};

Plane<uint8_t> planeOf(ximg_rect rect, const std::vector<uint8_t>& values) {
    Plane<uint8_t> p(rect);
    for (int32_t y = 0; y < rect.height; ++y) {
        for (int32_t x = 0; x < rect.width; ++x) {
            p.at(x, y) = values[std::size_t(y) * rect.width + x];
        }
    }
    return p;
}

const Plane<uint8_t> gradient = planeOf(square3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
const Plane<uint8_t> mask254 = planeOf(square3, {255, 0, 255, 255, 255, 255, 254, 255, 255});
// The same mask as the masked integration accepts it: 254 excludes as 0 does.
const Plane<uint8_t> mask0 = planeOf(square3, {255, 0, 255, 255, 255, 255, 0, 255, 255});

std::vector<uint8_t> binarize(const Plane<uint8_t>& source, bool masked,
                              const localThreshParams& params) {
    const IntegralPlanes integrals = integratePlanes(source, masked ? &mask0 : nullptr, square3);
    Plane<uint8_t> destination(source.rect(), 0, false, untouched);
    EXPECT_EQ(binarizeFromPlanes(source, mask254, integrals, masked, params, destination), 0);
    return destination.storage();
}

struct WorkedCase {
    const char* name;
    uint32_t mode;
    double k;
    int32_t minOffset;
    bool masked;
    std::vector<double> thresholds;  // empty: not listed
    std::vector<uint8_t> output;
};

const WorkedCase workedCases[] = {
    {"niblack, every offset raised to minOffset", 0, 0.2, 10, false,
     {40, 45, 50, 55, 60, 65, 70, 75, 80}, {0, 0, 0, 0, 0, 0, 255, 255, 255}},
    {"niblack, the middle row keeps its offset", 0, 0.5, 10, false,
     {40, 45, 50, 58.6931, 63.6931, 68.6931, 70, 75, 80}, {0, 0, 0, 0, 0, 0, 255, 255, 255}},
    {"niblack, no minimum offset", 0, 0.2, 0, false,
     {33.65, 38.74, 43.65, 50.48, 55.48, 60.48, 63.65, 68.74, 73.65},
     {0, 0, 0, 0, 0, 0, 255, 255, 255}},
    {"niblack, negative k", 0, -0.2, 10, false, {20, 25, 30, 35, 40, 45, 50, 55, 60},
     {0, 0, 255, 255, 255, 255, 255, 255, 255}},
    {"sauvola, k 0.2", 1, 0.2, 10, false,
     {24.8558, 29.0231, 33.1411, 37.9256, 42.1395, 46.3535, 49.7116, 53.9001, 57.9969},
     {0, 0, 0, 255, 255, 255, 255, 255, 255}},
    {"sauvola, k -0.5", 1, -0.5, 10, false,
     {42.8605, 49.9422, 57.1473, 62.6860, 69.6511, 76.6163, 85.7209, 92.7498, 100.0077},
     {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"sauvola ignores minOffset", 1, 0.2, 1000, false, {}, {0, 0, 0, 255, 255, 255, 255, 255, 255}},
    {"niblack masked", 0, 0.2, 10, true, {}, {0, 7, 0, 0, 0, 0, 7, 255, 255}},
    {"sauvola masked", 1, 0.2, 10, true, {}, {0, 7, 0, 255, 255, 255, 7, 255, 255}},
};

TEST(WorkedCases, ThresholdsAndOutputs) {
    for (const WorkedCase& c : workedCases) {
        SCOPED_TRACE(c.name);
        const localThreshParams params = makeParams(c.mode, 3, 3, c.k, c.minOffset, 255, 0, 7);
        const Reference ref =
            referenceBinarize(gradient, c.masked ? &mask254 : nullptr, square3, params);
        for (std::size_t i = 0; i < c.thresholds.size(); ++i) {
            // The listed values are rounded to their last digit.
            EXPECT_NEAR(ref.thresholds[i], c.thresholds[i], 0.006) << "pixel " << i;
        }
        EXPECT_EQ(ref.output, c.output);
        EXPECT_EQ(binarize(gradient, c.masked, params), c.output);
    }
}

// Flat neighbourhoods (var exactly 0) and one-pixel neighbourhoods (0 / 0).
struct FlatCase {
    const char* name;
    uint32_t mode;
    uint8_t value;
    double k;
    int32_t minOffset;
    int32_t width;  // of the view; a view of at most 2 x 2 has a 1 x 1 effective window
    uint8_t expected;
};

const FlatCase flatCases[] = {
    {"niblack flat, minOffset lifts T above p", 0, 100, 0.2, 10, 5, 0},
    {"niblack flat, negative k: the zero offset takes k's sign, -m", 0, 100, -0.2, 10, 5, 255},
    {"niblack flat, k -0.0 counts as at or above 0: +m", 0, 100, -0.0, 10, 5, 0},
    {"niblack flat, minOffset 0 gives T = p", 0, 100, 0.2, 0, 5, 255},
    {"niblack 1 x 1 effective window: NaN offset becomes -m", 0, 100, 0.2, 10, 2, 255},
    {"sauvola flat, k 0.2: T = 80", 1, 100, 0.2, 10, 5, 255},
    {"sauvola flat, k -0.2: T = 120", 1, 100, -0.2, 10, 5, 0},
    {"sauvola flat, k 0: T = p", 1, 100, 0.0, 10, 5, 255},
    {"sauvola flat black: T = 0", 1, 0, 0.7, 10, 5, 255},
    {"sauvola 1 x 1 effective window: NaN threshold", 1, 100, 0.2, 10, 2, 0},
};

TEST(WorkedCases, FlatAndSinglePixelNeighbourhoods) {
    for (const FlatCase& c : flatCases) {
        SCOPED_TRACE(c.name);
        const ximg_rect rect{0, 0, c.width, c.width};
        Plane<uint8_t> source(rect, 0, false, c.value);
        const localThreshParams params = makeParams(c.mode, 15, 15, c.k, c.minOffset);
        const IntegralPlanes integrals = integratePlanes(source, nullptr, rect);
        Plane<uint8_t> destination(rect, 0, false, untouched);
        const ximg_windowConst src = source.constView();
        const ximg_windowConst sum = integrals.sum.constView(), sq = integrals.sqsum.constView();
        ximg_window dst = destination.view();
        ASSERT_EQ(xip_localThresh_binarizeWindow(&src, &sum, &sq, &params, &dst), 0);
        EXPECT_EQ(destination.storage(), std::vector<uint8_t>(std::size_t(c.width) * c.width, c.expected));
    }
}

// A masked pixel whose neighbourhood holds no other mask pixel gets lowValue.
TEST(WorkedCases, MaskedNeighbourhoodOfOnePixelGetsLowValue) {
    const ximg_rect rect{0, 0, 3, 1};
    const Plane<uint8_t> source = planeOf(rect, {200, 200, 200});
    const Plane<uint8_t> mask = planeOf(rect, {255, 0, 0});
    const IntegralPlanes integrals = integratePlanes(source, &mask, rect);
    Plane<uint8_t> destination(rect, 0, false, untouched);
    const localThreshParams params = makeParams(0, 3, 1, 0.2, 0, 250, 3, 9);
    const ximg_windowConst src = source.constView(), m = mask.constView();
    const ximg_windowConst sum = integrals.sum.constView(), sq = integrals.sqsum.constView();
    const ximg_windowConst count = integrals.count.constView();
    ximg_window dst = destination.view();
    ASSERT_EQ(xip_localThresh_binarizeWindowMasked(&src, &m, &sum, &sq, &count, &params, &dst), 0);
    EXPECT_EQ(destination.storage(), (std::vector<uint8_t>{3, 9, 9}));
}

}  // namespace
}  // namespace lt_threshold_test
