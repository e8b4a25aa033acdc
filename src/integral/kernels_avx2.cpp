// The AVX2 integration kernels: eight pixels per step (vector_spans.hpp).
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "integral/integrate_pass.hpp"
#include "integral/target_kernels.hpp"
#include "integral/vector_spans.hpp"

using localThresh_avx2IntegrationSpans =
    localThresh_integration::VectorSpans<localThresh_lanes::Avx2Lanes>;

const localThreshIntegrationKernels localThresh_avx2IntegrationKernels = {
    localThresh_integration::integratePass<localThresh_avx2IntegrationSpans>,
    localThresh_integration::integrateMaskedPass<localThresh_avx2IntegrationSpans>,
    localThresh_integration::integrateStripPass<localThresh_avx2IntegrationSpans, false>,
    localThresh_integration::integrateStripPass<localThresh_avx2IntegrationSpans, true>,
    localThresh_integration::addColumnsPass<false>,
    localThresh_integration::addColumnsPass<true>,
};
