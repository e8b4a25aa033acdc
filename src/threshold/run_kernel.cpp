// Kernel selection by the record's mode.
#include "threshold/threshold_args.hpp"

int32_t localThresh_runKernel(const localThreshArgs* args) {
    switch (args->params->mode) {
        case xip_localThreshModeNiblack:
            return localThresh_niblackKernel(args);
        case xip_localThreshModeSauvola:
            return localThresh_sauvolaKernel(args);
        default:
            return xip_localThresh_errBadMode;
    }
}
