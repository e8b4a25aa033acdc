// The AVX2 threshold kernels: four pixels per step in every stretch.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "threshold/certified_step.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

using localThresh_avx2Stretches =
    localThresh_traversal::VectorStretches<localThresh_lanes::Avx2Lanes>;

const localThreshFormulaKernels localThresh_avx2FormulaKernels = {
    localThresh_niblackWith<localThresh_avx2Stretches>,
    localThresh_sauvolaWith<localThresh_avx2Stretches>,
};

// The certified kernels (certified_step.hpp), for the calls the certified
// decision covers.
const localThreshFormulaKernels localThresh_avx2CertifiedFormulaKernels = {
    localThresh_certifiedNiblack<localThresh_lanes::Avx2Lanes>,
    localThresh_certifiedSauvola<localThresh_lanes::Avx2Lanes>,
};
