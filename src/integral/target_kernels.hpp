// The integration kernels of each compiled instruction-set target; the
// entries call localThresh_integrateKernel / localThresh_integrateMaskedKernel
// (integrate_kernels.hpp), which pick one of these sets per call.
#pragma once

#include <cstdint>

#include "integral/integrate_kernels.hpp"
#include "ximg.h"

// One target's kernels: the pair with the contract of the kernel each
// stands for, and the strip kernels of the threaded integration
// (integrateStripPass and addColumnsPass, integrate_pass.hpp).
struct localThreshIntegrationKernels {
    int32_t (*integrate)(const ximg_windowConst* source, const ximg_windowConst* sum,
                         const ximg_windowConst* sqsum);
    int32_t (*integrateMasked)(const ximg_windowConst* source, const ximg_windowConst* mask,
                               const ximg_windowConst* sum, const ximg_windowConst* sqsum,
                               const ximg_windowConst* count);
    int32_t (*integrateStrip)(const localThreshIntegralStrip& strip);
    int32_t (*integrateMaskedStrip)(const localThreshIntegralStrip& strip);
    int32_t (*addColumns)(const localThreshIntegralStrip& strip, const localThreshColumnTotals& totals);
    int32_t (*addMaskedColumns)(const localThreshIntegralStrip& strip, const localThreshColumnTotals& totals);
};

// The kernels one integration of this source runs, chosen (and recorded as
// the ones at work) on the calling thread: the forced or best target, the
// scalar one for views beyond the exact square sums.
const localThreshIntegrationKernels& localThresh_integrationKernelsFor(const ximg_windowConst* source);

// Views of more pixels than this may hold square sums beyond 2^53, where
// the double additions round and their order would matter.
inline constexpr int64_t localThresh_exactSquaresLimit = (int64_t{1} << 53) / 65025;

// Always built: the reference every vector set must match element for element.
extern const localThreshIntegrationKernels localThresh_scalarIntegrationKernels;
#if defined(LOCALTHRESH_HAVE_AVX2)
extern const localThreshIntegrationKernels localThresh_avx2IntegrationKernels;
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
extern const localThreshIntegrationKernels localThresh_avx512IntegrationKernels;
#endif
#if defined(LOCALTHRESH_HAVE_SIMD128)
extern const localThreshIntegrationKernels localThresh_simd128IntegrationKernels;
#endif
