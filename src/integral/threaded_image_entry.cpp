// The image level of the integration on several threads: the
// single-threaded exports' image preparation, then the threaded
// window-level entry.
#include "frame/argument_checks.hpp"
#include "frame/threading.hpp"
#include "integral/image_preparation.hpp"
#include "localthresh.h"

extern "C" {

int32_t localthresh_integrateImages(const ximg_imageConst* source, const ximg_imageConst* mask,
                                    ximg_image32* sum, ximg_imageD* sqsum, ximg_image32* count,
                                    const localthresh_threading* threading) {
    if (!localThresh_allGiven(source, sum, sqsum, threading) ||
        !localThresh_maskPairGiven(mask, count)) {
        return xip_localThresh_errUnbound;
    }
    // The record before any image is looked at, so that a bad one
    // allocates nothing.
    const int32_t status = localThresh_testThreading(*threading);
    if (status < 0) {
        return status;
    }
    localThreshIntegrationViews views{};
    const localThreshOutcome prepared =
        localThresh_prepareIntegration(source, mask, sum, sqsum, count, &views);
    if (!prepared.ready) {
        return prepared.status;
    }
    const bool masked = mask != nullptr;
    return localthresh_integrateWindows(&views.source, masked ? &views.mask : nullptr, &views.sum,
                                        &views.sqsum, masked ? &views.count : nullptr, threading);
}

}  // extern "C"
