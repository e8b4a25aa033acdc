// The certified direct sweep in eight AVX2 float lanes.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "direct/certified_sweep.hpp"

void localThresh_avx2CertifiedSweep(const localThreshCertifiedCall& call) {
    localThresh_certified::certifiedSweep<localThresh_lanes::Avx2FloatLanes>(call);
}
