// One page through the library as the tool calls it: on views of the page's
// own memory, on any number of threads, into reused storage; byte for byte
// the single-threaded image-level entries.
#include <gtest/gtest.h>

#include <random>

#include "binarize_page.hpp"
#include "localthresh.h"
#include "sample_page.hpp"
#include "ximg.hpp"

using lt_cli::Road;
using lt_io::GreyImage;

namespace {

ximg::Image imageOf(const GreyImage& p) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, ximg_rect{0, 0, p.width, p.height});
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) ximg::at<uint8_t>(image.view(), x, y) = p.at(x, y);
    return image;
}

std::vector<uint8_t> pixelsOf(const ximg::Image& image, int w, int h) {
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(ximg::at<uint8_t>(image.constView(), x, y));
    return out;
}

// The image-level entries on their own images, one thread.
std::vector<uint8_t> reference(const GreyImage& page, const GreyImage* mask, const localThreshParams& params,
                               bool integral) {
    const ximg::Image source = imageOf(page);
    const ximg::Image maskImage = mask ? imageOf(*mask) : ximg::Image();
    ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    if (!integral) {
        EXPECT_EQ(xip_localThresh_binarizeImage8(source.get(), mask ? maskImage.get() : nullptr, &params,
                                                 destination.get()),
                  0);
        return pixelsOf(destination, page.width, page.height);
    }
    ximg::Image sum = ximg::Image::unbound(ximg_pixelU32), sqsum = ximg::Image::unbound(ximg_pixelF64);
    if (mask) {
        ximg::Image count = ximg::Image::unbound(ximg_pixelU32);
        EXPECT_EQ(xip_localThresh_integrateImagesMasked(source.get(), maskImage.get(), sum.get(), sqsum.get(), count.get()), 0);
        EXPECT_EQ(xip_localThresh_binarizeImageMasked(source.get(), maskImage.get(), sum.get(), sqsum.get(), count.get(),
                                                      &params, destination.get()),
                  0);
    } else {
        EXPECT_EQ(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()), 0);
        EXPECT_EQ(xip_localThresh_binarizeImage(source.get(), sum.get(), sqsum.get(), &params, destination.get()), 0);
    }
    return pixelsOf(destination, page.width, page.height);
}

}  // namespace

TEST(BinarizePage, EveryThreadCountRoadAndMaskGivesTheSingleThreadedBytes) {
    std::mt19937 random(3);
    for (int round = 0; round < 12; ++round) {
        const int w = 20 + int(random() % 150), h = 10 + int(random() % 200);
        const GreyImage page{w, h, lt_sample::makeSamplePage(w, h, random())};
        GreyImage mask{w, h, std::vector<uint8_t>(std::size_t(w) * h)};
        for (uint8_t& v : mask.pixels) v = random() % 5 ? 255 : 0;
        localThreshParams params;
        const int window = 1 + 2 * int(random() % 20);
        ASSERT_EQ(xip_localThreshParams_initValue(&params, round % 2, {window, window + 2}, round % 2 ? 0.3 : -0.2,
                                                  int(random() % 12), 10, 240, 128),
                  0);
        const bool masked = round % 3 == 0;
        const bool invert = round % 4 == 1;
        GreyImage seen = page;
        if (invert) {
            for (uint8_t& v : seen.pixels) v = uint8_t(255 - v);
        }
        for (const Road road : {Road::direct, Road::integral}) {
            const std::vector<uint8_t> expected = reference(seen, masked ? &mask : nullptr, params, road == Road::integral);
            for (const int threads : {1, 2, 3, 7, 16}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", threads " + std::to_string(threads) +
                             (road == Road::integral ? ", integral" : ", direct"));
                // Storage of another size, as a worker's last result would be.
                std::vector<uint8_t> storage(std::size_t(random() % 40000), 9);
                const GreyImage result = lt_cli::binarizePage(page, masked ? &mask : nullptr, params, road, invert,
                                                              threads, std::move(storage));
                EXPECT_EQ(result.width, w);
                EXPECT_EQ(result.height, h);
                EXPECT_EQ(result.pixels, expected);
            }
        }
    }
}

TEST(BinarizePage, ARefusedCallIsAnErrorOnEveryThreadCount) {
    const GreyImage page{9, 9, std::vector<uint8_t>(81, 100)};
    GreyImage mask = page;  // 100 is no mask value
    localThreshParams params;
    xip_localThreshParams_init(&params);
    for (const int threads : {1, 4}) {
        EXPECT_THROW(lt_cli::binarizePage(page, &mask, params, Road::direct, false, threads), lt_cli::BinarizeError);
    }
}
