#include "integral/image_preparation.hpp"

#include <cassert>
#include <span>

#include "frame/argument_checks.hpp"

namespace {

constexpr localThreshOutcome failed(int32_t status) { return localThreshOutcome{status, false}; }

}  // namespace

localThreshOutcome localThresh_prepareIntegration(const ximg_imageConst* source,
                                                  const ximg_imageConst* mask, ximg_image32* sum,
                                                  ximg_imageD* sqsum, ximg_image32* count,
                                                  localThreshIntegrationViews* views) {
    assert(source != nullptr && sum != nullptr && sqsum != nullptr);
    assert((mask == nullptr) == (count == nullptr));
    const bool masked = mask != nullptr;
    int32_t status = masked ? localThresh_testBound({source, mask}) : localThresh_testBound({source});
    if (status >= 0) {
        status = masked ? localThresh_testPixelTypes({{source, ximg_pixelU8},
                                                      {mask, ximg_pixelU8},
                                                      {sum, ximg_pixelU32},
                                                      {sqsum, ximg_pixelF64},
                                                      {count, ximg_pixelU32}})
                        : localThresh_testPixelTypes(
                              {{source, ximg_pixelU8}, {sum, ximg_pixelU32}, {sqsum, ximg_pixelF64}});
    }
    if (status >= 0) {
        status = ximg_windowConst_init(&views->source, source);
    }
    if (status >= 0 && masked) {
        status = ximg_windowConst_init(&views->mask, mask);
    }
    if (status < 0) {
        return failed(status);
    }
    // Order of narrowing: sum, square sum, the mask, then count.
    localThreshDestination targets[] = {
        {sum, ximg_pixelU32, {}}, {sqsum, ximg_pixelF64, {}}, {count, ximg_pixelU32, {}}};
    const localThreshOutcome prepared = localThresh_prepareDestinations(
        views->source, masked ? &views->mask : nullptr, 2, std::span(targets, masked ? 3 : 2));
    if (prepared.ready) {
        views->sum = ximg_window_toConst(targets[0].view);
        views->sqsum = ximg_window_toConst(targets[1].view);
        views->count = ximg_window_toConst(targets[2].view);
    }
    return prepared;
}
