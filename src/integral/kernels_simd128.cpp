// The WebAssembly SIMD128 integration kernels: the AVX2 body at four pixels
// per step (vector_spans.hpp).
#define LOCALTHRESH_KERNEL_TARGET_SIMD128
#include "frame/lanes_simd128.hpp"
#include "integral/integrate_pass.hpp"
#include "integral/target_kernels.hpp"
#include "integral/vector_spans.hpp"

using localThresh_simd128IntegrationSpans =
    localThresh_integration::VectorSpans<localThresh_lanes::Simd128Lanes>;

const localThreshIntegrationKernels localThresh_simd128IntegrationKernels = {
    localThresh_integration::integratePass<localThresh_simd128IntegrationSpans>,
    localThresh_integration::integrateMaskedPass<localThresh_simd128IntegrationSpans>,
    localThresh_integration::integrateStripPass<localThresh_simd128IntegrationSpans, false>,
    localThresh_integration::integrateStripPass<localThresh_simd128IntegrationSpans, true>,
    localThresh_integration::addColumnsPass<false>,
    localThresh_integration::addColumnsPass<true>,
};
