// The masked integration entries: window level and image level.
#include "frame/argument_checks.hpp"
#include "frame/intersect_windows.hpp"
#include "integral/integrate_kernels.hpp"
#include "frame/prepare_images.hpp"
#include "integral/threaded_entries.hpp"

int32_t localThresh_integrateWindowsMaskedThreaded(const ximg_windowConst* source,
                                                    const ximg_windowConst* mask,
                                                    const ximg_windowConst* sum,
                                                    const ximg_windowConst* sqsum,
                                                    const ximg_windowConst* count, int32_t threads) {
    if (!localThresh_allGiven(source, mask, sum, sqsum, count)) {
        return xip_localThresh_errUnbound;
    }
    const int32_t status = localThresh_testPixelMemory(
        {source->pixels, mask->pixels, sum->pixels, sqsum->pixels, count->pixels});
    if (status < 0) {
        return status;
    }
    // The mask is taken into the common rectangle last.
    ximg_windowConst sourceCut{}, maskCut{}, sumCut{}, sqsumCut{}, countCut{};
    const localThreshViewSlot further[] = {localThreshViewSlot::reading(sum, &sumCut),
                                           localThreshViewSlot::reading(sqsum, &sqsumCut),
                                           localThreshViewSlot::reading(count, &countCut),
                                           localThreshViewSlot::reading(mask, &maskCut)};
    const localThreshOutcome cut = localThresh_intersectWindows(source, &sourceCut, further);
    if (!cut.ready) {
        return cut.status;
    }
    return localThresh_integrateKernelThreaded(&sourceCut, &maskCut, &sumCut, &sqsumCut, &countCut,
                                               threads);
}

extern "C" {

int32_t xip_localThresh_integrateWindowsMasked(const ximg_windowConst* source,
                                               const ximg_windowConst* mask,
                                               const ximg_windowConst* sum,
                                               const ximg_windowConst* sqsum,
                                               const ximg_windowConst* count) {
    return localThresh_integrateWindowsMaskedThreaded(source, mask, sum, sqsum, count, 1);
}

int32_t xip_localThresh_integrateImagesMasked(const ximg_imageConst* source,
                                              const ximg_imageConst* mask, ximg_image32* sum,
                                              ximg_imageD* sqsum, ximg_image32* count) {
    if (!localThresh_allGiven(source, mask, sum, sqsum, count)) {
        return xip_localThresh_errUnbound;
    }
    int32_t status = localThresh_testBound({source, mask});
    if (status >= 0) {
        status = localThresh_testPixelTypes({{source, ximg_pixelU8},
                                             {mask, ximg_pixelU8},
                                             {sum, ximg_pixelU32},
                                             {sqsum, ximg_pixelF64},
                                             {count, ximg_pixelU32}});
    }
    if (status < 0) {
        return status;
    }
    ximg_windowConst sourceView{}, maskView{};
    status = ximg_windowConst_init(&sourceView, source);
    if (status >= 0) {
        status = ximg_windowConst_init(&maskView, mask);
    }
    if (status < 0) {
        return status;
    }
    // Order of narrowing: sum, square sum, the mask, then count.
    localThreshDestination targets[] = {
        {sum, ximg_pixelU32, {}}, {sqsum, ximg_pixelF64, {}}, {count, ximg_pixelU32, {}}};
    const localThreshOutcome prepared =
        localThresh_prepareDestinations(sourceView, &maskView, 2, targets);
    if (!prepared.ready) {
        return prepared.status;
    }
    const ximg_windowConst sumView = ximg_window_toConst(targets[0].view);
    const ximg_windowConst sqsumView = ximg_window_toConst(targets[1].view);
    const ximg_windowConst countView = ximg_window_toConst(targets[2].view);
    return xip_localThresh_integrateWindowsMasked(&sourceView, &maskView, &sumView, &sqsumView,
                                                  &countView);
}

}  // extern "C"
