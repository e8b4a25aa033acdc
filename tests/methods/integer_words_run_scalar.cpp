// The scalar word runner, and the list of the targets this CPU runs.
#include "frame/lanes_scalar.hpp"
#include "integer_words_run_body.hpp"

namespace lt_words {

#if defined(LOCALTHRESH_TEST_AVX2)
void runAvx2(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count, uint8_t* dark);
#endif
#if defined(LOCALTHRESH_TEST_AVX512)
void runAvx512(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count, uint8_t* dark);
#endif

std::vector<WordTarget> wordTargets() {
    std::vector<WordTarget> targets{{"scalar", runWords<localThresh_lanes::ScalarFloatLanes>}};
#if defined(LOCALTHRESH_TEST_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        targets.push_back({"avx2", runAvx2});
    }
#endif
#if defined(LOCALTHRESH_TEST_AVX512)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
        targets.push_back({"avx512", runAvx512});
    }
#endif
    return targets;
}

}  // namespace lt_words
