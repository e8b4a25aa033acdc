// The WebAssembly SIMD128 threshold kernels: two pixels per step in every
// stretch.
#define LOCALTHRESH_KERNEL_TARGET_SIMD128
#include "frame/lanes_simd128.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

using localThresh_simd128Stretches =
    localThresh_traversal::VectorStretches<localThresh_lanes::Simd128Lanes>;

const localThreshFormulaKernels localThresh_simd128FormulaKernels = {
    localThresh_niblackWith<localThresh_simd128Stretches>,
    localThresh_sauvolaWith<localThresh_simd128Stretches>,
};
