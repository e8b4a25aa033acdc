// The AVX-512 word runner.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "integer_words_run_body.hpp"

namespace lt_words {

void runAvx512(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count, uint8_t* dark) {
    runWords<localThresh_lanes::Avx512FloatLanes>(bradley, parameter, cases, count, dark);
}

}  // namespace lt_words
