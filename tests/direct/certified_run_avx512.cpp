#define LOCALTHRESH_KERNEL_TARGET_AVX512
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 intrinsics start from a deliberately undefined vector
// (__Y = __Y), which -Wmaybe-uninitialized reports wherever they inline.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "certified_run_body.hpp"
#include "direct/certified_lanes_avx512.hpp"

namespace lt_certified {

void runAvx512(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_certified::Avx512FloatLanes>(call, pixels, count, out);
}

}  // namespace lt_certified
