// Integration kernel dispatch: the instruction-set target once per call
// (frame/dispatch.hpp), within this family's limit.
#include "frame/dispatch.hpp"
#include "integral/integrate_kernels.hpp"
#include "integral/target_kernels.hpp"

namespace {

// Views of more pixels than this may hold square sums beyond 2^53, where
// the double additions round and their order would matter; the vector
// kernels add in another order, so such views (138 gigapixels and more) stay
// with the scalar kernels.
constexpr int64_t exactSquaresLimit = (int64_t{1} << 53) / 65025;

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

const localThreshIntegrationKernels& kernelsFor(const ximg_windowConst* source) {
    return localThresh_dispatch(family, int64_t(source->width) * source->height <= exactSquaresLimit);
}

}  // namespace

int32_t localThresh_integrateKernel(const ximg_windowConst* source, const ximg_windowConst* sum,
                                    const ximg_windowConst* sqsum) {
    return kernelsFor(source).integrate(source, sum, sqsum);
}

int32_t localThresh_integrateMaskedKernel(const ximg_windowConst* source,
                                          const ximg_windowConst* mask,
                                          const ximg_windowConst* sum,
                                          const ximg_windowConst* sqsum,
                                          const ximg_windowConst* count) {
    return kernelsFor(source).integrateMasked(source, mask, sum, sqsum, count);
}
