// The AVX2 direct sweep: the exact sweep (exact_sweep.hpp) four pixels per
// step.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "direct/exact_sweep.hpp"
#include "direct/vector_call.hpp"
#include "frame/lanes_avx2.hpp"

void localThresh_avx2DirectSweep(const localThreshDirectVectorCall& call) {
    localThresh_exact::exactSweep<localThresh_lanes::Avx2Lanes>(call);
}
