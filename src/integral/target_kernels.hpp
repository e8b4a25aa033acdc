// The integration kernels of each compiled instruction-set target; the
// entries call localThresh_integrateKernel / localThresh_integrateMaskedKernel
// (integrate_kernels.hpp), which pick one of these sets per call.
#pragma once

#include <cstdint>

#include "ximg.h"

// One target's pair, each with the contract of the kernel it stands for.
struct localThreshIntegrationKernels {
    int32_t (*integrate)(const ximg_windowConst* source, const ximg_windowConst* sum,
                         const ximg_windowConst* sqsum);
    int32_t (*integrateMasked)(const ximg_windowConst* source, const ximg_windowConst* mask,
                               const ximg_windowConst* sum, const ximg_windowConst* sqsum,
                               const ximg_windowConst* count);
};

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
