// Instruction-set targets of the kernels and the choice among them.
//
// Every kernel has a scalar implementation, always built, which is the
// reference; vector implementations are compiled per target from the same
// source and must give the same bytes. The target a call asks for is the
// one forced on the calling thread, else the one the process chose (the
// environment variable LOCALTHRESH_TARGET, read once), else the best this
// build holds and this CPU runs. Each family of kernels then lowers that to
// what it holds and what the call fits (dispatch.hpp). No choice is made
// per pixel: a kernel asks once per call.
#pragma once

#include <array>
#include <cstdint>
#include <span>

enum class localThreshTarget : int32_t {
    scalar = 0,
    avx2 = 1,
    avx512 = 2,
    simd128 = 3,  // WebAssembly SIMD128: the only vector target of a WebAssembly build
};

inline constexpr int32_t localThreshTargetCount = 4;

// A short name for reports: "scalar", "avx2", "avx512", "simd128".
const char* localThresh_targetName(localThreshTarget target);

// The targets this build holds and this CPU runs, scalar first, best last.
std::span<const localThreshTarget> localThresh_availableTargets();

// Whether target is among localThresh_availableTargets().
bool localThresh_targetAvailable(localThreshTarget target);

// The target kernels are asked for on the calling thread: the forced one if
// set, otherwise the process's choice. Cheap: a thread-local read and a
// choice cached at the first call.
localThreshTarget localThresh_activeTarget();

// The process's choice: LOCALTHRESH_TARGET=scalar|avx2|avx512|simd128|best when it
// names an available target, else the best available. Read once, at the
// first call; an unknown or unavailable name is reported once on standard
// error and the best target is used.
localThreshTarget localThresh_processTarget();

// Forces the target for calls on the calling thread only. Returns false and
// changes nothing when the target is not available. localThresh_unforceTarget
// returns to the process's choice.
bool localThresh_forceTarget(localThreshTarget target);
void localThresh_unforceTarget();

// Which targets one family of kernels was built for (scalar always).
using localThreshTargetSet = std::array<bool, localThreshTargetCount>;

/*
 * The target one call of a family runs: the target asked for
 * (localThresh_activeTarget), lowered to the best target at or below it
 * that the family holds, or scalar when the call lies beyond the family's
 * vector limits (vectorFits false). Records it as the target of the
 * thread's last call and returns it. Requires held[scalar].
 */
localThreshTarget localThresh_resolveTarget(const localThreshTargetSet& held, bool vectorFits);

// The target the last kernel that ran on the calling thread actually used,
// so that a test can prove a forced target is really the one at work;
// hasRun is false before the thread's first kernel.
struct localThreshLastTarget {
    bool hasRun;
    localThreshTarget target;
};
localThreshLastTarget localThresh_lastKernelTarget();
