// Kernel dispatch: the formula by the record's mode, the instruction-set
// target once per call (frame/dispatch.hpp).
#include <algorithm>
#include <cassert>

#include "frame/dispatch.hpp"
#include "frame/strip_runner.hpp"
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
    return localThresh_runKernelThreaded(args, 1);
}

int32_t localThresh_runKernelThreaded(const localThreshArgs* args, int32_t threads) {
    assert(threads >= 1);
    using Kernel = int32_t (*)(const localThreshArgs*);
    Kernel kernel = nullptr;
    switch (args->params->mode) {
        case xip_localThreshModeNiblack:
            kernel = localThresh_dispatch(family).niblack;
            break;
        case xip_localThreshModeSauvola:
            kernel = localThresh_dispatch(family).sauvola;
            break;
        default:
            return xip_localThresh_errBadMode;
    }
    const localThreshRowSpan rows = args->rows;
    // A strip costs nothing beyond its rows (the integral images hold every
    // row's statistics), so strips need only be long enough that taking
    // one is small against deciding it: some thousands of pixels.
    const int32_t width = std::max(args->destination->width, 1);
    const int32_t strips =
        threads > 1 && rows.count > 1 ? localThresh_stripCount(rows.count, threads, std::max(1, 4096 / width))
                                      : 1;
    if (strips == 1) {
        return kernel(args);
    }
    // The kernel was chosen above, on the calling thread, and every strip
    // runs it: a target forced on this thread holds for the whole call.
    auto strip = [&](localThreshStrip s) {
        localThreshArgs part = *args;
        part.rows = localThreshRowSpan{rows.first + s.first, s.count};
        return kernel(&part);
    };
    return localThresh_runStripsWith(rows.count, strips, threads, strip);
}
