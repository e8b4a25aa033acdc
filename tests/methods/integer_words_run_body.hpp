// The body of every target's word runner (integer_words_runs.hpp), included
// after the unit has chosen its target.
#pragma once

#include <cstring>

#include "formulas/formula_integer_means.hpp"
#include "integer_words_runs.hpp"

namespace lt_words {
inline namespace LOCALTHRESH_KERNEL_TAG {

// Whole groups of V::count cases; the last group padded with one-pixel
// black neighbourhoods whose verdicts are dropped.
template <class V>
void runWords(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count, uint8_t* dark) {
    namespace f = localThresh_formulas;
    const auto bradleyRoth = f::BradleyRothWords<V>::make(parameter);
    const auto meanLessConstant = f::MeanLessConstantWords<V>::make(parameter);
    for (std::size_t i = 0; i < count; i += V::count) {
        int32_t n[V::count], sum[V::count], pixel[V::count], verdict[V::count];
        for (int32_t lane = 0; lane < V::count; ++lane) {
            const bool in = i + std::size_t(lane) < count;
            n[lane] = in ? cases[i + lane].n : 1;
            sum[lane] = in ? cases[i + lane].sum : 0;
            pixel[lane] = in ? cases[i + lane].pixel : 0;
        }
        const typename V::Words ns = V::load(n), sums = V::load(sum), pixels = V::load(pixel);
        const typename V::Mask m =
            bradley ? bradleyRoth.dark(ns, sums, pixels) : meanLessConstant.dark(ns, sums, pixels);
        V::store(verdict, V::select(m, V::words(1), V::words(0)));
        for (int32_t lane = 0; lane < V::count && i + std::size_t(lane) < count; ++lane) {
            dark[i + std::size_t(lane)] = uint8_t(verdict[lane]);
        }
    }
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace lt_words
