// The sample page is reproducible and looks like a page: dark ink on a
// lighter background whose brightness changes across the page.
#include <gtest/gtest.h>

#include <algorithm>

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
