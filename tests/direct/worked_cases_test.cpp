// The worked cases of the direct kernels, as tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "direct/direct_helpers.hpp"
#include "direct/direct_kernels.hpp"

namespace {

using lt_direct::binarize;
using lt_direct::imageOf;
using lt_direct::params;

const std::vector<uint8_t> ramp = {10, 20, 30, 40, 50, 60, 70, 80, 90};
const std::vector<uint8_t> flat100(9, 100);
const std::vector<uint8_t> ringMask = {255, 0, 255, 255, 255, 255, 0, 255, 255};
const std::vector<uint8_t> centreOnly = {0, 0, 0, 0, 255, 0, 0, 0, 0};
const std::vector<uint8_t> nothing(9, 0);
const std::vector<uint8_t> everything(9, 255);
const std::vector<uint8_t> flatWithHoles = {100, 7, 100, 100, 100, 100, 3, 100, 100};

struct Case {
    std::string name;
    int32_t width, height;
    std::vector<uint8_t> source;
    const std::vector<uint8_t>* mask;
    localThreshParams p;
    std::vector<uint8_t> expected;
};

class WorkedCase : public testing::TestWithParam<Case> {};

TEST_P(WorkedCase, GivesTheDocumentedOutput) {
    const Case& c = GetParam();
    const auto source = imageOf(c.width, c.height, c.source);
    const auto mask = c.mask != nullptr ? imageOf(c.width, c.height, *c.mask) : source;
    const auto result = binarize(source, c.mask != nullptr ? &mask : nullptr, c.p);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.pixels, c.expected);
}

const localThreshParams niblack = params(0, 3, 3, 0.2, 10);
const localThreshParams sauvola = params(1, 3, 3, 0.2, 10);

INSTANTIATE_TEST_SUITE_P(
    Unmasked, WorkedCase,
    testing::Values(
        // 70 at (0, 2): n 4, S 240, d 40 = n * minOffset: on its threshold, high.
        Case{"ramp_niblack", 3, 3, ramp, nullptr, niblack, {0, 0, 0, 0, 0, 0, 255, 255, 255}},
        Case{"ramp_niblack_negative_k", 3, 3, ramp, nullptr, params(0, 3, 3, -0.2, 10),
             {0, 0, 255, 255, 255, 255, 255, 255, 255}},
        Case{"ramp_sauvola", 3, 3, ramp, nullptr, sauvola, {0, 0, 0, 255, 255, 255, 255, 255, 255}},
        Case{"ramp_sauvola_k_minus_half", 3, 3, ramp, nullptr, params(1, 3, 3, -0.5, 10),
             std::vector<uint8_t>(9, 0)},
        // First pixel: D (n - 1) = 10000 < (kk V) n = 12800: low. Last: flat pair, high.
        Case{"one_row_200_100_100", 3, 1, {200, 100, 100}, nullptr, params(0, 3, 1, 0.8, 0),
             {0, 0, 255}},
        Case{"flat_niblack_k_0_2", 3, 3, flat100, nullptr, niblack, std::vector<uint8_t>(9, 0)},
        Case{"flat_niblack_k_minus_zero", 3, 3, flat100, nullptr,
             params(0, 3, 3, lt_direct::negativeZero, 10), std::vector<uint8_t>(9, 0)},
        Case{"flat_niblack_k_minus_0_2", 3, 3, flat100, nullptr, params(0, 3, 3, -0.2, 10),
             std::vector<uint8_t>(9, 255)},
        Case{"flat_niblack_min_offset_0", 3, 3, flat100, nullptr, params(0, 3, 3, 0.2, 0),
             std::vector<uint8_t>(9, 255)},
        Case{"flat_sauvola_k_0_2", 3, 3, flat100, nullptr, sauvola, std::vector<uint8_t>(9, 255)},
        Case{"flat_sauvola_k_minus_0_2", 3, 3, flat100, nullptr, params(1, 3, 3, -0.2, 10),
             std::vector<uint8_t>(9, 0)},
        // The effective window of a 2 x 2 view is 1 x 1: every pixel alone, high.
        Case{"two_by_two_niblack", 2, 2, {0, 255, 17, 90}, nullptr, params(0, 3, 3, 0.2, 10),
             std::vector<uint8_t>(4, 255)},
        Case{"two_by_two_niblack_negative_k", 2, 2, {0, 255, 17, 90}, nullptr,
             params(0, 3, 3, -3.5, 40), std::vector<uint8_t>(4, 255)},
        Case{"two_by_two_sauvola", 2, 2, {0, 255, 17, 90}, nullptr, params(1, 3, 3, 0.2, 10),
             std::vector<uint8_t>(4, 255)},
        Case{"two_by_two_sauvola_negative_k", 2, 2, {0, 255, 17, 90}, nullptr,
             params(1, 3, 3, -7.0, 10), std::vector<uint8_t>(4, 255)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Masked, WorkedCase,
    testing::Values(
        // Corner 10: included 10, 40, 50: m 3, S 100, d -70: low at once.
        Case{"ramp_niblack", 3, 3, ramp, &ringMask, params(0, 3, 3, 0.2, 10, 255, 0, 7),
             {0, 7, 0, 0, 0, 0, 7, 255, 255}},
        Case{"ramp_sauvola", 3, 3, ramp, &ringMask, params(1, 3, 3, 0.2, 10, 255, 0, 7),
             {0, 7, 0, 255, 255, 255, 7, 255, 255}},
        Case{"centre_only", 3, 3, ramp, &centreOnly, params(0, 3, 3, 0.2, 10, 255, 0, 7),
             {7, 7, 7, 7, 0, 7, 7, 7, 7}},
        Case{"nothing_included", 3, 3, ramp, &nothing, params(0, 3, 3, 0.2, 10, 255, 0, 7),
             std::vector<uint8_t>(9, 7)},
        Case{"flat_with_holes_k_0_2", 3, 3, flatWithHoles, &ringMask,
             params(0, 3, 3, 0.2, 10, 255, 0, 7), {0, 7, 0, 0, 0, 0, 7, 0, 0}},
        Case{"flat_with_holes_k_minus_0_2", 3, 3, flatWithHoles, &ringMask,
             params(0, 3, 3, -0.2, 10, 255, 0, 7), {255, 7, 255, 255, 255, 255, 7, 255, 255}},
        // Fully included, but a one-pixel neighbourhood gets lowValue here.
        Case{"two_by_two_all_included", 2, 2, {0, 255, 17, 90}, &everything,
             params(0, 3, 3, 0.2, 10), std::vector<uint8_t>(4, 0)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A mask of 255 everywhere gives the unmasked output wherever a
// neighbourhood holds two or more pixels.
TEST(MaskedDirect, FullMaskMatchesUnmasked) {
    const auto source = imageOf(3, 3, ramp);
    const auto mask = imageOf(3, 3, everything);
    for (const localThreshParams& p : {niblack, sauvola, params(0, 3, 3, -0.2, 10)}) {
        EXPECT_EQ(binarize(source, &mask, p).pixels, binarize(source, nullptr, p).pixels);
    }
}

// Effective windows: 15 x 15 on 10 x 6 is used as 9 x 5; on 15 x 15 it is
// unchanged. One bright pixel in the far corner of a black view, k 0 and
// minOffset 0: a black pixel whose neighbourhood holds the bright one is
// below its mean (low), one whose neighbourhood is all black sits on it
// (high), so the output draws the reach of the window.
TEST(DirectGeometry, ClipsOversizedWindowsToTheLargestOddFit) {
    for (auto [w, h, ew, eh] : {std::array{10, 6, 9, 5}, std::array{15, 15, 15, 15}}) {
        lt_test::Plane<uint8_t> source(ximg_rect{0, 0, w, h});
        source.at(w - 1, h - 1) = 200;
        const auto result = binarize(source, nullptr, params(0, 15, 15, 0.0, 0));
        ASSERT_EQ(result.status, 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const bool corner = x == w - 1 && y == h - 1;
                const bool seesCorner = (w - 1 - x) <= ew / 2 && (h - 1 - y) <= eh / 2;
                EXPECT_EQ(result.pixels[std::size_t(y) * w + x], corner || !seesCorner ? 255 : 0)
                    << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
