// The image level of the method entry: the direct road's image preparation
// (that of xip_localThresh_binarizeImage8), then localthresh_binarizeWindow,
// which tests the options and runs the strips.
#include "direct/image_preparation.hpp"
#include "frame/argument_checks.hpp"
#include "localthresh.h"

extern "C" {

int32_t localthresh_binarizeImage(const ximg_imageConst* source, const ximg_imageConst* mask,
                                  const localthresh_options* options, ximg_image* destination) {
    if (!localThresh_allGiven(source, options, destination)) {
        return xip_localThresh_errUnbound;
    }
    // The options, threads among them, are the window level's to test, after
    // the destination is prepared: as the record of
    // xip_localThresh_binarizeImage8, so that both allocate alike.
    localThreshImageViews views{};
    bool masked = false;
    const localThreshOutcome prepared =
        localThresh_prepareDirectImages(source, mask, destination, &views, &masked);
    if (!prepared.ready) {
        return prepared.status;
    }
    return localthresh_binarizeWindow(&views.source, masked ? &views.mask : nullptr, options,
                                      &views.destination);
}

}  // extern "C"
