// The body of one target's threshold kernels: the decision of each formula,
// masked or unmasked, over the shared traversal with the target's
// stretches. Included once by each target's unit (kernels_*.cpp),
// after that unit has chosen its tag (frame/kernel_target.hpp).
#pragma once

#include "frame/kernel_target.hpp"
#include "threshold/decision.hpp"
#include "threshold/target_kernels.hpp"
#include "threshold/threshold_args.hpp"
#include "threshold/traversal.hpp"

inline namespace LOCALTHRESH_KERNEL_TAG {

// Decides every pixel of args with the formula; masked work when the entry
// gave a mask and a count view (both or neither, threshold_args.hpp).
// Returns 0.
template <class Stretches, template <class> class Formula>
int32_t localThresh_runFormula(const Formula<localThresh_lanes::OneLane>& formula,
                               const localThreshArgs* args) {
    const localThreshParams& p = *args->params;
    if (args->count != nullptr && args->mask != nullptr) {
        const localThreshDecision<Formula, true> d{formula, p.highValue, p.lowValue,
                                                   p.maskedOutValue};
        localThresh_traversal::traverse<decltype(d), Stretches>(d, *args);
    } else {
        const localThreshDecision<Formula, false> d{formula, p.highValue, p.lowValue,
                                                    p.maskedOutValue};
        localThresh_traversal::traverse<decltype(d), Stretches>(d, *args);
    }
    return 0;
}

template <class Stretches>
int32_t localThresh_niblackWith(const localThreshArgs* args) {
    const localThreshParams& p = *args->params;
    return localThresh_runFormula<Stretches>(
        localThreshNiblack<localThresh_lanes::OneLane>::make(p.k, double(p.minOffset)), args);
}

template <class Stretches>
int32_t localThresh_sauvolaWith(const localThreshArgs* args) {
    return localThresh_runFormula<Stretches>(
        localThreshSauvola<localThresh_lanes::OneLane>::make(args->params->k), args);
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
