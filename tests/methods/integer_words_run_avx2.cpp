// The AVX2 word runner.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "integer_words_run_body.hpp"

namespace lt_words {

void runAvx2(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count, uint8_t* dark) {
    runWords<localThresh_lanes::Avx2FloatLanes>(bradley, parameter, cases, count, dark);
}

}  // namespace lt_words
