// References for the formulas of the method entry, written from their
// papers' definitions rather than from the kernels: every neighbourhood is
// summed pixel by pixel in exact integers, the mean and deviation are taken
// as the papers write them, and the threshold is formed as printed, in long
// double (64-bit mantissa, eleven bits more than the library's doubles).
// Bradley-Roth and mean - C are decided in exact integers.
#pragma once

#include <cstdint>
#include <vector>

#include "localthresh.h"
#include "support/planes.hpp"

namespace lt_methods {

using Image = lt_test::Plane<uint8_t>;

// One pixel as the reference sees it.
struct Judged {
    bool masked = false;       // the mask excludes it: maskedOutValue
    bool alone = false;        // at most one included pixel: lowValue
    bool exact = false;        // decided in exact integers (high is the answer)
    bool high = false;         // the reference's answer: pixel >= T
    long double gap = 0;       // pixel - T, grey levels
    long double distance = 0;  // the library's documented rounding distance
    long double slack = 0;     // the reference's own rounding error bound
};

// Judges every pixel of source (mask may be null) with the options' method,
// row-major W x H.
std::vector<Judged> judge(const Image& source, const Image* mask, const localthresh_options& o);

// The bytes the judged pixels must become, where the reference is sure.
uint8_t expectedByte(const Judged& j, const localthresh_options& o);

}  // namespace lt_methods
