// The sample page is reproducible and looks like a page: dark ink on a
// lighter background whose brightness changes across the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "sample_page.hpp"

TEST(SamplePage, SameArgumentsSameBytesOtherSeedOtherText) {
    const auto a = lt_sample::makeSamplePage(300, 200, 7);
    EXPECT_EQ(a.size(), 300u * 200u);
    EXPECT_EQ(a, lt_sample::makeSamplePage(300, 200, 7));
    EXPECT_NE(a, lt_sample::makeSamplePage(300, 200, 8));
}

TEST(SamplePage, InkIsDarkAndTheLightingIsUneven) {
    const int w = 600, h = 400;
    const auto page = lt_sample::makeSamplePage(w, h, 1);
    const std::size_t dark = std::size_t(std::count_if(page.begin(), page.end(), [](uint8_t v) { return v < 80; }));
    EXPECT_GT(dark, page.size() / 50) << "too little ink";
    EXPECT_LT(dark, page.size() / 3) << "too much ink";
    // Margins hold no ink: the top-left corner is clearly brighter than the bottom-right.
    auto meanOf = [&](int x0, int y0) {
        long sum = 0;
        for (int y = y0; y < y0 + 10; ++y)
            for (int x = x0; x < x0 + 10; ++x) sum += page[std::size_t(y) * w + x];
        return sum / 100;
    };
    EXPECT_GT(meanOf(2, 2) - meanOf(w - 12, h - 12), 40);
}

// Any size of at least one pixel either way is a page: the tiniest (a single
// pixel, a single row) have no room for a line of text and are lighting and
// noise alone, the paper's brightness everywhere.
TEST(SamplePage, PagesTooSmallForTextAreLitPaper) {
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 3}, {4, 1}, {5000, 1}, {1, 5000}, {15, 15}}) {
        const auto page = lt_sample::makeSamplePage(w, h, 3);
        ASSERT_EQ(page.size(), std::size_t(w) * std::size_t(h)) << w << " x " << h;
        const auto ink = lt_sample::makeSampleInk(w, h, 3);
        EXPECT_EQ(std::count(ink.begin(), ink.end(), uint8_t(1)), 0) << w << " x " << h;
        // Paper is lit from about 135 to 215, darker under the shadow, give or take 14 of noise.
        EXPECT_GT(*std::min_element(page.begin(), page.end()), 60) << w << " x " << h;
    }
}
