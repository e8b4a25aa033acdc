// The AVX2 threshold kernels: four pixels per step in the middle stretch.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "threshold/avx2_lanes.hpp"
#include "threshold/formula_kernels_body.hpp"
#include "threshold/vector_middle.hpp"

using localThresh_avx2Middle =
    localThresh_traversal::VectorMiddle<localThresh_traversal::Avx2Lanes>;

const localThreshFormulaKernels localThresh_avx2FormulaKernels = {
    localThresh_niblackWith<localThresh_avx2Middle>,
    localThresh_sauvolaWith<localThresh_avx2Middle>,
};
