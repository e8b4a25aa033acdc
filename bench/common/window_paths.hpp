// Every window-level path of the library, run on buffers made once for a
// page, so that a timed call does the library's work and nothing else. Both
// benchmark programs time these.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bench_page.hpp"
#include "localthresh.h"

namespace lt_bench {

enum class WindowPath {
    integrate,                   // source -> sum, square sum
    integrateMasked,             // source, mask -> sum, square sum, count
    binarize,                    // from the integral images of integrate
    binarizeMasked,              // from those of integrateMasked
    integrateThenBinarize,       // both steps, as a caller without integral images does
    integrateThenBinarizeMasked,
    direct,                      // no integral images
    directMasked,
};

// A short name for tables and benchmark names, e.g. "binarize-masked".
std::string_view windowPathName(WindowPath path);

// True when the path reads the parameter record (all but the integrations).
bool windowPathThresholds(WindowPath path);

// A valid record: the given mode, a square window of side window (odd,
// >= 3), the given k and minOffset, outputs 255 / 0 / 0.
localThreshParams benchParams(uint32_t mode, int32_t window, double k, int32_t minOffset);

class WindowPathBuffers {
public:
    // Allocates every buffer and integrates once, so that the binarize
    // paths can run first. Keeps a reference to page, which must outlive it.
    explicit WindowPathBuffers(const BenchPage& page);

    // Runs one path and returns the library's status (0 on success).
    int32_t run(WindowPath path, const localThreshParams& params);

    // The 8-bit output of the last thresholding path.
    const std::vector<uint8_t>& destination() const { return destination_; }

private:
    const BenchPage& page_;
    std::vector<uint32_t> sum_, maskedSum_, count_;
    std::vector<double> squareSum_, maskedSquareSum_;
    std::vector<uint8_t> destination_;
};

}  // namespace lt_bench
