#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "certified_run_body.hpp"
#include "frame/lanes_avx2.hpp"

namespace lt_certified {

void runAvx2(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::Avx2FloatLanes>(call, pixels, count, out);
}

void runAvx2Wide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::Avx2FloatLanes, true>(call, pixels, count, out);
}

void runAvx2Integral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out) {
    runIntegralLanes<localThresh_lanes::Avx2Lanes>(call, pixels, count, out);
}

}  // namespace lt_certified
