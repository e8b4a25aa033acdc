// The word decisions of Bradley-Roth and mean - C (formulas/
// formula_integer_means.hpp) run on plain arrays, once per lane target, so
// that the tests (compiled for no particular target) drive every target's
// words with the same cases. Each runner lives in its own unit, compiled
// with that target's flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lt_words {

// A neighbourhood of n pixels of exact sum S, the pixel p among them.
struct Neighbourhood {
    int32_t n;
    int32_t sum;
    int32_t pixel;
};

// Writes 1 where the pixel is dark, else 0, for each of count
// neighbourhoods: Bradley-Roth with percent `parameter`, or mean - C with
// constant `parameter`.
using Runner = void (*)(bool bradley, int32_t parameter, const Neighbourhood* cases, std::size_t count,
                        uint8_t* dark);

struct WordTarget {
    std::string name;
    Runner run;
};

// The lane targets this build holds and this CPU runs, the scalar one first.
std::vector<WordTarget> wordTargets();

}  // namespace lt_words
