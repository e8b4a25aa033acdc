// The direct kernels against references written from the definitions, on
// random images, windows, parameters, masks and view layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "direct/direct_helpers.hpp"
#include "direct/reference.hpp"
#include "support/random_images.hpp"

namespace {

using lt_direct::Image;
using lt_test::Rng;
using lt_test::uniformInt;

// A random case: the source, an optional mask, the record and the layout of
// every view (padding, bottom-up rows, plane position).
struct RandomCase {
    Image source;
    std::optional<Image> mask;
    localThreshParams p;
};

Image randomPlane(Rng& rng, ximg_rect rect) {
    return Image(rect, uniformInt(rng, 0, 3), uniformInt(rng, 0, 2) == 0);
}

double randomK(Rng& rng) {
    switch (uniformInt(rng, 0, 9)) {
        case 0: return -0.0;
        case 1: return 0.0;
        case 2: return std::nan("");
        case 3: return std::numeric_limits<double>::infinity();
        case 4: return -std::numeric_limits<double>::infinity();
        case 5: return -std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        case 6: return std::uniform_real_distribution<double>(-20.0, 20.0)(rng);
        default: return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    }
}

int32_t randomMinOffset(Rng& rng) {
    switch (uniformInt(rng, 0, 5)) {
        case 0: return 0;
        case 1: return std::numeric_limits<int32_t>::max();
        case 2: return uniformInt(rng, 100, 100000);
        default: return uniformInt(rng, 0, 40);
    }
}

// Odd window sides from 1 up to beyond the view, never 1 x 1.
localThreshSize randomWindow(Rng& rng, int32_t w, int32_t h) {
    for (;;) {
        const int32_t ww = 2 * uniformInt(rng, 0, w + 1) + 1;
        const int32_t wh = 2 * uniformInt(rng, 0, h + 1) + 1;
        if (ww * wh >= 2) {
            return localThreshSize{ww, wh};
        }
    }
}

RandomCase randomCase(uint64_t seed, bool masked) {
    Rng rng(seed);
    const int32_t w = uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, 1, 4) : uniformInt(rng, 1, 40);
    const int32_t h = uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, 1, 4) : uniformInt(rng, 1, 40);
    const ximg_rect rect{uniformInt(rng, -50, 50), uniformInt(rng, -50, 50), w, h};
    RandomCase c{randomPlane(rng, rect), std::nullopt, {}};
    lt_test::fill(c.source, lt_test::allContents[uniformInt(rng, 0, 4)], rng);
    if (masked) {
        c.mask.emplace(randomPlane(rng, rect));
        lt_test::fillMask(*c.mask, std::uniform_real_distribution<double>(0.0, 1.0)(rng), rng);
    }
    const localThreshSize window = randomWindow(rng, w, h);
    const uint8_t high = uint8_t(uniformInt(rng, 128, 255));
    const uint8_t low = uint8_t(uniformInt(rng, 0, 120));
    c.p = lt_direct::params(uint32_t(uniformInt(rng, 0, 1)), window.width, window.height,
                            randomK(rng), randomMinOffset(rng), high, low, 123);
    return c;
}

// Runs the entry on a destination of its own random layout; checks that
// only the W x H pixels were written and returns them.
std::vector<uint8_t> runEntry(const RandomCase& c, uint64_t seed) {
    Rng rng(seed ^ 0x9E3779B97F4A7C15ull);
    Image destination(c.source.rect(), uniformInt(rng, 0, 3), uniformInt(rng, 0, 1) == 0, 77);
    const ximg_windowConst source = c.source.constView();
    const ximg_windowConst mask = c.mask ? c.mask->constView() : ximg_windowConst{};
    ximg_window out = destination.view();
    EXPECT_EQ(xip_localThresh_binarizeWindow8(&source, c.mask ? &mask : nullptr, &c.p, &out), 0);
    std::size_t written = 0;
    for (uint8_t b : destination.storage()) {
        written += b != 77;
    }
    const std::vector<uint8_t> pixels = lt_direct::pixelsOf(destination);
    std::size_t writtenInside = 0;
    for (uint8_t b : pixels) {
        writtenInside += b != 77;
    }
    EXPECT_EQ(written, writtenInside) << "bytes outside the view were written";
    return pixels;
}

std::string describe(const RandomCase& c, uint64_t seed) {
    return "seed " + std::to_string(seed) + ": " + std::to_string(c.source.width()) + "x" +
           std::to_string(c.source.height()) + " window " + std::to_string(c.p.windowSize.width) +
           "x" + std::to_string(c.p.windowSize.height) + " mode " + std::to_string(c.p.mode) +
           " k " + std::to_string(c.p.k) + " minOffset " + std::to_string(c.p.minOffset);
}

constexpr uint64_t casesPerKernel = 3000;

class DirectAgainstReference : public testing::TestWithParam<bool> {};

TEST_P(DirectAgainstReference, AgreesOnEveryByte) {
    const bool masked = GetParam();
    for (uint64_t seed = 1; seed <= casesPerKernel; ++seed) {
        const RandomCase c = randomCase(seed, masked);
        const auto expected = lt_direct::directReference(c.source, c.mask ? &*c.mask : nullptr, c.p);
        ASSERT_EQ(runEntry(c, seed), expected) << describe(c, seed);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DirectAgainstReference, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "masked" : "unmasked";
                         });

// Where the two roads are documented to part: they decide alike everywhere
// else, except within rounding distance of the threshold.
bool documentedDifference(const localThreshParams& p, const lt_direct::Neighbourhood& nb) {
    const bool onePixel = nb.n == 1;
    // The integral road divides 0 by 0 and goes low; in mode 0 both roads
    // agree everywhere, flat neighbourhoods with k < 0 included.
    return p.mode == xip_localThreshModeSauvola && onePixel;
}

class DirectAgainstIntegralRoad : public testing::TestWithParam<bool> {};

TEST_P(DirectAgainstIntegralRoad, DecidesAlikeAwayFromTheThreshold) {
    const bool masked = GetParam();
    std::size_t compared = 0;
    for (uint64_t seed = 10001; seed <= 10000 + casesPerKernel / 3; ++seed) {
        RandomCase c = randomCase(seed, masked);
        if (!std::isfinite(c.p.k)) {
            c.p.k = 0.3;
        }
        const Image* mask = c.mask ? &*c.mask : nullptr;
        const auto direct = runEntry(c, seed);
        std::size_t i = 0;
        for (int32_t y = 0; y < c.source.height(); ++y) {
            for (int32_t x = 0; x < c.source.width(); ++x, ++i) {
                if (mask != nullptr && mask->at(x, y) != 255) {
                    continue;
                }
                const auto nb = lt_direct::sumNeighbourhood(c.source, mask, c.p, x, y);
                if ((mask != nullptr && nb.n <= 1) || documentedDifference(c.p, nb)) {
                    continue;
                }
                const double t = lt_direct::integralThreshold(c.p, nb);
                const double pixel = c.source.at(x, y);
                if (std::isnan(t) || std::fabs(pixel - t) <= 1e-7 * (1.0 + std::fabs(t))) {
                    continue;
                }
                ++compared;
                ASSERT_EQ(direct[i], pixel >= t ? c.p.highValue : c.p.lowValue)
                    << describe(c, seed) << " at " << x << "," << y << " threshold " << t;
            }
        }
    }
    EXPECT_GT(compared, 10000u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, DirectAgainstIntegralRoad, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "masked" : "unmasked";
                         });

// The documented differences, pinned: the integral road's threshold gives
// the other byte on these neighbourhoods.
struct Difference {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> source;
    localThreshParams p;
};

class DocumentedDifference : public testing::TestWithParam<Difference> {};

TEST_P(DocumentedDifference, DirectRoadGivesHighWhereTheIntegralRoadGivesLow) {
    const Difference& d = GetParam();
    const Image source = lt_direct::imageOf(d.width, d.height, d.source);
    const auto direct = lt_direct::binarize(source, nullptr, d.p);
    ASSERT_EQ(direct.status, 0);
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const auto nb = lt_direct::sumNeighbourhood(source, nullptr, d.p, x, y);
            const double t = lt_direct::integralThreshold(d.p, nb);
            EXPECT_FALSE(double(source.at(x, y)) >= t) << "integral road, pixel " << x << "," << y;
            EXPECT_EQ(direct.pixels[std::size_t(y) * d.width + x], 255) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pinned, DocumentedDifference,
    testing::Values(
        // One-pixel neighbourhoods in mode 1: the integral road's 0 / 0 gives NaN.
        Difference{"one_pixel_sauvola", 2, 2, {3, 250, 128, 0}, lt_direct::params(1, 3, 3, 0.2, 10)},
        Difference{"one_pixel_sauvola_column", 1, 2, {90, 200}, lt_direct::params(1, 1, 3, 0.5, 0)}),
    [](const testing::TestParamInfo<Difference>& info) { return info.param.name; });

}  // namespace
