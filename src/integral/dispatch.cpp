// Integration kernel dispatch: the instruction-set target once per call
// (frame/dispatch.hpp), within this family's limit.
#include "frame/dispatch.hpp"
#include "integral/integrate_kernels.hpp"
#include "integral/target_kernels.hpp"

namespace {

constexpr localThreshFamily<localThreshIntegrationKernels> family = {
    &localThresh_scalarIntegrationKernels,
#if defined(LOCALTHRESH_HAVE_AVX2)
    &localThresh_avx2IntegrationKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    &localThresh_avx512IntegrationKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_SIMD128)
    &localThresh_simd128IntegrationKernels,
#else
    nullptr,
#endif
};

}  // namespace

// The vector kernels add in another order than the scalar ones, so views
// beyond the exact square sums (138 gigapixels and more) stay with the
// scalar kernels.
const localThreshIntegrationKernels& localThresh_integrationKernelsFor(const ximg_windowConst* source) {
    return localThresh_dispatch(family, int64_t(source->width) * source->height <=
                                            localThresh_exactSquaresLimit);
}

int32_t localThresh_integrateKernel(const ximg_windowConst* source, const ximg_windowConst* sum,
                                    const ximg_windowConst* sqsum) {
    return localThresh_integrationKernelsFor(source).integrate(source, sum, sqsum);
}

int32_t localThresh_integrateMaskedKernel(const ximg_windowConst* source,
                                          const ximg_windowConst* mask,
                                          const ximg_windowConst* sum,
                                          const ximg_windowConst* sqsum,
                                          const ximg_windowConst* count) {
    return localThresh_integrationKernelsFor(source).integrateMasked(source, mask, sum, sqsum, count);
}
