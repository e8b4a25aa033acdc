// Images: binding, pixel types, rectangles, transforms, buffer accounting.
#include <gtest/gtest.h>

#include <cstring>

#include "ximg.hpp"

namespace {

TEST(Image, StartsUnboundWithIdentityTransforms) {
    ximg::Image image = ximg::Image::unbound(ximg_pixelU8);
    EXPECT_FALSE(image.isBound());
    const ximg_rect r = image.rect();
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    const ximg_xforms x = image.xforms();
    EXPECT_EQ(x.m[0], 1.0);
    EXPECT_EQ(x.m[4], 1.0);
    EXPECT_EQ(x.m[2], 0.0);
    EXPECT_STREQ(x.unit, "px");
}

TEST(Image, UnboundImageGivesANullView) {
    ximg::Image image = ximg::Image::unbound(ximg_pixelF64);
    const ximg_windowConst v = image.constView();
    int32_t isNull = 0;
    EXPECT_EQ(ximg_windowConst_getIsNull(&v, &isNull), ximg_infoNullView);
    EXPECT_EQ(isNull, 1);
    EXPECT_EQ(v.pixelType, ximg_pixelF64);
}

TEST(Image, BindsZeroFilledMemoryOverAnyRectangle) {
    const ximg_rect rect{-7, -3, 5, 4};
    for (ximg_pixelType type : {ximg_pixelU8, ximg_pixelU32, ximg_pixelF64}) {
        ximg::Image image = ximg::Image::bound(type, rect);
        ASSERT_TRUE(image.isBound());
        const ximg_rect got = image.rect();
        EXPECT_EQ(got.x, -7);
        EXPECT_EQ(got.y, -3);
        EXPECT_EQ(got.width, 5);
        EXPECT_EQ(got.height, 4);
        const ximg_window v = image.view();
        EXPECT_EQ(v.stride, 5);
        EXPECT_EQ(v.x, -7);
        EXPECT_EQ(v.y, -3);
        EXPECT_EQ(v.pixelType, type);
        const auto* bytes = static_cast<const unsigned char*>(v.pixels);
        const size_t size = size_t(ximg_pixelType_size(type)) * 20;
        for (size_t i = 0; i < size; ++i) {
            ASSERT_EQ(bytes[i], 0) << i;
        }
    }
}

TEST(Image, AssignNewRectChecksPixelTypeAndChannels) {
    ximg::Image u8 = ximg::Image::unbound(ximg_pixelU8);
    ximg::Image u32 = ximg::Image::unbound(ximg_pixelU32);
    ximg::Image f64 = ximg::Image::unbound(ximg_pixelF64);
    const ximg_rect rect{0, 0, 2, 2};
    EXPECT_EQ(ximg_image32_assignNewRect(u8.get(), rect), ximg_errPixelType);
    EXPECT_EQ(ximg_imageD_assignNewRect(u32.get(), rect), ximg_errPixelType);
    EXPECT_EQ(ximg_image_assignNewRect(f64.get(), 1, rect), ximg_errPixelType);
    EXPECT_EQ(ximg_image_assignNewRect(u8.get(), 3, rect), ximg_errBadArgument);
    EXPECT_FALSE(u8.isBound());
    EXPECT_FALSE(u32.isBound());
    EXPECT_FALSE(f64.isBound());
}

// The assignNewRect call that fits an image's pixel type.
int32_t assign(ximg_image* image, ximg_pixelType type, ximg_rect rect) {
    switch (type) {
        case ximg_pixelU32:
            return ximg_image32_assignNewRect(image, rect);
        case ximg_pixelF64:
            return ximg_imageD_assignNewRect(image, rect);
        default:
            return ximg_image_assignNewRect(image, 1, rect);
    }
}

struct BadRectCase {
    ximg_rect rect;
    ximg_pixelType type;
    int32_t expected;
};

TEST(Image, RefusesRectanglesItCannotHold) {
    const BadRectCase cases[] = {
        {{0, 0, 0, 5}, ximg_pixelU8, ximg_errBadRect},
        {{0, 0, 5, -1}, ximg_pixelU32, ximg_errBadRect},
        {{2147483647, 0, 2, 1}, ximg_pixelU8, ximg_errBadRect},  // past the plane's last column
        {{0, 2147483600, 1, 100}, ximg_pixelF64, ximg_errBadRect},
        {{0, 0, 2147483647, 2147483647}, ximg_pixelF64, ximg_errTooLarge},
    };
    for (const BadRectCase& c : cases) {
        ximg::Image image = ximg::Image::unbound(c.type);
        EXPECT_EQ(assign(image.get(), c.type, c.rect), c.expected)
            << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height;
        EXPECT_FALSE(image.isBound());
    }
}

TEST(Image, RebindingReplacesTheBufferAndKeepsTransforms) {
    const int64_t before = ximg_liveBuffers();
    {
        ximg::Image image = ximg::Image::bound(ximg_pixelU8, {0, 0, 3, 3});
        ximg_xforms x = image.xforms();
        x.m[2] = 12.5;
        image.setXforms(x);
        EXPECT_EQ(ximg_liveBuffers(), before + 1);
        ASSERT_EQ(ximg_image_assignNewRect(image.get(), 1, {10, 10, 4, 2}), 0);
        EXPECT_EQ(ximg_liveBuffers(), before + 1);
        EXPECT_EQ(image.rect().x, 10);
        EXPECT_EQ(image.xforms().m[2], 12.5);
    }
    EXPECT_EQ(ximg_liveBuffers(), before);
}

TEST(Image, CopyXformsCopiesTheWholeRecord) {
    ximg::Image source = ximg::Image::unbound(ximg_pixelU8);
    ximg::Image destination = ximg::Image::bound(ximg_pixelU8, {0, 0, 1, 1});
    ximg_xforms x{};
    for (int i = 0; i < 6; ++i) x.m[i] = i * 1.5 - 2;
    std::strcpy(x.unit, "mm");
    source.setXforms(x);
    ASSERT_EQ(ximg_image_copyXforms(destination.get(), source.get()), 0);
    const ximg_xforms got = destination.xforms();
    EXPECT_EQ(std::memcmp(got.m, x.m, sizeof x.m), 0);
    EXPECT_STREQ(got.unit, "mm");
}

TEST(Image, NullArgumentsAreRefused) {
    int32_t flag = 0;
    ximg_rect r{};
    EXPECT_EQ(ximg_imageConst_getIsBound(nullptr, &flag), ximg_errNullArgument);
    EXPECT_EQ(ximg_imageConst_getRect(nullptr, &r), ximg_errNullArgument);
    EXPECT_EQ(ximg_image32_assignNewRect(nullptr, {0, 0, 1, 1}), ximg_errNullArgument);
    EXPECT_EQ(ximg_image_create(ximg_pixelU8, nullptr), ximg_errNullArgument);
    ximg_image* out = nullptr;
    EXPECT_EQ(ximg_image_create(ximg_pixelNone, &out), ximg_errBadArgument);
    EXPECT_EQ(out, nullptr);
    ximg_image_release(nullptr);
}

}  // namespace
