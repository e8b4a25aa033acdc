// The instruction-set tag of the kernel code a translation unit compiles,
// shared by every folder whose kernels are built once per target
// (cpu_targets.hpp).
//
// Kernel headers (row helpers, traversals, decisions, vector lanes) are
// compiled once per target, each time with that target's flags. Their inline
// functions and template instantiations are emitted as weak symbols, and the
// linker keeps one copy of each name: were the names the same in every
// target, a scalar caller could end up running code built for AVX2, which
// faults on a CPU without it. So every kernel header puts its content in the
// inline namespace LOCALTHRESH_KERNEL_TAG, which leaves the source names
// unchanged and makes the symbol names per target.
//
// A vector translation unit defines LOCALTHRESH_KERNEL_TARGET_AVX2 or
// LOCALTHRESH_KERNEL_TARGET_AVX512 before its first include; every other
// unit gets the scalar tag. The tag is per target, not per folder: two
// folders' kernel headers must not define the same name in one namespace.
#pragma once

#if defined(LOCALTHRESH_KERNEL_TARGET_SIMD128)
#define LOCALTHRESH_KERNEL_TAG localThresh_simd128
#elif defined(LOCALTHRESH_KERNEL_TARGET_AVX512)
#define LOCALTHRESH_KERNEL_TAG localThresh_avx512
#elif defined(LOCALTHRESH_KERNEL_TARGET_AVX2)
#define LOCALTHRESH_KERNEL_TAG localThresh_avx2
#else
#define LOCALTHRESH_KERNEL_TAG localThresh_scalar
#endif
