// The certified direct sweep in sixteen AVX-512 float lanes.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 intrinsics start from a deliberately undefined vector
// (__Y = __Y), which -Wmaybe-uninitialized reports wherever they inline.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "direct/certified_lanes_avx512.hpp"
#include "direct/certified_sweep.hpp"

void localThresh_avx512CertifiedSweep(const localThreshCertifiedCall& call) {
    localThresh_certified::certifiedSweep<localThresh_certified::Avx512FloatLanes>(call);
}
