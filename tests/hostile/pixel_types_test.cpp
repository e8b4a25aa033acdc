// Image-level entries refuse images of the wrong pixel type before they make
// any view of them: the image names are one C type, so a swapped argument
// compiles, and reading it as another type would run past its rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "localthresh.h"
#include "ximg.hpp"

namespace {

using ximg::Image;

struct Images {
    Image source = Image::bound(ximg_pixelU8, {0, 0, 6, 5});
    Image mask = Image::bound(ximg_pixelU8, {0, 0, 6, 5});
    Image sum = Image::bound(ximg_pixelU32, {0, 0, 6, 5});
    Image sqsum = Image::bound(ximg_pixelF64, {0, 0, 6, 5});
    Image count = Image::bound(ximg_pixelU32, {0, 0, 6, 5});
    Image destination = Image::unbound(ximg_pixelU8);
    localThreshParams params{};
    localthresh_options options{};
    localthresh_threading threading{};
    Images() {
        xip_localThreshParams_init(&params);
        localthresh_options_init(&options, localthresh_methodWolf);
        options.threads = 3;
        localthresh_threading_init(&threading);
    }
};

using Entry = std::function<int32_t(Images&)>;

struct EntryCase {
    const char* name;
    Entry call;
    std::vector<Image Images::*> typed;  // images the entry reads with a fixed type
};

const EntryCase entries[] = {
    {"integrateImages",
     [](Images& t) { return xip_localThresh_integrateImages(t.source.get(), t.sum.get(), t.sqsum.get()); },
     {&Images::source, &Images::sum, &Images::sqsum}},
    {"integrateImagesMasked",
     [](Images& t) {
         return xip_localThresh_integrateImagesMasked(t.source.get(), t.mask.get(), t.sum.get(),
                                                      t.sqsum.get(), t.count.get());
     },
     {&Images::source, &Images::mask, &Images::sum, &Images::sqsum, &Images::count}},
    {"binarizeImage",
     [](Images& t) {
         return xip_localThresh_binarizeImage(t.source.get(), t.sum.get(), t.sqsum.get(), &t.params,
                                              t.destination.get());
     },
     {&Images::source, &Images::sum, &Images::sqsum, &Images::destination}},
    {"binarizeImageMasked",
     [](Images& t) {
         return xip_localThresh_binarizeImageMasked(t.source.get(), t.mask.get(), t.sum.get(),
                                                    t.sqsum.get(), t.count.get(), &t.params,
                                                    t.destination.get());
     },
     {&Images::source, &Images::mask, &Images::sum, &Images::sqsum, &Images::count,
      &Images::destination}},
    {"binarizeImage8",
     [](Images& t) {
         return xip_localThresh_binarizeImage8(t.source.get(), t.mask.get(), &t.params,
                                               t.destination.get());
     },
     {&Images::source, &Images::mask, &Images::destination}},
    {"localthresh_integrateImages",
     [](Images& t) {
         return localthresh_integrateImages(t.source.get(), nullptr, t.sum.get(), t.sqsum.get(), nullptr,
                                            &t.threading);
     },
     {&Images::source, &Images::sum, &Images::sqsum}},
    {"localthresh_integrateImages, masked",
     [](Images& t) {
         return localthresh_integrateImages(t.source.get(), t.mask.get(), t.sum.get(), t.sqsum.get(),
                                            t.count.get(), &t.threading);
     },
     {&Images::source, &Images::mask, &Images::sum, &Images::sqsum, &Images::count}},
    {"localthresh_binarizeImageFromIntegrals",
     [](Images& t) {
         return localthresh_binarizeImageFromIntegrals(t.source.get(), nullptr, t.sum.get(), t.sqsum.get(),
                                                       nullptr, &t.params, &t.threading, t.destination.get());
     },
     {&Images::source, &Images::sum, &Images::sqsum, &Images::destination}},
    {"localthresh_binarizeImageFromIntegrals, masked",
     [](Images& t) {
         return localthresh_binarizeImageFromIntegrals(t.source.get(), t.mask.get(), t.sum.get(), t.sqsum.get(),
                                                       t.count.get(), &t.params, &t.threading,
                                                       t.destination.get());
     },
     {&Images::source, &Images::mask, &Images::sum, &Images::sqsum, &Images::count,
      &Images::destination}},
    {"localthresh_binarizeImage",
     [](Images& t) {
         return localthresh_binarizeImage(t.source.get(), t.mask.get(), &t.options, t.destination.get());
     },
     {&Images::source, &Images::mask, &Images::destination}},
};

// An image of the same place and binding but another pixel type.
Image retyped(const Image& image) {
    ximg_pixelType type = ximg_pixelU8;
    ximg_imageConst_getPixelType(image.get(), &type);
    const ximg_pixelType other = type == ximg_pixelF64 ? ximg_pixelU8 : ximg_pixelF64;
    return image.isBound() ? Image::bound(other, image.rect()) : Image::unbound(other);
}

TEST(PixelTypes, EveryImageLevelEntryRefusesAWronglyTypedImage) {
    for (const EntryCase& e : entries) {
        {
            Images t;
            EXPECT_EQ(e.call(t), 0) << e.name << " with correct types";
        }
        for (Image Images::*member : e.typed) {
            Images t;
            t.*member = retyped(t.*member);
            const int64_t buffers = ximg_liveBuffers();
            EXPECT_EQ(e.call(t), ximg_errPixelType) << e.name;
            EXPECT_EQ(ximg_liveBuffers(), buffers) << e.name << ": nothing allocated";
            EXPECT_FALSE(t.destination.isBound() && member != &Images::destination) << e.name;
        }
    }
}

TEST(PixelTypes, UnboundImagesAreStillReportedAsUnboundFirst) {
    Images t;
    t.source = Image::unbound(ximg_pixelF64);
    EXPECT_EQ(xip_localThresh_binarizeImage8(t.source.get(), nullptr, &t.params, t.destination.get()),
              xip_localThresh_errUnbound);
}

}  // namespace
