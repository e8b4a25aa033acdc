// The one shape of every family's kernel dispatch: a table of the family's
// kernels per target (null where the family has none built), and one call
// that picks the entry to run and records its target. A family supplies
// only its table and its own limits (vectorFits), in its dispatch.cpp.
#pragma once

#include "frame/cpu_targets.hpp"

template <class Kernels>
struct localThreshFamily {
    const Kernels* scalar;  // required: the reference and the fallback
    const Kernels* avx2;
    const Kernels* avx512;
    const Kernels* simd128 = nullptr;  // WebAssembly builds only
};

// The kernels one call runs (localThresh_resolveTarget), recorded as the
// ones at work.
template <class Kernels>
const Kernels& localThresh_dispatch(const localThreshFamily<Kernels>& family, bool vectorFits = true) {
    const Kernels* const byTarget[localThreshTargetCount] = {family.scalar, family.avx2,
                                                             family.avx512, family.simd128};
    const localThreshTargetSet held = {true, family.avx2 != nullptr, family.avx512 != nullptr,
                                       family.simd128 != nullptr};
    return *byTarget[int32_t(localThresh_resolveTarget(held, vectorFits))];
}
