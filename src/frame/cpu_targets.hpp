// Instruction-set targets of the kernels and the choice among them.
//
// Every kernel has a scalar implementation, always built, which is the
// reference; vector implementations are compiled per target from the same
// source and must give the same bytes. The target used by a call is chosen
// at run time: the best one this build holds and this CPU runs, unless the
// calling thread has forced another (tests and benchmarks do, to compare
// them). No choice is made per pixel: a kernel asks once per call.
#pragma once

#include <cstdint>
#include <span>

enum class localThreshTarget : int32_t {
    scalar = 0,
    avx2 = 1,
    avx512 = 2,
};

// A short name for reports: "scalar", "avx2", "avx512".
const char* localThresh_targetName(localThreshTarget target);

// The targets this build holds and this CPU runs, scalar first, best last.
std::span<const localThreshTarget> localThresh_availableTargets();

// The target kernels use on the calling thread: the forced one if set,
// otherwise the best available. Cheap: a thread-local read and a cached
// detection.
localThreshTarget localThresh_activeTarget();

// Forces the target for calls on the calling thread only. Returns false and
// changes nothing when the target is not available. localThresh_unforceTarget
// returns to the automatic choice.
bool localThresh_forceTarget(localThreshTarget target);
void localThresh_unforceTarget();

// The target the last kernel that ran on the calling thread actually used,
// so that a test can prove a forced target is really the one at work.
// Kernels record it with localThresh_noteKernelTarget.
localThreshTarget localThresh_lastKernelTarget();
void localThresh_noteKernelTarget(localThreshTarget target);
