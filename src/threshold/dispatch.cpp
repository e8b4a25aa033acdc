// Kernel dispatch: the formula by the record's mode, the instruction-set
// target once per call (frame/dispatch.hpp).
#include "frame/dispatch.hpp"
#include "threshold/target_kernels.hpp"
#include "threshold/threshold_args.hpp"

namespace {

constexpr localThreshFamily<localThreshFormulaKernels> family = {
    &localThresh_scalarFormulaKernels,
#if defined(LOCALTHRESH_HAVE_AVX2)
    &localThresh_avx2FormulaKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    &localThresh_avx512FormulaKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_SIMD128)
    &localThresh_simd128FormulaKernels,
#else
    nullptr,
#endif
};

}  // namespace

int32_t localThresh_niblackKernel(const localThreshArgs* args) {
    return localThresh_dispatch(family).niblack(args);
}

int32_t localThresh_sauvolaKernel(const localThreshArgs* args) {
    return localThresh_dispatch(family).sauvola(args);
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
