// The binarization from integral images on several threads: the export
// beside the single-threaded ones.
#include "frame/argument_checks.hpp"
#include "frame/threading.hpp"
#include "threshold/threaded_entries.hpp"

extern "C" {

int32_t localthresh_binarizeFromIntegrals(const ximg_windowConst* source,
                                          const ximg_windowConst* mask,
                                          const ximg_windowConst* sum,
                                          const ximg_windowConst* sqsum,
                                          const ximg_windowConst* count,
                                          const localThreshParams* params,
                                          const localthresh_threading* threading,
                                          ximg_window* destination) {
    if (!localThresh_allGiven(source, sum, sqsum, params, threading, destination) ||
        !localThresh_maskPairGiven(mask, count)) {
        return xip_localThresh_errUnbound;
    }
    int32_t threads = 1;
    const int32_t status = localThresh_threadsOf(*threading, &threads);
    if (status < 0) {
        return status;
    }
    if (mask == nullptr) {
        return localThresh_binarizeWindowThreaded(source, sum, sqsum, params, destination, threads);
    }
    return localThresh_binarizeWindowMaskedThreaded(source, mask, sum, sqsum, count, params,
                                                    destination, threads);
}

}  // extern "C"
