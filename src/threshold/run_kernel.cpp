// Kernel selection: the formula by the record's mode, the instruction-set
// target once per call by localThresh_activeTarget.
#include "frame/cpu_targets.hpp"
#include "threshold/target_kernels.hpp"
#include "threshold/threshold_args.hpp"

namespace {

// The kernels of the active target, recorded as the ones at work.
const localThreshFormulaKernels& activeKernels() {
    const localThreshTarget target = localThresh_activeTarget();
    switch (target) {
#if defined(LOCALTHRESH_HAVE_AVX512)
        case localThreshTarget::avx512:
            localThresh_noteKernelTarget(target);
            return localThresh_avx512FormulaKernels;
#endif
#if defined(LOCALTHRESH_HAVE_AVX2)
        case localThreshTarget::avx2:
            localThresh_noteKernelTarget(target);
            return localThresh_avx2FormulaKernels;
#endif
        default:
            // Only available targets can be active, and this build holds
            // every available one; scalar is the one left.
            localThresh_noteKernelTarget(localThreshTarget::scalar);
            return localThresh_scalarFormulaKernels;
    }
}

}  // namespace

int32_t localThresh_niblackKernel(const localThreshArgs* args) {
    return activeKernels().niblack(args);
}

int32_t localThresh_sauvolaKernel(const localThreshArgs* args) {
    return activeKernels().sauvola(args);
}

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
