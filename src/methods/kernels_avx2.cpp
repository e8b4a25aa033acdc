// The AVX2 row decisions of the formula kernels: four pixels per step.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "methods/formula_rows.hpp"

const localThreshFormulaRows localThresh_avx2FormulaRows = {
    localThresh_formulas::decideRow<localThresh_lanes::Avx2Lanes>};
