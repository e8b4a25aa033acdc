// The AVX2 threshold kernels: four pixels per step in every stretch.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

using localThresh_avx2Stretches =
    localThresh_traversal::VectorStretches<localThresh_lanes::Avx2Lanes>;

const localThreshFormulaKernels localThresh_avx2FormulaKernels = {
    localThresh_niblackWith<localThresh_avx2Stretches>,
    localThresh_sauvolaWith<localThresh_avx2Stretches>,
};
