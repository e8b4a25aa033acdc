// The integration on several threads: the export beside the
// single-threaded ones.
#include "frame/argument_checks.hpp"
#include "frame/threading.hpp"
#include "integral/threaded_entries.hpp"
#include "localthresh.h"

extern "C" {

int32_t localthresh_integrateWindows(const ximg_windowConst* source, const ximg_windowConst* mask,
                                     const ximg_windowConst* sum, const ximg_windowConst* sqsum,
                                     const ximg_windowConst* count,
                                     const localthresh_threading* threading) {
    if (!localThresh_allGiven(source, sum, sqsum, threading) ||
        !localThresh_maskPairGiven(mask, count)) {
        return xip_localThresh_errUnbound;
    }
    int32_t threads = 1;
    const int32_t status = localThresh_threadsOf(*threading, &threads);
    if (status < 0) {
        return status;
    }
    if (mask == nullptr) {
        return localThresh_integrateWindowsThreaded(source, sum, sqsum, threads);
    }
    return localThresh_integrateWindowsMaskedThreaded(source, mask, sum, sqsum, count, threads);
}

}  // extern "C"
