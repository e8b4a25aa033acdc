#include "direct/image_preparation.hpp"

#include <cassert>

#include "frame/argument_checks.hpp"

namespace {

// The mask image to use: the given one when it is bound, else none.
int32_t boundMask(const ximg_imageConst* mask, const ximg_imageConst** used) {
    *used = nullptr;
    if (mask == nullptr) {
        return 0;
    }
    int32_t bound = 0;
    const int32_t status = ximg_imageConst_getIsBound(mask, &bound);
    if (status >= 0 && bound) {
        *used = mask;
    }
    return status;
}

}  // namespace

localThreshOutcome localThresh_prepareDirectImages(const ximg_imageConst* source,
                                                   const ximg_imageConst* mask,
                                                   ximg_image* destination,
                                                   localThreshImageViews* views, bool* masked) {
    assert(source != nullptr && destination != nullptr);
    int32_t status = localThresh_testBound({source});
    const ximg_imageConst* usedMask = nullptr;
    if (status >= 0) {
        status = boundMask(mask, &usedMask);
    }
    if (status >= 0) {
        status = localThresh_testPixelTypes({{source, ximg_pixelU8}, {destination, ximg_pixelU8}});
    }
    if (status >= 0 && usedMask != nullptr) {
        status = localThresh_testPixelTypes({{usedMask, ximg_pixelU8}});
    }
    if (status < 0) {
        return localThreshOutcome{status, false};
    }
    *masked = usedMask != nullptr;
    return localThresh_prepareImages(source, {}, usedMask, destination, views);
}
