// Masked integral images: values against the definition, and the bad-mask
// stop that leaves exactly the elements visited before it written.
#include <gtest/gtest.h>

#include "integral_reference.hpp"
#include "localthresh.h"
#include "support/random_images.hpp"

namespace {

using lt_test::Plane;

constexpr uint32_t untouchedSum = 0xDEADBEEF;
constexpr double untouchedSquares = -1.0;
constexpr uint32_t untouchedCount = 0xCAFEF00D;

struct MaskedBuilt {
    Plane<uint32_t> sum;
    Plane<double> sqsum;
    Plane<uint32_t> count;
    int32_t status;
};

MaskedBuilt integrateMasked(const Plane<uint8_t>& source, const Plane<uint8_t>& mask,
                            int32_t padding = 0, bool bottomUp = false) {
    MaskedBuilt b{Plane<uint32_t>(source.rect(), padding, bottomUp, untouchedSum),
                  Plane<double>(source.rect(), padding + 1, !bottomUp, untouchedSquares),
                  Plane<uint32_t>(source.rect(), padding, !bottomUp, untouchedCount), 0};
    const ximg_windowConst s = source.constView();
    const ximg_windowConst m = mask.constView();
    const ximg_windowConst sum = b.sum.constView();
    const ximg_windowConst sqsum = b.sqsum.constView();
    const ximg_windowConst count = b.count.constView();
    b.status = xip_localThresh_integrateWindowsMasked(&s, &m, &sum, &sqsum, &count);
    return b;
}

void expectMatches(const MaskedBuilt& b, const lt_test::Integrals& ref, const char* what) {
    for (int32_t y = 0; y < ref.height; ++y) {
        for (int32_t x = 0; x < ref.width; ++x) {
            ASSERT_EQ(b.sum.at(x, y), ref.sumAt(x, y)) << what << " at " << x << "," << y;
            ASSERT_EQ(b.sqsum.at(x, y), ref.sqsumAt(x, y)) << what << " at " << x << "," << y;
            ASSERT_EQ(b.count.at(x, y), ref.countAt(x, y)) << what << " at " << x << "," << y;
        }
    }
}

TEST(IntegrateMasked, RandomImagesAndMasksMatchTheDefinition) {
    lt_test::Rng rng(7);
    for (int round = 0; round < 300; ++round) {
        const ximg_rect rect{lt_test::uniformInt(rng, -9, 9), lt_test::uniformInt(rng, -9, 9),
                             lt_test::uniformInt(rng, 1, 20), lt_test::uniformInt(rng, 1, 20)};
        Plane<uint8_t> source(rect, lt_test::uniformInt(rng, 0, 4), lt_test::uniformInt(rng, 0, 1));
        Plane<uint8_t> mask(rect, lt_test::uniformInt(rng, 0, 4), lt_test::uniformInt(rng, 0, 1));
        lt_test::fill(source, lt_test::allContents[round % 5], rng);
        lt_test::fillMask(mask, (round % 7) / 6.0, rng);
        const MaskedBuilt b = integrateMasked(source, mask, lt_test::uniformInt(rng, 0, 2),
                                              lt_test::uniformInt(rng, 0, 1));
        ASSERT_EQ(b.status, 0);
        expectMatches(b, lt_test::referenceIntegrals(source, &mask), "random");
    }
}

TEST(IntegrateMasked, FullMaskGivesThePlainIntegralsAndTheArea) {
    Plane<uint8_t> source({0, 0, 6, 5});
    lt_test::Rng rng(3);
    lt_test::fill(source, lt_test::Content::uniform, rng);
    Plane<uint8_t> mask(source.rect(), 0, false, 255);
    const MaskedBuilt b = integrateMasked(source, mask);
    ASSERT_EQ(b.status, 0);
    expectMatches(b, lt_test::referenceIntegrals(source, nullptr), "full mask");
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(b.count.at(x, y), uint32_t((x + 1) * (y + 1)));
}

TEST(IntegrateMasked, EmptyMaskGivesZerosAndOnlyOriginGivesItEverywhere) {
    Plane<uint8_t> source({0, 0, 4, 4}, 0, false, 200);
    source.at(0, 0) = 13;
    Plane<uint8_t> none(source.rect(), 0, false, 0);
    const MaskedBuilt zero = integrateMasked(source, none);
    Plane<uint8_t> origin(source.rect(), 0, false, 0);
    origin.at(0, 0) = 255;
    const MaskedBuilt first = integrateMasked(source, origin);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(zero.sum.at(x, y), 0u);
            EXPECT_EQ(zero.sqsum.at(x, y), 0.0);
            EXPECT_EQ(zero.count.at(x, y), 0u);
            EXPECT_EQ(first.sum.at(x, y), 13u);
            EXPECT_EQ(first.sqsum.at(x, y), 169.0);
            EXPECT_EQ(first.count.at(x, y), 1u);
        }
    }
}

// Elements are visited: row 0, then column 0 downwards, then rows 1.. from
// column 1. A bad mask byte stops the pass there: earlier elements hold their
// integrals, the bad one and all later ones keep their old values.
bool visitedBefore(int32_t x, int32_t y, int32_t badX, int32_t badY) {
    auto order = [](int32_t px, int32_t py, int32_t w, int32_t h) -> int64_t {
        if (py == 0) return px;
        if (px == 0) return w + (py - 1);
        return int64_t(w) + (h - 1) + int64_t(py - 1) * (w - 1) + (px - 1);
    };
    return order(x, y, 5, 5) < order(badX, badY, 5, 5);
}

TEST(IntegrateMasked, BadMaskByteStopsThePassWhereItIs) {
    const struct {
        int32_t x, y;
        uint8_t value;
    } cases[] = {{2, 3, 1}, {2, 3, 254}, {0, 0, 128}, {4, 0, 1}, {0, 3, 7}, {0, 4, 254}, {4, 4, 1},
                 {1, 1, 100}};
    lt_test::Rng rng(11);
    for (const auto& c : cases) {
        Plane<uint8_t> source({0, 0, 5, 5});
        lt_test::fill(source, lt_test::Content::uniform, rng);
        Plane<uint8_t> mask(source.rect());
        lt_test::fillMask(mask, 0.6, rng);
        mask.at(c.x, c.y) = c.value;
        const MaskedBuilt b = integrateMasked(source, mask);
        EXPECT_EQ(b.status, xip_localThresh_errBadMask);
        // The reference treats the bad byte as excluded: elements visited
        // before it never depend on it.
        const lt_test::Integrals ref = lt_test::referenceIntegrals(source, &mask);
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                if (visitedBefore(x, y, c.x, c.y)) {
                    EXPECT_EQ(b.sum.at(x, y), ref.sumAt(x, y)) << x << "," << y;
                    EXPECT_EQ(b.sqsum.at(x, y), ref.sqsumAt(x, y)) << x << "," << y;
                    EXPECT_EQ(b.count.at(x, y), ref.countAt(x, y)) << x << "," << y;
                } else {
                    EXPECT_EQ(b.sum.at(x, y), untouchedSum) << x << "," << y;
                    EXPECT_EQ(b.sqsum.at(x, y), untouchedSquares) << x << "," << y;
                    EXPECT_EQ(b.count.at(x, y), untouchedCount) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
