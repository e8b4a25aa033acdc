// The text of the progress bar: what is done and what is left, in work
// (pixels) rather than files, fitted to the terminal's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lt_cli {

struct ProgressCounts {
    std::size_t files = 0, totalFiles = 0;
    std::size_t pages = 0;
    uint64_t pixelsDone = 0;   // pixels of pages binarized
    uint64_t pixelsTotal = 0;  // done + still to do (estimates for files not yet read)
};

// Seconds left at the rate the done pixels took (elapsed seconds for
// pixelsDone), or a negative value when nothing is done yet to judge by.
// Files that failed at once add no pixels, so they neither shorten nor
// lengthen the estimate.
double secondsLeft(const ProgressCounts& counts, double elapsed);

// One line of at most columns - 1 characters (so that the terminal never
// wraps it): "[####....] 12/100 files  3.4 pages/s  01:23 left", dropping
// first the rate, then the bar, when the line does not fit.
std::string progressLine(const ProgressCounts& counts, double elapsed, int columns);

}  // namespace lt_cli
