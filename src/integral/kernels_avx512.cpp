// The AVX-512 integration kernels: the AVX2 body at sixteen pixels per step
// (vector_spans.hpp).
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "integral/integrate_pass.hpp"
#include "integral/target_kernels.hpp"
#include "integral/vector_spans.hpp"

using localThresh_avx512IntegrationSpans =
    localThresh_integration::VectorSpans<localThresh_lanes::Avx512Lanes>;

const localThreshIntegrationKernels localThresh_avx512IntegrationKernels = {
    localThresh_integration::integratePass<localThresh_avx512IntegrationSpans>,
    localThresh_integration::integrateMaskedPass<localThresh_avx512IntegrationSpans>,
    localThresh_integration::integrateStripPass<localThresh_avx512IntegrationSpans, false>,
    localThresh_integration::integrateStripPass<localThresh_avx512IntegrationSpans, true>,
    localThresh_integration::addColumnsPass<false>,
    localThresh_integration::addColumnsPass<true>,
};
