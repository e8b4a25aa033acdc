// The memory the direct path takes beyond its images, measured on a call
// rather than restated from the code, as one line for a benchmark's output.
#pragma once

#include <cstdint>
#include <string>

namespace lt_bench {

// Runs the direct path, unmasked and masked, once on a page of the given
// width (>= 16) and a few rows under a ScratchMeter and describes what it
// took, e.g. "direct path scratch at 4096 columns: unmasked 69645 B in 3
// blocks (17.0 B per column), masked ...". Reports a failed call or a leak
// in the text.
std::string directScratchStatement(int32_t width);

}  // namespace lt_bench
