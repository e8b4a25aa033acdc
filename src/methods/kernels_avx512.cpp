// The AVX-512 row decisions of the formula kernels: eight pixels per step.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "methods/formula_rows.hpp"

const localThreshFormulaRows localThresh_avx512FormulaRows = {
    localThresh_formulas::decideRow<localThresh_lanes::Avx512Lanes>};
