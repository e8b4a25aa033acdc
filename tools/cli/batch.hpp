// Running a plan: workers take files one at a time, each calling the
// library on its own pages, and report every failure with the file's name.
#pragma once

#include <cstddef>

#include "grey_image.hpp"
#include "options.hpp"
#include "plan.hpp"
#include "progress.hpp"

namespace lt_cli {

struct BatchResult {
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    std::size_t pages = 0;
};

// Processes every job of plan on options.jobs worker threads (or one per
// core) and reports plan.refused as failures. mask is the prepared mask
// (0 and 255 only) or null. An output is written only when its whole input
// succeeded; nothing is written for a failed input.
BatchResult runBatch(const Plan& plan, const Options& options, const lt_io::GreyImage* mask, Progress& progress);

}  // namespace lt_cli
