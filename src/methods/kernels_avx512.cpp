// The AVX-512 formula kernels' vector parts: the row decisions, eight pixels
// per step, and the integer sweep of Bradley-Roth and mean - C, sixteen.
#define LOCALTHRESH_KERNEL_TARGET_AVX512
#include "frame/lanes_avx512.hpp"
#include "methods/formula_rows.hpp"
#include "methods/integer_means_sweep.hpp"

const localThreshFormulaRows localThresh_avx512FormulaRows = {
    localThresh_formulas::decideRow<localThresh_lanes::Avx512Lanes>,
    localThresh_formulas::integerMeansSweep<localThresh_lanes::Avx512FloatLanes>};
