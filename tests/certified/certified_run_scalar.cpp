#include "certified_run_body.hpp"
#include "frame/lanes_scalar.hpp"

namespace lt_certified {

void runScalar(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::ScalarFloatLanes>(call, pixels, count, out);
}

void runScalarWide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out) {
    runLanes<localThresh_lanes::ScalarFloatLanes, true>(call, pixels, count, out);
}

void runScalarIntegral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out) {
    runIntegralLanes<localThresh_lanes::OneLane>(call, pixels, count, out);
}

std::vector<LaneTarget> laneTargets() {
    std::vector<LaneTarget> targets{{"scalar", runScalar, runScalarWide, runScalarIntegral}};
#if defined(LOCALTHRESH_TEST_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        targets.push_back({"avx2", runAvx2, runAvx2Wide, runAvx2Integral});
    }
#endif
#if defined(LOCALTHRESH_TEST_AVX512)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
        targets.push_back({"avx512", runAvx512, runAvx512Wide, runAvx512Integral});
    }
#endif
    return targets;
}

}  // namespace lt_certified
