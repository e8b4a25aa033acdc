#include "frame/cpu_targets.hpp"

#include <array>

namespace {

struct Available {
    std::array<localThreshTarget, 3> targets{};
    size_t count = 0;
};

// Which targets were compiled in is decided by the build
// (LOCALTHRESH_HAVE_AVX2 / LOCALTHRESH_HAVE_AVX512); which ones this CPU runs,
// once, at the first call.
Available detect() {
    Available a;
    a.targets[a.count++] = localThreshTarget::scalar;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
#if defined(LOCALTHRESH_HAVE_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        a.targets[a.count++] = localThreshTarget::avx2;
    }
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
        a.targets[a.count++] = localThreshTarget::avx512;
    }
#endif
#endif
    return a;
}

const Available& available() {
    static const Available a = detect();  // thread-safe initialisation
    return a;
}

thread_local bool forced = false;
thread_local localThreshTarget forcedTarget = localThreshTarget::scalar;
thread_local localThreshTarget lastKernelTarget = localThreshTarget::scalar;

}  // namespace

const char* localThresh_targetName(localThreshTarget target) {
    switch (target) {
        case localThreshTarget::scalar:
            return "scalar";
        case localThreshTarget::avx2:
            return "avx2";
        case localThreshTarget::avx512:
            return "avx512";
    }
    return "unknown";
}

std::span<const localThreshTarget> localThresh_availableTargets() {
    const Available& a = available();
    return std::span<const localThreshTarget>(a.targets.data(), a.count);
}

localThreshTarget localThresh_activeTarget() {
    if (forced) {
        return forcedTarget;
    }
    const Available& a = available();
    return a.targets[a.count - 1];
}

bool localThresh_forceTarget(localThreshTarget target) {
    for (localThreshTarget t : localThresh_availableTargets()) {
        if (t == target) {
            forced = true;
            forcedTarget = target;
            return true;
        }
    }
    return false;
}

void localThresh_unforceTarget() { forced = false; }

localThreshTarget localThresh_lastKernelTarget() { return lastKernelTarget; }

void localThresh_noteKernelTarget(localThreshTarget target) { lastKernelTarget = target; }
