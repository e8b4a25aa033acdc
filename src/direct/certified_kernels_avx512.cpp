// The certified direct sweep in sixteen AVX-512 float lanes.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "direct/certified_sweep.hpp"

void localThresh_avx512CertifiedSweep(const localThreshCertifiedCall& call) {
    localThresh_certified::certifiedSweep<localThresh_lanes::Avx512FloatLanes>(call);
}
