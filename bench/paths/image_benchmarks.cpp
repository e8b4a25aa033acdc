// Image-level entries as a caller uses them: every iteration hands the entry
// fresh unbound destinations, so the figures include allocating (and, when
// the handles go, releasing) the destination pixel memory.
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "bench_page.hpp"
#include "bench_settings.hpp"
#include "localthresh.h"
#include "per_pixel.hpp"
#include "window_paths.hpp"
#include "ximg.hpp"

namespace lt_bench {

namespace {

ximg::Image imageOf(const std::vector<uint8_t>& bytes, const BenchPage& page) {
    ximg::Image image = ximg::Image::bound(ximg_pixelU8, page.rect());
    const ximg_window view = image.view();
    for (int32_t y = 0; y < page.height; ++y) {
        std::memcpy(&ximg::at<uint8_t>(view, 0, y), &bytes[std::size_t(y) * page.width],
                    std::size_t(page.width));
    }
    return image;
}

// The input images of one page, with both sets of integral images.
struct ImageInputs {
    explicit ImageInputs(const BenchPage& page)
        : source(imageOf(page.source, page)), mask(imageOf(page.mask, page)),
          sum(ximg::Image::unbound(ximg_pixelU32)), squareSum(ximg::Image::unbound(ximg_pixelF64)),
          maskedSum(ximg::Image::unbound(ximg_pixelU32)),
          maskedSquareSum(ximg::Image::unbound(ximg_pixelF64)),
          count(ximg::Image::unbound(ximg_pixelU32)) {
        ximg::check(xip_localThresh_integrateImages(source.get(), sum.get(), squareSum.get()));
        ximg::check(xip_localThresh_integrateImagesMasked(source.get(), mask.get(), maskedSum.get(),
                                                          maskedSquareSum.get(), count.get()));
    }
    ximg::Image source, mask, sum, squareSum, maskedSum, maskedSquareSum, count;
};

const ImageInputs& inputsFor(int32_t side) {
    static std::map<int32_t, std::unique_ptr<ImageInputs>> cache;
    auto& slot = cache[side];
    if (!slot) {
        slot = std::make_unique<ImageInputs>(benchPage(side));
    }
    return *slot;
}

// One call of an image-level entry on the inputs; returns its status.
using ImageCall = std::function<int32_t(const ImageInputs&, const localThreshParams&)>;

int32_t integrate(const ImageInputs& in, const localThreshParams&) {
    const ximg::Image sum = ximg::Image::unbound(ximg_pixelU32);
    const ximg::Image squareSum = ximg::Image::unbound(ximg_pixelF64);
    return xip_localThresh_integrateImages(in.source.get(), sum.get(), squareSum.get());
}

int32_t integrateMasked(const ImageInputs& in, const localThreshParams&) {
    const ximg::Image sum = ximg::Image::unbound(ximg_pixelU32);
    const ximg::Image squareSum = ximg::Image::unbound(ximg_pixelF64);
    const ximg::Image count = ximg::Image::unbound(ximg_pixelU32);
    return xip_localThresh_integrateImagesMasked(in.source.get(), in.mask.get(), sum.get(),
                                                 squareSum.get(), count.get());
}

int32_t binarize(const ImageInputs& in, const localThreshParams& params) {
    const ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    return xip_localThresh_binarizeImage(in.source.get(), in.sum.get(), in.squareSum.get(), &params,
                                         destination.get());
}

int32_t binarizeMasked(const ImageInputs& in, const localThreshParams& params) {
    const ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    return xip_localThresh_binarizeImageMasked(in.source.get(), in.mask.get(), in.maskedSum.get(),
                                               in.maskedSquareSum.get(), in.count.get(), &params,
                                               destination.get());
}

int32_t direct(const ImageInputs& in, const localThreshParams& params) {
    const ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    return xip_localThresh_binarizeImage8(in.source.get(), nullptr, &params, destination.get());
}

int32_t directMasked(const ImageInputs& in, const localThreshParams& params) {
    const ximg::Image destination = ximg::Image::unbound(ximg_pixelU8);
    return xip_localThresh_binarizeImage8(in.source.get(), in.mask.get(), &params,
                                          destination.get());
}

void runCall(benchmark::State& state, const ImageCall& call, int32_t side,
             const localThreshParams& params) {
    const ImageInputs& inputs = inputsFor(side);
    for (auto _ : state) {
        const int32_t status = call(inputs, params);
        if (status != 0) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    reportPerPixel(state, int64_t(side) * side);
}

void add(const std::string& variant, const ImageCall& call, const char* mode, int32_t side,
         int32_t window, const localThreshParams& params) {
    const std::string name = benchName("image", variant, mode, side, window);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        runCall(state, call, side, params);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

void registerImageBenchmarks() {
    const localThreshParams unused = benchParams(0, 3, benchK, benchMinOffset);
    for (const int32_t side : benchSides) {
        add("integrate", integrate, nullptr, side, 0, unused);
        add("integrate-masked", integrateMasked, nullptr, side, 0, unused);
    }
    const std::pair<const char*, ImageCall> thresholding[] = {
        {"binarize", binarize},
        {"binarize-masked", binarizeMasked},
        {"direct", direct},
        {"direct-masked", directMasked},
    };
    for (const auto& [variant, call] : thresholding) {
        for (const uint32_t mode : {xip_localThreshModeNiblack, xip_localThreshModeSauvola}) {
            for (const int32_t side : benchSides) {
                for (const int32_t window : benchWindows) {
                    add(variant, call, modeName(mode), side, window,
                        benchParams(mode, window, benchK, benchMinOffset));
                }
            }
        }
    }
}

}  // namespace lt_bench
