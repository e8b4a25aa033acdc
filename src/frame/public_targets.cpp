// The public face of the kernel targets (cpu_targets.hpp) and the version.
#include "frame/cpu_targets.hpp"
#include "localthresh.h"

namespace {

bool known(int32_t target) { return target >= 0 && target < localThreshTargetCount; }

}  // namespace

static_assert(int32_t(localThreshTarget::scalar) == localthresh_targetScalar &&
              int32_t(localThreshTarget::avx2) == localthresh_targetAvx2 &&
              int32_t(localThreshTarget::avx512) == localthresh_targetAvx512 &&
              int32_t(localThreshTarget::simd128) == localthresh_targetSimd128);

extern "C" {

int32_t localthresh_testTarget(int32_t target) {
    if (target == localthresh_targetBest) {
        return 0;
    }
    return known(target) && localThresh_targetAvailable(static_cast<localThreshTarget>(target))
               ? 0
               : localthresh_errUnknownTarget;
}

int32_t localthresh_forceTarget(int32_t target) {
    if (target == localthresh_targetBest) {
        localThresh_unforceTarget();
        return 0;
    }
    return known(target) && localThresh_forceTarget(static_cast<localThreshTarget>(target))
               ? 0
               : localthresh_errUnknownTarget;
}

int32_t localthresh_lastTarget(void) {
    const localThreshLastTarget last = localThresh_lastKernelTarget();
    return last.hasRun ? int32_t(last.target) : localthresh_targetBest;
}

const char* localthresh_targetName(int32_t target) {
    if (target == localthresh_targetBest) {
        return "best";
    }
    return known(target) ? localThresh_targetName(static_cast<localThreshTarget>(target)) : nullptr;
}

int32_t localthresh_version(void) { return LOCALTHRESH_VERSION; }

}  // extern "C"
