// Integral images straight from their definition, for comparison.
#pragma once

#include <cstdint>
#include <vector>

#include "support/planes.hpp"

namespace lt_test {

struct Integrals {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> sum;
    std::vector<double> sqsum;
    std::vector<uint32_t> count;
    uint32_t sumAt(int32_t x, int32_t y) const { return sum[size_t(y) * width + x]; }
    double sqsumAt(int32_t x, int32_t y) const { return sqsum[size_t(y) * width + x]; }
    uint32_t countAt(int32_t x, int32_t y) const { return count[size_t(y) * width + x]; }
};

// sum(x, y) = the pixels (i, j) with i <= x, j <= y and, with a mask, mask(i, j) == 255;
// each element summed from scratch (quadratic, for small planes only).
inline Integrals referenceIntegrals(const Plane<uint8_t>& source, const Plane<uint8_t>* mask) {
    Integrals r;
    r.width = source.width();
    r.height = source.height();
    for (int32_t y = 0; y < r.height; ++y) {
        for (int32_t x = 0; x < r.width; ++x) {
            uint64_t s = 0, q = 0, n = 0;
            for (int32_t j = 0; j <= y; ++j) {
                for (int32_t i = 0; i <= x; ++i) {
                    if (mask != nullptr && mask->at(i, j) != 255) continue;
                    const uint64_t p = source.at(i, j);
                    s += p;
                    q += p * p;
                    ++n;
                }
            }
            r.sum.push_back(uint32_t(s));
            r.sqsum.push_back(double(q));
            r.count.push_back(uint32_t(n));
        }
    }
    return r;
}

}  // namespace lt_test
