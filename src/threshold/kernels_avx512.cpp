// The AVX-512 threshold kernels: the AVX2 body at eight pixels per step.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 intrinsics start from a deliberately undefined vector
// (__Y = __Y), which -Wmaybe-uninitialized reports wherever they inline.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "threshold/avx512_lanes.hpp"
#include "threshold/kernels_body.hpp"
#include "threshold/vector_stretches.hpp"

using localThresh_avx512Stretches =
    localThresh_traversal::VectorStretches<localThresh_traversal::Avx512Lanes>;

const localThreshFormulaKernels localThresh_avx512FormulaKernels = {
    localThresh_niblackWith<localThresh_avx512Stretches>,
    localThresh_sauvolaWith<localThresh_avx512Stretches>,
};
