#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "certified_run_body.hpp"
#include "frame/lanes_avx512.hpp"

namespace lt_certified {

void runAvx512(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::Avx512FloatLanes>(call, pixels, count, out);
}

void runAvx512Wide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::Avx512FloatLanes, true>(call, pixels, count, out);
}

void runAvx512Integral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out) {
    runIntegralLanes<localThresh_lanes::Avx512Lanes>(call, pixels, count, out);
}

}  // namespace lt_certified
