// Every instruction-set target against the scalar kernels, byte for byte:
// the same binarization, forced onto each target this machine supports,
// over random sizes (narrower than one vector, not a multiple of the lane
// count), windows (up to far larger than the view), layouts, masks,
// parameters (NaN, signed zeros, infinities, extreme minOffset) and integral
// views that either hold the source's integrals, start before the cut, or
// hold arbitrary values (sums beyond 2^31, negative or non-finite squares,
// any count), so that every lane operation meets every kind of operand;
// and every split of a row into left, middle and right stretches. Each
// vector target runs twice: with its default kernels and with the certified
// ones forced (localThresh_forceCertifiedKernels), which must give the
// same bytes wherever they cover the call, whatever the views hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "localthresh.h"
#include "support/forced_target.hpp"
#include "support/random_images.hpp"
#include "threshold/case_support.hpp"
#include "threshold/integral_planes.hpp"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;
using lt_test::Rng;
using lt_test::uniformInt;

Layout anyLayout(Rng& rng) {
    return Layout{uniformInt(rng, 0, 1) ? uniformInt(rng, 1, 9) : 0, uniformInt(rng, 0, 2) == 0};
}

localThreshParams anyParams(int32_t W, int32_t H, Rng& rng) {
    localThreshParams p = makeParams(uint32_t(uniformInt(rng, 0, 1)), lt_test::edgeCaseOddWindow(W, rng),
                                     lt_test::edgeCaseOddWindow(H, rng), lt_test::edgeCaseK(rng),
                                     lt_test::edgeCaseMinOffset(rng),
                                     uint8_t(uniformInt(rng, 0, 255)),
                                     uint8_t(uniformInt(rng, 0, 255)),
                                     uint8_t(uniformInt(rng, 0, 255)));
    // The record refuses a 1 x 1 window and one whose area wraps in 32 bits.
    if (xip_localThreshParams_validate(&p) != 0) {
        p.windowSize.height = p.windowSize.width == 1 ? 3 : 1;
    }
    EXPECT_EQ(xip_localThreshParams_validate(&p), 0);
    return p;
}

void fillAnyMask(Plane<uint8_t>& mask, Rng& rng) {
    switch (uniformInt(rng, 0, 4)) {
        case 0:
            lt_test::fillMask(mask, 0.0, rng);
            break;
        case 1:
            lt_test::fillMask(mask, 1.0, rng);
            break;
        case 2:  // any byte: all but 255 exclude
            for (int32_t y = 0; y < mask.height(); ++y) {
                for (int32_t x = 0; x < mask.width(); ++x) {
                    mask.at(x, y) = uint8_t(uniformInt(rng, 0, 3) == 0 ? uniformInt(rng, 0, 255) : 255);
                }
            }
            break;
        default:
            lt_test::fillMask(mask, std::uniform_real_distribution<double>(0.05, 0.95)(rng), rng);
    }
}

// Integral views of planes that no page has: sums of values 0 .. 255 and,
// independently, square sums of whole values 0 .. 65025, so that the window
// statistics pass every range test of the certified decision (whole,
// non-negative, below 65025 n, often n Q >= S^2) and yet belong to no
// neighbourhood; wrapped: the sums start near 2^32, so that they wrap.
void independentPlanes(IntegralPlanes& planes, Rng& rng) {
    const bool wrapped = uniformInt(rng, 0, 1) == 1;
    const int32_t W = planes.sum.width(), H = planes.sum.height();
    std::vector<uint64_t> sums(std::size_t(W) + 1), squares(std::size_t(W) + 1);
    for (int32_t y = 0; y < H; ++y) {
        uint64_t rowSum = 0, rowSquares = 0;
        for (int32_t x = 0; x < W; ++x) {
            rowSum += uint64_t(uniformInt(rng, 0, 255));
            rowSquares += uint64_t(uniformInt(rng, 0, 65025));
            sums[std::size_t(x)] += rowSum;
            squares[std::size_t(x)] += rowSquares;
            planes.sum.at(x, y) = uint32_t(sums[std::size_t(x)] + (wrapped ? 0xFFFFF000u : 0u));
            planes.sqsum.at(x, y) = double(squares[std::size_t(x)]);
        }
    }
    for (int32_t y = 0; y < planes.count.height(); ++y) {
        for (int32_t x = 0; x < planes.count.width(); ++x) {
            planes.count.at(x, y) = uint32_t(uniformInt(rng, 0, 3) + (x + 1) * (y + 1));
        }
    }
}

// Arbitrary integral views: the kernels take any values, and every target
// must decide them alike. Square sums of mixed magnitudes (up to 2^64) make
// the corner chain round.
void scramble(IntegralPlanes& planes, Rng& rng) {
    if (uniformInt(rng, 0, 1) == 0) {
        return independentPlanes(planes, rng);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = {std::nan(""), inf, -inf, -0.0, 0.0, -1.0, 1e300};
    const bool smallCounts = uniformInt(rng, 0, 1) == 0;
    for (int32_t y = 0; y < planes.sum.height(); ++y) {
        for (int32_t x = 0; x < planes.sum.width(); ++x) {
            planes.sum.at(x, y) = uint32_t(rng());
        }
    }
    for (int32_t y = 0; y < planes.sqsum.height(); ++y) {
        for (int32_t x = 0; x < planes.sqsum.width(); ++x) {
            planes.sqsum.at(x, y) = uniformInt(rng, 0, 9) == 0
                                        ? odd[uniformInt(rng, 0, 6)]
                                        : std::ldexp(std::uniform_real_distribution<double>(-0.2, 1.0)(rng),
                                                     uniformInt(rng, 0, 64));
        }
    }
    for (int32_t y = 0; y < planes.count.height(); ++y) {
        for (int32_t x = 0; x < planes.count.width(); ++x) {
            planes.count.at(x, y) = smallCounts ? uint32_t(uniformInt(rng, 0, 3)) : uint32_t(rng());
        }
    }
}

// One binarization, set up once and run on any target.
struct Case {
    Plane<uint8_t> source;
    Plane<uint8_t> mask;
    IntegralPlanes integrals;
    Plane<uint8_t> destination;
    localThreshParams params;
    bool masked;

    std::string describe() const {
        return std::string(masked ? "masked " : "") + "mode " + std::to_string(params.mode) +
               " window " + std::to_string(params.windowSize.width) + "x" +
               std::to_string(params.windowSize.height) + " destination " +
               std::to_string(destination.width()) + "x" + std::to_string(destination.height());
    }
};

// A destination inside the source, often starting after it, so that the
// integral views reach left of and above the cut.
ximg_rect insideOf(const ximg_rect& outer, Rng& rng) {
    if (uniformInt(rng, 0, 2) == 0) {
        return outer;
    }
    const int32_t x0 = uniformInt(rng, 0, outer.width - 1);
    const int32_t y0 = uniformInt(rng, 0, outer.height - 1);
    return ximg_rect{outer.x + x0, outer.y + y0, uniformInt(rng, 1, outer.width - x0),
                     uniformInt(rng, 1, outer.height - y0)};
}

Case makeCase(uint64_t seed) {
    Rng rng(seed);
    const ximg_rect rect{uniformInt(rng, -9, 9), uniformInt(rng, -9, 9), lt_test::laneStressingWidth(rng),
                         uniformInt(rng, 1, uniformInt(rng, 0, 3) == 0 ? 30 : 8)};
    const Layout sourceLayout = anyLayout(rng), maskLayout = anyLayout(rng);
    Plane<uint8_t> source(rect, sourceLayout.padding, sourceLayout.bottomUp);
    lt_test::fill(source, lt_test::allContents[uniformInt(rng, 0, 4)], rng);
    Plane<uint8_t> mask(rect, maskLayout.padding, maskLayout.bottomUp);
    const bool masked = uniformInt(rng, 0, 1) == 1;
    fillAnyMask(mask, rng);

    // The integral views cover the source, or start inside it with the
    // destination further in; integrated under the mask's 255 bytes, or
    // arbitrary.
    Plane<uint8_t> integrationMask = mask;
    for (int32_t y = 0; y < rect.height; ++y) {
        for (int32_t x = 0; x < rect.width; ++x) {
            integrationMask.at(x, y) = mask.at(x, y) == 255 ? 255 : 0;
        }
    }
    const ximg_rect integralRect = insideOf(rect, rng);
    const bool arbitrary = uniformInt(rng, 0, 3) == 0;
    IntegralPlanes integrals =
        integratePlanes(source, masked && !arbitrary ? &integrationMask : nullptr, integralRect,
                        integralRect, integralRect, anyLayout(rng), anyLayout(rng), anyLayout(rng));
    if (arbitrary) {
        integrals.count = Plane<uint32_t>(integralRect, uniformInt(rng, 0, 3));
        scramble(integrals, rng);
    }
    const ximg_rect destinationRect = insideOf(integralRect, rng);
    const Layout destinationLayout = anyLayout(rng);
    Plane<uint8_t> destination(destinationRect, destinationLayout.padding,
                               destinationLayout.bottomUp, untouched);
    const localThreshParams params = anyParams(destinationRect.width, destinationRect.height, rng);
    return Case{std::move(source), std::move(mask), std::move(integrals), std::move(destination),
                params, masked};
}

// The destination's whole storage after the case ran on `target` (with the
// certified kernels forced, where they cover it); fails the test if the call
// fails or another target did the work.
std::vector<uint8_t> runOn(const Case& c, lt_test::Target target, bool certified = false) {
    lt_test::ForcedTarget forced(target);
    const ForcedCertified certifiedKernels(certified);
    Plane<uint8_t> destination = c.destination;
    const ximg_windowConst src = c.source.constView(), m = c.mask.constView();
    const ximg_windowConst sum = c.integrals.sum.constView();
    const ximg_windowConst sq = c.integrals.sqsum.constView();
    const ximg_windowConst count = c.integrals.count.constView();
    ximg_window dst = destination.view();
    const int32_t status =
        c.masked ? xip_localThresh_binarizeWindowMasked(&src, &m, &sum, &sq, &count, &c.params, &dst)
                 : xip_localThresh_binarizeWindow(&src, &sum, &sq, &c.params, &dst);
    EXPECT_EQ(status, 0) << c.describe();
    EXPECT_TRUE(forced.ranForced()) << lt_test::targetName(target) << " did not run";
    return destination.storage();
}

// A destination of width W whose window leaves a middle stretch of every
// length from none to a few steps, and one wider than the view: the edge
// stretches' steps, tails and per-lane column counts meet every split of a
// row. The destination starts one pixel inside the integral views (so they
// reach left of and above it) or at their corner (so they do not).
Case makeEdgeCase(int32_t W, int32_t window, uint64_t seed) {
    Rng rng(seed);
    const int32_t H = uniformInt(rng, 1, 7);
    const bool reach = uniformInt(rng, 0, 1) == 1;
    const ximg_rect rect{0, 0, W + 1, H + 1};
    Plane<uint8_t> source(rect, uniformInt(rng, 0, 3));
    lt_test::fill(source, lt_test::allContents[uniformInt(rng, 0, 4)], rng);
    Plane<uint8_t> mask(rect, 0);
    lt_test::fillMask(mask, std::uniform_real_distribution<double>(0.3, 1.0)(rng), rng);
    const bool masked = uniformInt(rng, 0, 1) == 1;
    IntegralPlanes integrals = integratePlanes(source, masked ? &mask : nullptr, rect);
    const ximg_rect destinationRect{reach ? 1 : 0, reach ? 1 : 0, W, H};
    Plane<uint8_t> destination(destinationRect, uniformInt(rng, 0, 3), false, untouched);
    const int32_t heights[] = {1, 3, 2 * H + 1};
    localThreshParams params =
        makeParams(uint32_t(uniformInt(rng, 0, 1)), window, heights[uniformInt(rng, 0, 2)],
                   std::uniform_real_distribution<double>(-0.5, 0.5)(rng), uniformInt(rng, 0, 9),
                   255, 0, 7);
    if (params.windowSize.width == 1 && params.windowSize.height == 1) {
        params.windowSize.height = 3;
    }
    return Case{std::move(source), std::move(mask), std::move(integrals), std::move(destination),
                params, masked};
}

TEST(TargetSameness, EveryRowSplitIntoStretchesDecidesAsTheScalarKernels) {
    int failures = 0;
    uint64_t seed = 0;
    for (int32_t W = 1; W <= 44 && failures < 5; ++W) {
        for (int32_t middle = -1; middle <= 20 && failures < 5; ++middle) {
            // middle -1: a window two columns wider than the view.
            const int32_t window = middle < 0 ? W + 2 : W - middle;
            if (window < 1 || window % 2 == 0) {
                continue;
            }
            const Case c = makeEdgeCase(W, window, ++seed);
            const std::vector<uint8_t> expected = runOn(c, lt_test::Target::scalar);
            for (const lt_test::Target target : lt_test::availableTargets()) {
                for (const bool certified : {false, true}) {
                    if (runOn(c, target, certified) != expected) {
                        ADD_FAILURE() << "seed " << seed << " on " << lt_test::targetName(target)
                                      << (certified ? " certified" : "") << ": " << c.describe();
                        ++failures;
                    }
                }
            }
        }
    }
}

TEST(TargetSameness, EveryTargetDecidesEveryByteAsTheScalarKernels) {
    constexpr uint64_t cases = 3000;
    int failures = 0;
    for (uint64_t seed = 1; seed <= cases && failures < 5; ++seed) {
        const Case c = makeCase(seed);
        const std::vector<uint8_t> expected = runOn(c, lt_test::Target::scalar);
        for (const lt_test::Target target : lt_test::availableTargets()) {
            for (const bool certified : {false, true}) {
                if (runOn(c, target, certified) != expected) {
                    ADD_FAILURE() << "seed " << seed << " on " << lt_test::targetName(target)
                                  << (certified ? " certified" : "") << ": " << c.describe();
                    ++failures;
                }
            }
        }
    }
    lt_test::reportTargets("threshold kernels, exact and certified");
}

// Runs the case on every target, with and without the certified kernels,
// and expects the scalar bytes.
void expectEveryTargetAlike(const Case& c, const std::string& what) {
    const std::vector<uint8_t> expected = runOn(c, lt_test::Target::scalar);
    for (const lt_test::Target target : lt_test::availableTargets()) {
        for (const bool certified : {false, true}) {
            EXPECT_EQ(runOn(c, target, certified), expected)
                << what << " on " << lt_test::targetName(target) << (certified ? " certified" : "") << ": "
                << c.describe();
        }
    }
}

// A page of one grey level a with isolated outliers a + offset, 16 apart,
// so that every 15 x 15 neighbourhood holds at most one: a background pixel
// beside an outlier has p - mean = -offset / n and s = |offset| / sqrt(n),
// so Niblack's formula ties at k = -sign(offset) / 15 (n = 225), which no
// double holds: those pixels sit within the exact steps' rounding of their
// threshold. Flat neighbourhoods (no outlier) meet the flat rule.
Case outlierPage(int32_t width, int32_t height, int32_t a, int32_t offset, Rng& rng) {
    const ximg_rect rect{0, 0, width, height};
    Plane<uint8_t> source(rect, uniformInt(rng, 0, 3));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            source.at(x, y) = uint8_t(a);
        }
    }
    for (int32_t y = uniformInt(rng, 0, 15); y < height; y += 16) {
        for (int32_t x = uniformInt(rng, 0, 15); x < width; x += 16) {
            source.at(x, y) = uint8_t(a + offset);
        }
    }
    Plane<uint8_t> mask(rect, 0);
    lt_test::fillMask(mask, 0.9, rng);
    IntegralPlanes integrals = integratePlanes(source, nullptr, rect);
    Plane<uint8_t> destination(rect, uniformInt(rng, 0, 3), false, untouched);
    return Case{std::move(source), std::move(mask), std::move(integrals), std::move(destination),
                makeParams(0, 15, 15, 1.0 / 15, 0, 255, 0, 7), false};
}

// The certified kernels on and inside their margin: the ties above and k a
// few ulps either side; the offset test's tie (minOffset = |k| |offset| /
// 15); a large k, where the exact steps' square root errs most in grey
// levels; Sauvola's k near the tie of a flat neighbour (p = (1 - k) mean +
// k mean s / 128); masked pages (the counts of a mask of mostly 255s,
// integrated under it).
TEST(TargetSameness, PagesOnTheCertifiedMarginGiveTheScalarBytes) {
    Rng rng(91);
    for (int32_t round = 0; round < 10; ++round) {
        const int32_t a = uniformInt(rng, 20, 235);
        const int32_t offset = uniformInt(rng, 1, 19) * (round % 2 ? 1 : -1);
        Case c = outlierPage(uniformInt(rng, 40, 90), uniformInt(rng, 20, 40), a, offset, rng);
        const double tie = 1.0 / 15;
        const double sign = offset > 0 ? -1.0 : 1.0;
        std::vector<double> ks{sign * tie, -sign * tie, 0x1p10, -0x1p10, 0.5};
        for (const int32_t ulps : {1, 2, 3, 8}) {
            ks.push_back(std::nextafter(sign * tie, sign * 2.0 * ulps));
            ks.push_back(sign * tie * (1 + ulps * 0x1p-52));
            ks.push_back(sign * tie * (1 - ulps * 0x1p-52));
        }
        for (const double k : ks) {
            const int32_t offsetTie = int32_t(std::lround(std::fabs(k) * std::abs(offset) / 15));
            for (const int32_t minOffset : {0, offsetTie, 10}) {
                c.params.mode = 0;
                c.params.k = k;
                c.params.minOffset = minOffset;
                expectEveryTargetAlike(c, "round " + std::to_string(round) + " k " + std::to_string(k) +
                                              " minOffset " + std::to_string(minOffset));
            }
            c.params.mode = 1;
            expectEveryTargetAlike(c, "round " + std::to_string(round) + " Sauvola k " + std::to_string(k));
        }
        // Masked: the same page integrated under a mask.
        Case masked = outlierPage(uniformInt(rng, 40, 90), uniformInt(rng, 20, 40), a, offset, rng);
        masked.integrals = integratePlanes(masked.source, &masked.mask, masked.source.rect());
        masked.masked = true;
        for (const double k : ks) {
            for (const uint32_t mode : {0u, 1u}) {
                masked.params.mode = mode;
                masked.params.k = k;
                masked.params.minOffset = 10;
                expectEveryTargetAlike(masked, "round " + std::to_string(round) + " masked k " + std::to_string(k));
            }
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// The sameness above is only worth something if the vector kernels are the
// ones the entries use by default.
TEST(TargetSameness, TheBestTargetRunsByDefault) {
    Rng rng(7);
    const Case c = makeCase(11);
    Plane<uint8_t> destination = c.destination;
    const ximg_windowConst src = c.source.constView();
    const ximg_windowConst sum = c.integrals.sum.constView();
    const ximg_windowConst sq = c.integrals.sqsum.constView();
    ximg_window dst = destination.view();
    ASSERT_EQ(xip_localThresh_binarizeWindow(&src, &sum, &sq, &c.params, &dst), 0);
    EXPECT_EQ(lt_test::lastTarget(), lt_test::availableTargets().back());
#if defined(LOCALTHRESH_HAVE_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_NE(lt_test::lastTarget(), lt_test::Target::scalar);
    }
#endif
}

}  // namespace
}  // namespace lt_threshold_test
