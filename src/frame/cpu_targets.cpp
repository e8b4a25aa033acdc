#include "frame/cpu_targets.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Available {
    std::array<localThreshTarget, localThreshTargetCount> targets{};
    size_t count = 0;
};

// Which targets were compiled in is decided by the build
// (LOCALTHRESH_HAVE_AVX2 / _AVX512 / _SIMD128); which ones this CPU runs,
// once, at the first call. A WebAssembly module holding SIMD128 code loads
// only where the engine runs it, so a built SIMD128 target is available.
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
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl")) {
        a.targets[a.count++] = localThreshTarget::avx512;
    }
#endif
#endif
#if defined(LOCALTHRESH_HAVE_SIMD128)
    a.targets[a.count++] = localThreshTarget::simd128;
#endif
    return a;
}

const Available& available() {
    static const Available a = detect();  // thread-safe initialisation
    return a;
}

// LOCALTHRESH_TARGET, read once; the best available target where it is
// unset, empty, "best", or names nothing this process can run.
localThreshTarget chooseForProcess() {
    const Available& a = available();
    const localThreshTarget best = a.targets[a.count - 1];
    const char* name = std::getenv("LOCALTHRESH_TARGET");
    if (name == nullptr || *name == '\0' || std::strcmp(name, "best") == 0) {
        return best;
    }
    for (int32_t t = 0; t < localThreshTargetCount; ++t) {
        const localThreshTarget target = static_cast<localThreshTarget>(t);
        if (std::strcmp(name, localThresh_targetName(target)) == 0) {
            if (localThresh_targetAvailable(target)) {
                return target;
            }
            std::fprintf(stderr,
                         "localthresh: LOCALTHRESH_TARGET=%s is not available on this machine; "
                         "using %s\n",
                         name, localThresh_targetName(best));
            return best;
        }
    }
    std::fprintf(stderr,
                 "localthresh: LOCALTHRESH_TARGET=%s is not one of scalar, avx2, avx512, simd128, best; "
                 "using %s\n",
                 name, localThresh_targetName(best));
    return best;
}

thread_local bool forced = false;
thread_local localThreshTarget forcedTarget = localThreshTarget::scalar;
thread_local localThreshLastTarget lastKernelTarget{false, localThreshTarget::scalar};

}  // namespace

const char* localThresh_targetName(localThreshTarget target) {
    switch (target) {
        case localThreshTarget::scalar:
            return "scalar";
        case localThreshTarget::avx2:
            return "avx2";
        case localThreshTarget::avx512:
            return "avx512";
        case localThreshTarget::simd128:
            return "simd128";
    }
    return "unknown";
}

std::span<const localThreshTarget> localThresh_availableTargets() {
    const Available& a = available();
    return std::span<const localThreshTarget>(a.targets.data(), a.count);
}

bool localThresh_targetAvailable(localThreshTarget target) {
    for (localThreshTarget t : localThresh_availableTargets()) {
        if (t == target) {
            return true;
        }
    }
    return false;
}

localThreshTarget localThresh_processTarget() {
    static const localThreshTarget chosen = chooseForProcess();  // thread-safe, once
    return chosen;
}

localThreshTarget localThresh_activeTarget() {
    return forced ? forcedTarget : localThresh_processTarget();
}

bool localThresh_forceTarget(localThreshTarget target) {
    if (!localThresh_targetAvailable(target)) {
        return false;
    }
    forced = true;
    forcedTarget = target;
    return true;
}

void localThresh_unforceTarget() { forced = false; }

localThreshTarget localThresh_resolveTarget(const localThreshTargetSet& held, bool vectorFits) {
    assert(held[int32_t(localThreshTarget::scalar)]);
    int32_t t = vectorFits ? int32_t(localThresh_activeTarget()) : 0;
    while (!held[t]) {
        --t;
    }
    const localThreshTarget target = static_cast<localThreshTarget>(t);
    lastKernelTarget = localThreshLastTarget{true, target};
    return target;
}

localThreshLastTarget localThresh_lastKernelTarget() { return lastKernelTarget; }
