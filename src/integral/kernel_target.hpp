// The instruction-set tag of the integration code a translation unit
// compiles (the same scheme as the threshold kernels', kept per folder
// because the folders do not depend on one another).
//
// The row helpers (integrate_rows.hpp) are compiled once per target, with
// that target's flags; their weak symbols would merge across targets under
// one name, so that a scalar caller could run code built for AVX2. They live
// in the inline namespace LOCALTHRESH_KERNEL_TAG, which keeps the source
// names and makes the symbol names per target. A vector unit defines
// LOCALTHRESH_KERNEL_TARGET_AVX2 before its first include.
#pragma once

#if defined(LOCALTHRESH_KERNEL_TARGET_AVX512)
#define LOCALTHRESH_KERNEL_TAG localThresh_avx512
#elif defined(LOCALTHRESH_KERNEL_TARGET_AVX2)
#define LOCALTHRESH_KERNEL_TAG localThresh_avx2
#else
#define LOCALTHRESH_KERNEL_TAG localThresh_scalar
#endif
