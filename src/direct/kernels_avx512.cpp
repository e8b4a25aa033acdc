// The AVX-512 direct sweep: the exact sweep (exact_sweep.hpp) eight pixels
// per step.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "direct/exact_sweep.hpp"
#include "direct/vector_call.hpp"
#include "frame/lanes_avx512.hpp"

void localThresh_avx512DirectSweep(const localThreshDirectVectorCall& call) {
    localThresh_exact::exactSweep<localThresh_lanes::Avx512Lanes>(call);
}
