// The AVX-512 threshold kernels: the AVX2 body at eight pixels per step.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "threshold/certified_step.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

using localThresh_avx512Stretches =
    localThresh_traversal::VectorStretches<localThresh_lanes::Avx512Lanes>;

const localThreshFormulaKernels localThresh_avx512FormulaKernels = {
    localThresh_niblackWith<localThresh_avx512Stretches>,
    localThresh_sauvolaWith<localThresh_avx512Stretches>,
};

// The certified kernels (certified_step.hpp), for the calls the certified
// decision covers.
const localThreshFormulaKernels localThresh_avx512CertifiedFormulaKernels = {
    localThresh_certifiedNiblack<localThresh_lanes::Avx512Lanes>,
    localThresh_certifiedSauvola<localThresh_lanes::Avx512Lanes>,
};
