// The Niblack kernel: T = mean + k * s with an offset of at least minOffset.
#include "threshold/decision.hpp"
#include "threshold/threshold_args.hpp"
#include "threshold/traversal.hpp"

int32_t localThresh_niblackKernel(const localThreshArgs* args) {
    const localThreshParams& p = *args->params;
    const localThreshNiblack formula{p.k, double(p.minOffset)};
    if (args->count != nullptr && args->mask != nullptr) {
        const localThreshDecision<localThreshNiblack, true> d{formula, p.highValue, p.lowValue,
                                                              p.maskedOutValue};
        localThresh_traversal::traverse(d, *args);
    } else {
        const localThreshDecision<localThreshNiblack, false> d{formula, p.highValue, p.lowValue,
                                                               p.maskedOutValue};
        localThresh_traversal::traverse(d, *args);
    }
    return 0;
}
