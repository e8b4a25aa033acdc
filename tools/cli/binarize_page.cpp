#include "binarize_page.hpp"

#include <cassert>
#include <cstring>

#include "status_words.hpp"
#include "ximg.hpp"

namespace lt_cli {

namespace {

ximg::Image imageOf(const lt_io::GreyImage& page, bool invert = false) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, ximg_rect{0, 0, page.width, page.height});
    const ximg_window view = image.view();
    for (int32_t y = 0; y < page.height; ++y) {
        uint8_t* row = &ximg::at<uint8_t>(view, 0, y);
        std::memcpy(row, page.pixels.data() + std::size_t(y) * page.width, std::size_t(page.width));
        if (invert) {
            for (int32_t x = 0; x < page.width; ++x) row[x] = uint8_t(255 - row[x]);
        }
    }
    return image;
}

lt_io::GreyImage pageOf(const ximg::Image& image) {
    const ximg_windowConst view = image.constView();
    lt_io::GreyImage page{view.width, view.height, std::vector<uint8_t>(std::size_t(view.width) * view.height)};
    for (int32_t y = 0; y < view.height; ++y) {
        std::memcpy(page.pixels.data() + std::size_t(y) * view.width, &ximg::at<uint8_t>(view, 0, y),
                    std::size_t(view.width));
    }
    return page;
}

// Positive statuses mean "nothing to do", which a whole page sharing its own
// rectangle can never be; treat it as the fault it would be.
void require(int32_t status, const localThreshParams& params) {
    if (status != 0) {
        throw BinarizeError(status < 0 ? describeStatus(status, params)
                                       : "the library found nothing to binarize (status " + std::to_string(status) + ")");
    }
}

}  // namespace

lt_io::GreyImage binarizePage(const lt_io::GreyImage& page, const lt_io::GreyImage* mask,
                              const localThreshParams& params, Road road, bool invert) {
    assert(!mask || (mask->width == page.width && mask->height == page.height));
    try {
        const ximg::Image source = imageOf(page, invert);
        ximg::Image maskImage = mask ? imageOf(*mask) : ximg::Image();
        ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
        if (road == Road::direct) {
            require(xip_localThresh_binarizeImage8(source.get(), mask ? maskImage.get() : nullptr, &params,
                                                   destination.get()),
                    params);
        } else {
            ximg::Image sum = ximg::Image::unbound(ximg_pixelU32);
            ximg::Image sqsum = ximg::Image::unbound(ximg_pixelF64);
            if (mask) {
                ximg::Image count = ximg::Image::unbound(ximg_pixelU32);
                require(xip_localThresh_integrateImagesMasked(source.get(), maskImage.get(), sum.get(), sqsum.get(),
                                                              count.get()),
                        params);
                require(xip_localThresh_binarizeImageMasked(source.get(), maskImage.get(), sum.get(), sqsum.get(),
                                                            count.get(), &params, destination.get()),
                        params);
            } else {
                require(xip_localThresh_integrateImages(source.get(), sum.get(), sqsum.get()), params);
                require(xip_localThresh_binarizeImage(source.get(), sum.get(), sqsum.get(), &params,
                                                      destination.get()),
                        params);
            }
        }
        lt_io::GreyImage result = pageOf(destination);
        result.resolution = page.resolution;
        assert(result.width == page.width && result.height == page.height);
        return result;
    } catch (const ximg::Error& e) {
        throw BinarizeError(describeStatus(e.status, params));
    }
}

}  // namespace lt_cli
