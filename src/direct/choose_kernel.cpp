// Kernel selection: the instruction-set target once per call, recorded as
// the one at work.
#include "direct/direct_kernels.hpp"
#include "direct/target_kernels.hpp"
#include "frame/cpu_targets.hpp"

namespace {

// The vector sweep of the active target for this call, or null for the
// scalar kernel. No direct kernel is built for AVX-512: a CPU that has it
// runs AVX2, and that is the target recorded.
localThreshDirectVectorSweep chooseSweep(const ximg_windowConst& source,
                                         const localThreshParams& params) {
#if defined(LOCALTHRESH_HAVE_AVX2)
    const localThreshTarget target = localThresh_activeTarget();
    if (target != localThreshTarget::scalar &&
        localThresh_vectorDirectFits(localThresh_directGeometry(source, params))) {
        localThresh_noteKernelTarget(localThreshTarget::avx2);
        return localThresh_avx2DirectSweep;
    }
#else
    (void)source;
    (void)params;
#endif
    localThresh_noteKernelTarget(localThreshTarget::scalar);
    return nullptr;
}

}  // namespace

int32_t localThresh_directKernel(const ximg_windowConst* source, const localThreshParams* params,
                                 const ximg_window* destination) {
    const localThreshDirectVectorSweep sweep = chooseSweep(*source, *params);
    return sweep != nullptr
               ? localThresh_vectorDirectKernel(sweep, source, nullptr, params, destination)
               : localThresh_scalarDirectKernel(source, params, destination);
}

int32_t localThresh_directMaskedKernel(const ximg_windowConst* source, const ximg_windowConst* mask,
                                       const localThreshParams* params,
                                       const ximg_window* destination) {
    const localThreshDirectVectorSweep sweep = chooseSweep(*source, *params);
    return sweep != nullptr
               ? localThresh_vectorDirectKernel(sweep, source, mask, params, destination)
               : localThresh_scalarDirectMaskedKernel(source, mask, params, destination);
}
