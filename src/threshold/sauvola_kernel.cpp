// The Sauvola kernel: T = mean * (1 + k * (s / 128 - 1)). minOffset is not read.
#include "threshold/decision.hpp"
#include "threshold/threshold_args.hpp"
#include "threshold/traversal.hpp"

int32_t localThresh_sauvolaKernel(const localThreshArgs* args) {
    const localThreshParams& p = *args->params;
    const localThreshSauvola formula{p.k};
    if (args->count != nullptr && args->mask != nullptr) {
        const localThreshDecision<localThreshSauvola, true> d{formula, p.highValue, p.lowValue,
                                                              p.maskedOutValue};
        localThresh_traversal::traverse(d, *args);
    } else {
        const localThreshDecision<localThreshSauvola, false> d{formula, p.highValue, p.lowValue,
                                                               p.maskedOutValue};
        localThresh_traversal::traverse(d, *args);
    }
    return 0;
}
