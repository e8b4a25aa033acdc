// Direct kernel dispatch: the call's geometry and factors once, then the
// instruction-set target once per call (frame/dispatch.hpp) within the
// vector kernels' neighbourhood bound.
#include "direct/direct_kernels.hpp"
#include "direct/target_kernels.hpp"
#include "frame/dispatch.hpp"

namespace {

// No direct kernel is built for AVX-512: a call asking for it runs AVX2,
// and that is the target recorded.
constexpr localThreshFamily<localThreshDirectKernels> family = {
    &localThresh_scalarDirectKernels,
#if defined(LOCALTHRESH_HAVE_AVX2)
    &localThresh_avx2DirectKernels,
#else
    nullptr,
#endif
    nullptr,
};

const localThreshDirectKernels& kernelsFor(const localThreshDirectCall& call) {
    return localThresh_dispatch(family, localThresh_vectorDirectFits(call.geometry));
}

}  // namespace

localThreshDirectCall localThresh_directCall(const ximg_windowConst* source,
                                             const ximg_windowConst* mask,
                                             const localThreshParams* params,
                                             const ximg_window* destination) {
    return localThreshDirectCall{source, mask, params, destination,
                                 localThresh_directGeometry(*source, *params),
                                 localThresh_directFactors(*params)};
}

int32_t localThresh_directKernel(const ximg_windowConst* source, const localThreshParams* params,
                                 const ximg_window* destination) {
    const localThreshDirectCall call = localThresh_directCall(source, nullptr, params, destination);
    return kernelsFor(call).plain(call);
}

int32_t localThresh_directMaskedKernel(const ximg_windowConst* source, const ximg_windowConst* mask,
                                       const localThreshParams* params,
                                       const ximg_window* destination) {
    const localThreshDirectCall call = localThresh_directCall(source, mask, params, destination);
    return kernelsFor(call).masked(call);
}
