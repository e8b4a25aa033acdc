#include "threshold/image_preparation.hpp"

#include <cassert>

#include "frame/argument_checks.hpp"

localThreshOutcome localThresh_prepareImagesFromIntegrals(const ximg_imageConst* source,
                                                          const ximg_imageConst* mask,
                                                          const ximg_image32* sum,
                                                          const ximg_imageD* sqsum,
                                                          const ximg_image32* count,
                                                          ximg_image* destination,
                                                          localThreshImageViews* views) {
    assert(source != nullptr && sum != nullptr && sqsum != nullptr && destination != nullptr);
    assert((mask == nullptr) == (count == nullptr));
    const bool masked = mask != nullptr;
    int32_t status = masked ? localThresh_testBound({source, mask, sum, sqsum, count})
                            : localThresh_testBound({source, sum, sqsum});
    if (status >= 0) {
        status = masked ? localThresh_testPixelTypes({{source, ximg_pixelU8},
                                                      {mask, ximg_pixelU8},
                                                      {sum, ximg_pixelU32},
                                                      {sqsum, ximg_pixelF64},
                                                      {count, ximg_pixelU32},
                                                      {destination, ximg_pixelU8}})
                        : localThresh_testPixelTypes({{source, ximg_pixelU8},
                                                      {sum, ximg_pixelU32},
                                                      {sqsum, ximg_pixelF64},
                                                      {destination, ximg_pixelU8}});
    }
    if (status < 0) {
        return localThreshOutcome{status, false};
    }
    const ximg_imageConst* const inputs[] = {sum, sqsum, count};
    return localThresh_prepareImages(source, std::span(inputs, masked ? 3 : 2), mask, destination,
                                     views);
}
