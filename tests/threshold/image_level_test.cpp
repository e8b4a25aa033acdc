// The image-level entries: destination allocation over the common
// rectangle, the transform copy, work kept after a later failure, and every
// layer failure of every entry, driven by the fault switch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/random_images.hpp"
#include "threshold/case_support.hpp"
#include "threshold/reference.hpp"
#include "xfault.h"
#include "ximg.hpp"

namespace lt_threshold_test {
namespace {

using lt_test::Plane;
using ximg::Image;

const ximg_rect sourceRect{2, 3, 9, 7};
const ximg_xforms sourceXforms{{2.0, 0.0, 5.0, 0.0, 3.0, -1.0}, "mm"};

std::vector<uint8_t> pixelsOf(const Image& image) {
    const ximg_windowConst v = image.constView();
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < v.height; ++y) {
        for (int32_t x = 0; x < v.width; ++x) {
            out.push_back(ximg::at<uint8_t>(v, x, y));
        }
    }
    return out;
}

bool sameXforms(const ximg_xforms& a, const ximg_xforms& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0 && std::strcmp(a.unit, b.unit) == 0;
}

bool sameRect(const ximg_rect& a, const ximg_rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A source and a mask image with their integral images. sumRect, when
// given, binds the sum image beforehand and so limits the integration.
struct Images {
    Plane<uint8_t> sourcePlane{sourceRect};
    Plane<uint8_t> maskPlane{sourceRect};
    Image source = Image::bound(ximg_pixelU8, sourceRect);
    Image mask = Image::bound(ximg_pixelU8, sourceRect);
    Image sum, sqsum, count;

    explicit Images(const ximg_rect* sumRect = nullptr, bool masked = false) {
        lt_test::Rng rng(5);
        lt_test::fill(sourcePlane, lt_test::Content::document, rng);
        lt_test::fillMask(maskPlane, 0.75, rng);
        copyIn(sourcePlane, source);
        copyIn(maskPlane, mask);
        source.setXforms(sourceXforms);
        sum = sumRect ? Image::bound(ximg_pixelU32, *sumRect) : Image::unbound(ximg_pixelU32);
        sqsum = Image::unbound(ximg_pixelF64);
        count = Image::unbound(ximg_pixelU32);
        const int32_t status =
            masked ? xip_localThresh_integrateImagesMasked(source.get(), mask.get(), sum.get(),
                                                           sqsum.get(), count.get())
                   : xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get());
        EXPECT_EQ(status, 0);
    }

    static void copyIn(const Plane<uint8_t>& plane, const Image& image) {
        const ximg_window v = image.view();
        for (int32_t y = 0; y < v.height; ++y) {
            for (int32_t x = 0; x < v.width; ++x) {
                ximg::at<uint8_t>(v, x, y) = plane.at(x, y);
            }
        }
    }
};

const localThreshParams sauvola = makeParams(1, 5, 3, 0.3, 10);

TEST(ImageLevel, UnboundDestinationCoversTheCommonRectangleAndGetsTheTransforms) {
    const ximg_rect sumRect{4, 2, 20, 5};  // shares columns 4..10, rows 3..6 with the source
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "unmasked");
        Images im(&sumRect, masked);
        Image destination = Image::unbound(ximg_pixelU8);
        const int32_t status =
            masked ? xip_localThresh_binarizeImageMasked(im.source.get(), im.mask.get(), im.sum.get(),
                                                         im.sqsum.get(), im.count.get(), &sauvola,
                                                         destination.get())
                   : xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(),
                                                   &sauvola, destination.get());
        ASSERT_EQ(status, 0);
        const ximg_rect common{4, 3, 7, 4};
        EXPECT_TRUE(sameRect(destination.rect(), common));
        EXPECT_TRUE(sameXforms(destination.xforms(), sourceXforms));
        EXPECT_EQ(pixelsOf(destination),
                  referenceBinarize(im.sourcePlane, masked ? &im.maskPlane : nullptr, common, sauvola)
                      .output);
    }
}

TEST(ImageLevel, AllocationAndTransformsStayWhenTheRecordIsRefused) {
    Images im;
    Image destination = Image::unbound(ximg_pixelU8);
    localThreshParams bad = sauvola;
    bad.windowSize.width = 4;
    EXPECT_EQ(xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(), &bad,
                                            destination.get()),
              xip_localThresh_errEvenWidth);
    EXPECT_TRUE(sameRect(destination.rect(), sourceRect));
    EXPECT_TRUE(sameXforms(destination.xforms(), sourceXforms));
    EXPECT_EQ(pixelsOf(destination), std::vector<uint8_t>(9 * 7, 0));
}

TEST(ImageLevel, BoundDestinationKeepsItsPlaceAndSize) {
    Images im;
    const ximg_rect rect{8, 8, 10, 10};  // shares columns 8..10, rows 8..9
    Image destination = Image::bound(ximg_pixelU8, rect);
    ASSERT_EQ(xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(), &sauvola,
                                            destination.get()),
              0);
    EXPECT_TRUE(sameRect(destination.rect(), rect));
    EXPECT_TRUE(sameXforms(destination.xforms(), sourceXforms));
    const std::vector<uint8_t> out = pixelsOf(destination);
    const ximg_rect common{8, 8, 3, 2};
    const std::vector<uint8_t> ref = referenceBinarize(im.sourcePlane, nullptr, common, sauvola).output;
    for (int32_t y = 0; y < rect.height; ++y) {
        for (int32_t x = 0; x < rect.width; ++x) {
            const bool shared = x < common.width && y < common.height;
            EXPECT_EQ(out[std::size_t(y) * rect.width + x], shared ? ref[std::size_t(y) * 3 + x] : 0)
                << x << "," << y;
        }
    }
}

TEST(ImageLevel, EmptyOutcomesAndUnboundInputs) {
    Images im;
    Image apart = Image::bound(ximg_pixelU8, ximg_rect{50, 50, 4, 4});
    const ximg_xforms identity = apart.xforms();
    EXPECT_EQ(xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(), &sauvola,
                                            apart.get()),
              ximg_infoNoCommonRect);
    EXPECT_TRUE(sameXforms(apart.xforms(), identity));
    EXPECT_EQ(pixelsOf(apart), std::vector<uint8_t>(16, 0));

    Image unboundSource = Image::unbound(ximg_pixelU8);
    Image unboundMask = Image::unbound(ximg_pixelU8);
    Image destination = Image::unbound(ximg_pixelU8);
    EXPECT_EQ(xip_localThresh_binarizeImage(unboundSource.get(), im.sum.get(), im.sqsum.get(),
                                            &sauvola, destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_binarizeImageMasked(im.source.get(), unboundMask.get(), im.sum.get(),
                                                  im.sqsum.get(), im.count.get(), &sauvola,
                                                  destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(destination.isBound());
    EXPECT_EQ(xip_localThresh_binarizeImage(im.source.get(), nullptr, im.sqsum.get(), &sauvola,
                                            destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_EQ(xip_localThresh_binarizeImageMasked(im.source.get(), im.mask.get(), im.sum.get(),
                                                  im.sqsum.get(), im.count.get(), nullptr,
                                                  destination.get()),
              xip_localThresh_errUnbound);
    EXPECT_FALSE(destination.isBound());
}

// Every layer call of an entry, made to fail in turn: the failure comes back
// unchanged, nothing leaks, and the destination holds no kernel output (the
// kernels call no layer function, so every such failure precedes them).
struct SweepCase {
    const char* name;
    bool unboundDestination;
    // Makes the call's views (layer calls of its own, before the switch is
    // armed) and returns the call.
    std::function<std::function<int32_t()>(Images&, Image&)> bind;
};

TEST(FaultSweep, EveryLayerFailureIsReturnedUnchanged) {
    const SweepCase cases[] = {
        {"binarizeImage, unbound destination", true,
         [](Images& im, Image& d) -> std::function<int32_t()> {
             return [&] {
                 return xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(),
                                                      &sauvola, d.get());
             };
         }},
        {"binarizeImage, bound destination", false,
         [](Images& im, Image& d) -> std::function<int32_t()> {
             return [&] {
                 return xip_localThresh_binarizeImage(im.source.get(), im.sum.get(), im.sqsum.get(),
                                                      &sauvola, d.get());
             };
         }},
        {"binarizeImageMasked, unbound destination", true,
         [](Images& im, Image& d) -> std::function<int32_t()> {
             return [&] {
                 return xip_localThresh_binarizeImageMasked(im.source.get(), im.mask.get(),
                                                            im.sum.get(), im.sqsum.get(),
                                                            im.count.get(), &sauvola, d.get());
             };
         }},
        {"binarizeWindow", false,
         [](Images& im, Image& d) -> std::function<int32_t()> {
             return [s = im.source.constView(), q = im.sum.constView(), r = im.sqsum.constView(),
                     dv = d.view()]() mutable {
                 return xip_localThresh_binarizeWindow(&s, &q, &r, &sauvola, &dv);
             };
         }},
        {"binarizeWindowMasked", false,
         [](Images& im, Image& d) -> std::function<int32_t()> {
             return [s = im.source.constView(), m = im.mask.constView(), q = im.sum.constView(),
                     r = im.sqsum.constView(), c = im.count.constView(), dv = d.view()]() mutable {
                 return xip_localThresh_binarizeWindowMasked(&s, &m, &q, &r, &c, &sauvola, &dv);
             };
         }},
    };
    constexpr int32_t injected = ximg_errNoMemory;
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Images im(nullptr, true);
        uint32_t nth = 1;
        for (;; ++nth) {
            SCOPED_TRACE(nth);
            Image destination = c.unboundDestination ? Image::unbound(ximg_pixelU8)
                                                      : Image::bound(ximg_pixelU8, sourceRect);
            const std::function<int32_t()> call = c.bind(im, destination);
            const int64_t buffers = ximg_liveBuffers();
            xfault_arm(xfault_opAny, nth, injected);
            const int32_t status = call();
            const bool fired = xfault_fired() != 0;
            xfault_disarm();
            if (!fired) {
                EXPECT_EQ(status, 0);
                break;
            }
            EXPECT_EQ(status, injected);
            const bool allocated = c.unboundDestination && destination.isBound();
            EXPECT_EQ(ximg_liveBuffers(), buffers + (allocated ? 1 : 0));
            if (destination.isBound()) {
                EXPECT_EQ(pixelsOf(destination), std::vector<uint8_t>(9 * 7, 0));
            }
        }
        EXPECT_GT(nth, 8u);  // the sweep went through the layer calls
    }
}

}  // namespace
}  // namespace lt_threshold_test
