// Views: wrapping, null tests, common rectangles, re-pointing with any stride.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ximg.hpp"

namespace {

ximg_windowConst viewAt(ximg_rect rect) {
    static const uint8_t backing[1] = {0};
    ximg_windowConst v{};
    EXPECT_EQ(ximg_windowConst_wrap(&v, ximg_pixelU8, rect, rect.width, backing), 0);
    return v;
}

TEST(Window, NullMeansNoPixelsOrNoArea) {
    uint8_t pixel = 0;
    struct Case {
        ximg_rect rect;
        const void* pixels;
        int32_t isNull;
    } cases[] = {
        {{0, 0, 3, 3}, &pixel, 0},
        {{0, 0, 3, 3}, nullptr, 1},
        {{0, 0, 0, 3}, &pixel, 1},
        {{0, 0, 3, 0}, &pixel, 1},
    };
    for (const Case& c : cases) {
        ximg_windowConst v{};
        ASSERT_EQ(ximg_windowConst_wrap(&v, ximg_pixelU8, c.rect, 3, c.pixels), 0);
        int32_t flag = -1;
        EXPECT_EQ(ximg_windowConst_getIsNull(&v, &flag), c.isNull ? ximg_infoNullView : 0);
        EXPECT_EQ(flag, c.isNull);
    }
}

TEST(Window, WrapRefusesRectanglesOffThePlane) {
    uint8_t pixel = 0;
    ximg_windowConst v{};
    EXPECT_EQ(ximg_windowConst_wrap(&v, ximg_pixelU8, {0, 0, -1, 1}, 1, &pixel), ximg_errBadRect);
    EXPECT_EQ(ximg_windowConst_wrap(&v, ximg_pixelU8, {2147483647, 0, 2, 1}, 2, &pixel),
              ximg_errBadRect);
    EXPECT_EQ(ximg_windowConst_wrap(&v, ximg_pixelNone, {0, 0, 1, 1}, 1, &pixel),
              ximg_errBadArgument);
}

struct GcrCase {
    const char* name;
    ximg_rect a, b;
    ximg_rect common;  // width 0: none
};

TEST(Window, GreatestCommonRectangle) {
    const GcrCase cases[] = {
        {"same", {0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}},
        {"partial", {0, 0, 100, 80}, {60, 40, 100, 80}, {60, 40, 40, 40}},
        {"inside", {-10, -10, 30, 30}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {"touching edges share nothing", {0, 0, 4, 4}, {4, 0, 4, 4}, {0, 0, 0, 0}},
        {"apart", {0, 0, 4, 4}, {-9, -9, 2, 2}, {0, 0, 0, 0}},
        {"negative plane", {-5, -6, 3, 3}, {-4, -5, 10, 10}, {-4, -5, 2, 2}},
        {"plane corners", {2147483640, 2147483640, 7, 7}, {2147483646, 0, 1, 2147483647},
         {2147483646, 2147483640, 1, 7}},
    };
    for (const GcrCase& c : cases) {
        const ximg_windowConst a = viewAt(c.a);
        const ximg_windowConst b = viewAt(c.b);
        ximg_rect r{-1, -1, -1, -1};
        int32_t none = -1;
        const int32_t status = ximg_windowConst_gcr(&a, &b, &r, &none);
        const bool expectNone = c.common.width == 0;
        EXPECT_EQ(status, expectNone ? ximg_infoNoCommonRect : 0) << c.name;
        EXPECT_EQ(none, expectNone ? 1 : 0) << c.name;
        EXPECT_EQ(r.x, c.common.x) << c.name;
        EXPECT_EQ(r.y, c.common.y) << c.name;
        EXPECT_EQ(r.width, c.common.width) << c.name;
        EXPECT_EQ(r.height, c.common.height) << c.name;
    }
}

TEST(Window, NullViewSharesNothing) {
    const ximg_windowConst a = viewAt({0, 0, 4, 4});
    ximg_windowConst b = a;
    b.pixels = nullptr;
    ximg_rect r{};
    int32_t none = 0;
    EXPECT_EQ(ximg_windowConst_gcr(&a, &b, &r, &none), ximg_infoNoCommonRect);
    EXPECT_EQ(none, 1);
}

// Re-pointing must land on the same element whatever the layout: padded
// rows, bottom-up rows, any pixel size.
TEST(Window, WindowRectHonoursEveryStride) {
    const ximg_rect rect{-3, 5, 6, 4};
    for (int32_t padding : {0, 3}) {
        for (bool bottomUp : {false, true}) {
            const int32_t step = rect.width + padding;
            std::vector<uint32_t> storage(size_t(step) * rect.height);
            uint32_t* first = storage.data() + (bottomUp ? (rect.height - 1) * step : 0);
            const int32_t stride = bottomUp ? -step : step;
            ximg_window v = ximg::wrap<uint32_t>(first, rect, stride);
            for (int32_t y = 0; y < rect.height; ++y) {
                for (int32_t x = 0; x < rect.width; ++x) {
                    ximg::at<uint32_t>(v, x, y) = uint32_t((rect.y + y) * 1000 + (rect.x + x) + 100);
                }
            }
            ximg_window cut = v;
            int32_t changed = 0;
            ASSERT_EQ(ximg_window_windowRect(&cut, {-1, 6, 3, 2}, &changed), 0);
            EXPECT_EQ(changed, 1);
            EXPECT_EQ(cut.stride, stride);
            EXPECT_EQ(cut.width, 3);
            EXPECT_EQ(cut.height, 2);
            for (int32_t y = 0; y < 2; ++y) {
                for (int32_t x = 0; x < 3; ++x) {
                    EXPECT_EQ(ximg::at<uint32_t>(cut, x, y), uint32_t((6 + y) * 1000 + (-1 + x) + 100));
                }
            }
            ASSERT_EQ(ximg_window_windowRect(&cut, {-1, 6, 3, 2}, &changed), 0);
            EXPECT_EQ(changed, 0);
        }
    }
}

TEST(Window, WindowRectRefusesRectanglesOutsideAndLeavesTheView) {
    ximg_windowConst v = viewAt({0, 0, 10, 10});
    const ximg_windowConst before = v;
    int32_t changed = 0;
    const ximg_rect outside[] = {{-1, 0, 2, 2}, {9, 9, 2, 1}, {0, 0, 11, 1}, {20, 20, 1, 1}};
    for (const ximg_rect& r : outside) {
        EXPECT_EQ(ximg_windowConst_windowRect(&v, r, &changed), ximg_errRectOutside);
        EXPECT_EQ(v.pixels, before.pixels);
        EXPECT_EQ(v.width, before.width);
    }
    EXPECT_EQ(ximg_windowConst_windowRect(&v, {1, 1, 0, 1}, &changed), ximg_errBadRect);
}

TEST(Window, GetWindowReadsThePlacement) {
    const ximg_windowConst v = viewAt({-8, 13, 21, 2});
    ximg_rect r{};
    ASSERT_EQ(ximg_windowConst_getWindow(&v, &r), 0);
    EXPECT_EQ(r.x, -8);
    EXPECT_EQ(r.y, 13);
    EXPECT_EQ(r.width, 21);
    EXPECT_EQ(r.height, 2);
}

}  // namespace
