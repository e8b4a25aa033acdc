// Our direct road as the defaults and the thread counts put it: the
// extended entry with minOffset 10 (the library's default) and with a
// thread count, timed beside the single-threaded window paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_page.hpp"
#include "comparison_table.hpp"
#include "interleaved_timing.hpp"

namespace lt_bench {

// The thread counts of the table: 1, 2, 4, 8 and every CPU this process
// may run on (0 in the call).
std::vector<int32_t> benchThreadCounts();

// The methods "direct-minOffset10:niblack" and, per thread count t and
// formula, "direct-threads<t>:<formula>" (t "all" for 0), each one call of
// localthresh_binarizeWindow on the page into its own destination.
std::vector<TimedMethod> threadedMethods(const BenchPage& page, int32_t window, double k,
                                         std::vector<uint8_t>* destination);

// Their rows, in table order.
std::vector<MethodRow> threadedRows();

}  // namespace lt_bench
