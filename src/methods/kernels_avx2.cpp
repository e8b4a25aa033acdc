// The AVX2 formula kernels' vector parts: the row decisions, four pixels
// per step, and the integer sweep of Bradley-Roth and mean - C, eight.
#define LOCALTHRESH_KERNEL_TARGET_AVX2
#include "frame/lanes_avx2.hpp"
#include "methods/formula_rows.hpp"
#include "methods/integer_means_sweep.hpp"

const localThreshFormulaRows localThresh_avx2FormulaRows = {
    localThresh_formulas::decideRow<localThresh_lanes::Avx2Lanes>,
    localThresh_formulas::integerMeansSweep<localThresh_lanes::Avx2FloatLanes>};
