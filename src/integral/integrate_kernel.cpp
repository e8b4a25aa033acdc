// Integration kernel selection: the instruction-set target once per call.
#include "frame/cpu_targets.hpp"
#include "integral/integrate_kernels.hpp"
#include "integral/target_kernels.hpp"

namespace {

// Views of more pixels than this may hold square sums beyond 2^53, where
// the double additions round and their order would matter; the vector
// kernels add in another order, so such views (138 gigapixels and more) stay
// with the scalar kernels.
constexpr int64_t exactSquaresLimit = (int64_t{1} << 53) / 65025;

// The kernels for this call, recorded as the ones at work. AVX-512 has no
// integration kernels of its own: it runs the AVX2 ones.
const localThreshIntegrationKernels& kernelsFor(const ximg_windowConst* source) {
    const localThreshTarget target = localThresh_activeTarget();
    const bool exact = int64_t(source->width) * source->height <= exactSquaresLimit;
#if defined(LOCALTHRESH_HAVE_AVX2)
    if (exact && (target == localThreshTarget::avx2 || target == localThreshTarget::avx512)) {
        localThresh_noteKernelTarget(localThreshTarget::avx2);
        return localThresh_avx2IntegrationKernels;
    }
#endif
    (void)target;
    (void)exact;
    localThresh_noteKernelTarget(localThreshTarget::scalar);
    return localThresh_scalarIntegrationKernels;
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
