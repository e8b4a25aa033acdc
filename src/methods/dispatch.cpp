// Formula kernel dispatch: the instruction-set target once per call
// (frame/dispatch.hpp). Only the scalar kernel is built so far, so every
// call runs it and records it.
#include "frame/dispatch.hpp"
#include "methods/formula_kernel.hpp"

namespace localThresh_methods {

namespace {

constexpr localThreshFamily<FormulaKernels> family = {&scalarFormulaKernels, nullptr, nullptr};

}  // namespace

int32_t formulaKernel(const ximg_windowConst& source, const ximg_windowConst* mask,
                      const localthresh_options& options, const ximg_window& destination) {
    return localThresh_dispatch(family).run(source, mask, options, destination);
}

}  // namespace localThresh_methods
