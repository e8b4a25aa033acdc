// The threshold kernels of each compiled instruction-set target. The entries
// call localThresh_niblackKernel / localThresh_sauvolaKernel
// (threshold_args.hpp), which pick one of these sets per call.
#pragma once

#include <cstdint>

#include "threshold/threshold_args.hpp"

// One target's pair of kernels; each runs the whole call on that target and
// has the contract of localThresh_niblackKernel / localThresh_sauvolaKernel.
struct localThreshFormulaKernels {
    int32_t (*niblack)(const localThreshArgs* args);
    int32_t (*sauvola)(const localThreshArgs* args);
};

// Always built: the reference every vector set must match byte for byte.
extern const localThreshFormulaKernels localThresh_scalarFormulaKernels;
#if defined(LOCALTHRESH_HAVE_AVX2)
extern const localThreshFormulaKernels localThresh_avx2FormulaKernels;
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
extern const localThreshFormulaKernels localThresh_avx512FormulaKernels;
#endif
// The certified kernels (certified_step.hpp): the same bytes, for the calls
// the certified decision covers (localThresh_certifiedCovers).
#if defined(LOCALTHRESH_HAVE_AVX2)
extern const localThreshFormulaKernels localThresh_avx2CertifiedFormulaKernels;
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
extern const localThreshFormulaKernels localThresh_avx512CertifiedFormulaKernels;
#endif

// Whether the certified decision covers the call: its mode, k and
// minOffset, and its neighbourhoods (certified/integral_decision.hpp,
// coversIntegral).
bool localThresh_certifiedCovers(const localThreshArgs& args);

// For tests and measurements: on the calling thread, every vector target
// runs its certified kernels wherever they cover the call (on), or each
// target its default (off, the initial state). The scalar target stays exact.
void localThresh_forceCertifiedKernels(bool on);
#if defined(LOCALTHRESH_HAVE_SIMD128)
extern const localThreshFormulaKernels localThresh_simd128FormulaKernels;
#endif
