// The image level of the binarization from integral images on several
// threads: the single-threaded exports' image preparation, then the
// threaded window-level entry.
#include "frame/argument_checks.hpp"
#include "frame/threading.hpp"
#include "threshold/image_preparation.hpp"

extern "C" {

int32_t localthresh_binarizeImageFromIntegrals(const ximg_imageConst* source,
                                               const ximg_imageConst* mask,
                                               const ximg_image32* sum, const ximg_imageD* sqsum,
                                               const ximg_image32* count,
                                               const localThreshParams* params,
                                               const localthresh_threading* threading,
                                               ximg_image* destination) {
    if (!localThresh_allGiven(source, sum, sqsum, params, threading, destination) ||
        !localThresh_maskPairGiven(mask, count)) {
        return xip_localThresh_errUnbound;
    }
    // The record before any image is looked at, so that a bad one
    // allocates nothing.
    const int32_t status = localThresh_testThreading(*threading);
    if (status < 0) {
        return status;
    }
    localThreshImageViews views{};
    const localThreshOutcome prepared = localThresh_prepareImagesFromIntegrals(
        source, mask, sum, sqsum, count, destination, &views);
    if (!prepared.ready) {
        return prepared.status;
    }
    const bool masked = mask != nullptr;
    return localthresh_binarizeFromIntegrals(&views.source, masked ? &views.mask : nullptr,
                                             &views.inputs[0], &views.inputs[1],
                                             masked ? &views.inputs[2] : nullptr, params, threading,
                                             &views.destination);
}

}  // extern "C"
