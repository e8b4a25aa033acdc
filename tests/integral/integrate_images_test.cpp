// The image-level integration entries: which images are created over which
// rectangle, what a call that ends early allocates, and every failure of
// the imaging layer handed back unchanged.
#include <gtest/gtest.h>

#include "localthresh.h"
#include "xfault.h"
#include "ximg.hpp"

namespace {

using ximg::Image;

bool sameRect(ximg_rect a, ximg_rect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

Image sourceImage(ximg_rect rect, uint8_t value) {
    Image image = Image::bound(ximg_pixelU8, rect);
    const ximg_window v = image.view();
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x) ximg::at<uint8_t>(v, x, y) = value;
    return image;
}

TEST(IntegrateImages, UnboundDestinationsCoverTheSourceRectangle) {
    const ximg_rect rect{-3, 7, 9, 4};
    Image source = sourceImage(rect, 2);
    Image sum = Image::unbound(ximg_pixelU32);
    Image sqsum = Image::unbound(ximg_pixelF64);
    ASSERT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()), 0);
    EXPECT_TRUE(sameRect(sum.rect(), rect));
    EXPECT_TRUE(sameRect(sqsum.rect(), rect));
    EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 8, 3), 2u * 36u);
    EXPECT_EQ(ximg::at<double>(sqsum.constView(), 8, 3), 4.0 * 36.0);
}

TEST(IntegrateImages, BoundDestinationsLimitTheRectangleOfNewOnes) {
    Image source = sourceImage({0, 0, 10, 10}, 1);
    Image sum = Image::bound(ximg_pixelU32, {4, -5, 20, 8});  // shares columns 4..9, rows 0..2
    Image sqsum = Image::unbound(ximg_pixelF64);
    ASSERT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()), 0);
    EXPECT_TRUE(sameRect(sum.rect(), {4, -5, 20, 8}));
    EXPECT_TRUE(sameRect(sqsum.rect(), {4, 0, 6, 3}));
    // The integration starts at the common rectangle's corner in every image.
    EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 0, 5), 1u);
    EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 5, 7), 18u);
    EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 0, 4), 0u);
    EXPECT_EQ(ximg::at<double>(sqsum.constView(), 5, 2), 18.0);
}

TEST(IntegrateImages, NothingAllocatedWhenABoundDestinationSharesNoPixel) {
    Image source = sourceImage({0, 0, 4, 4}, 1);
    Image sum = Image::unbound(ximg_pixelU32);
    Image sqsum = Image::bound(ximg_pixelF64, {10, 10, 2, 2});
    EXPECT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()),
              ximg_infoNoCommonRect);
    EXPECT_FALSE(sum.isBound());
    EXPECT_EQ(ximg::at<double>(sqsum.constView(), 0, 0), 0.0);
}

TEST(IntegrateImages, UnboundSourceIsRefusedBeforeAnyDestinationIsExamined) {
    Image source = Image::unbound(ximg_pixelU8);
    Image sum = Image::unbound(ximg_pixelU32);
    Image sqsum = Image::unbound(ximg_pixelF64);
    Image mask = sourceImage({0, 0, 2, 2}, 255);
    Image count = Image::unbound(ximg_pixelU32);
    xfault_disarm();
    EXPECT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xfault_calls(xfault_opAny), 1u);
    EXPECT_EQ(xip_localThresh_integrateImagesMasked(source.get(), mask.get(), sum.get(),
                                                    sqsum.get(), count.get()),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(sum.isBound());
    EXPECT_FALSE(sqsum.isBound());
    EXPECT_FALSE(count.isBound());
}

TEST(IntegrateImages, AbsentImagesAreRefused) {
    Image source = sourceImage({0, 0, 2, 2}, 1);
    Image sum = Image::unbound(ximg_pixelU32);
    EXPECT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), nullptr),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_integrateImagesMasked(source.get(), nullptr, sum.get(), nullptr, nullptr),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(sum.isBound());
}

TEST(IntegrateImages, WrongPixelTypeOfAnUnboundDestinationIsRefused) {
    Image source = sourceImage({0, 0, 2, 2}, 1);
    Image sum = Image::unbound(ximg_pixelF64);
    Image sqsum = Image::unbound(ximg_pixelF64);
    EXPECT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()),
              ximg_errPixelType);
}

TEST(IntegrateImagesMasked, DestinationsCoverTheSourceAndMaskCommonRectangle) {
    Image source = sourceImage({0, 0, 8, 6}, 3);
    Image mask = sourceImage({2, 1, 10, 10}, 255);
    Image sum = Image::unbound(ximg_pixelU32);
    Image sqsum = Image::unbound(ximg_pixelF64);
    Image count = Image::unbound(ximg_pixelU32);
    ASSERT_EQ(xip_localThresh_integrateImagesMasked(source.get(), mask.get(), sum.get(),
                                                    sqsum.get(), count.get()),
              0);
    for (const Image* image : {&sum, &sqsum, &count}) EXPECT_TRUE(sameRect(image->rect(), {2, 1, 6, 5}));
    EXPECT_EQ(ximg::at<uint32_t>(count.constView(), 5, 4), 30u);
    EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 5, 4), 90u);
}

TEST(IntegrateImagesMasked, BadMaskKeepsTheCreatedImages) {
    Image source = sourceImage({0, 0, 3, 3}, 3);
    Image mask = sourceImage({0, 0, 3, 3}, 255);
    ximg::at<uint8_t>(mask.view(), 2, 2) = 9;
    Image sum = Image::unbound(ximg_pixelU32);
    Image sqsum = Image::unbound(ximg_pixelF64);
    Image count = Image::unbound(ximg_pixelU32);
    EXPECT_EQ(xip_localThresh_integrateImagesMasked(source.get(), mask.get(), sum.get(),
                                                    sqsum.get(), count.get()),
              xip_localThresh_errBadMask);
    EXPECT_TRUE(sum.isBound());
    EXPECT_TRUE(count.isBound());
    EXPECT_EQ(ximg::at<uint32_t>(count.constView(), 1, 1), 4u);
}

// Every call the entries make into the imaging layer, made to fail in turn:
// the failure comes back unchanged, and nothing is left allocated beyond the
// destinations the call had already created (which are released with them).
TEST(IntegrateImagesFaults, EveryLayerFailureIsReturnedUnchanged) {
    constexpr int32_t injected = ximg_errNoMemory;
    for (bool masked : {false, true}) {
        for (bool boundDestinations : {false, true}) {
            uint32_t nth = 1;
            for (;; ++nth) {
                const int64_t buffersBefore = ximg_liveBuffers();
                {
                    Image source = sourceImage({0, 0, 5, 4}, 7);
                    Image mask = sourceImage({1, 0, 5, 4}, 255);
                    Image sum = boundDestinations ? Image::bound(ximg_pixelU32, {0, 0, 5, 4})
                                                  : Image::unbound(ximg_pixelU32);
                    Image sqsum = boundDestinations ? Image::bound(ximg_pixelF64, {0, 0, 5, 4})
                                                    : Image::unbound(ximg_pixelF64);
                    Image count = boundDestinations ? Image::bound(ximg_pixelU32, {0, 0, 5, 4})
                                                    : Image::unbound(ximg_pixelU32);
                    xfault_arm(xfault_opAny, nth, injected);
                    const int32_t status =
                        masked ? xip_localThresh_integrateImagesMasked(source.get(), mask.get(),
                                                                       sum.get(), sqsum.get(),
                                                                       count.get())
                               : xip_localThresh_integrateImages(source.get(), sum.get(),
                                                                 sqsum.get());
                    const bool fired = xfault_fired();
                    xfault_disarm();
                    if (!fired) {
                        EXPECT_EQ(status, 0);
                        break;
                    }
                    EXPECT_EQ(status, injected) << "call " << nth;
                    if (boundDestinations) {
                        // Nothing is written before the last layer call.
                        EXPECT_EQ(ximg::at<uint32_t>(sum.constView(), 4, 3), 0u) << "call " << nth;
                    }
                }
                EXPECT_EQ(ximg_liveBuffers(), buffersBefore) << "call " << nth;
            }
            EXPECT_GT(nth, 8u) << "the sweep reached the entry's layer calls";
        }
    }
}

}  // namespace
