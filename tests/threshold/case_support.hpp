// Helpers shared by the threshold tests: parameter records, destination
// planes and the expected bytes of a destination after a binarization.
#pragma once

#include <cstdint>
#include <vector>

#include "localthresh.h"
#include "support/planes.hpp"
#include "threshold/target_kernels.hpp"

namespace lt_threshold_test {

// Forces the certified kernels (on) or each target's default ones (off) on
// the calling thread for the life of a scope (localThresh_forceCertifiedKernels).
class ForcedCertified {
public:
    explicit ForcedCertified(bool on) { localThresh_forceCertifiedKernels(on); }
    ~ForcedCertified() { localThresh_forceCertifiedKernels(false); }
    ForcedCertified(const ForcedCertified&) = delete;
    ForcedCertified& operator=(const ForcedCertified&) = delete;
};

// A byte no kernel output in these tests is given, to show untouched memory.
inline constexpr uint8_t untouched = 0xA5;

inline localThreshParams makeParams(uint32_t mode, int32_t width, int32_t height, double k,
                                    int32_t minOffset, uint8_t high = 255, uint8_t low = 0,
                                    uint8_t maskedOut = 0) {
    localThreshParams p{};
    p.mode = mode;
    p.windowSize = localThreshSize{width, height};
    p.k = k;
    p.minOffset = minOffset;
    p.highValue = high;
    p.lowValue = low;
    p.maskedOutValue = maskedOut;
    return p;
}

// The destination's storage as it must read after the call: `before` with
// the cut (plane coordinates, inside the destination) replaced by output,
// row-major over the cut.
inline std::vector<uint8_t> expectedStorage(const lt_test::Plane<uint8_t>& before, ximg_rect cut,
                                            const std::vector<uint8_t>& output) {
    lt_test::Plane<uint8_t> copy = before;
    for (int32_t y = 0; y < cut.height; ++y) {
        for (int32_t x = 0; x < cut.width; ++x) {
            copy.at(cut.x - before.rect().x + x, cut.y - before.rect().y + y) =
                output[std::size_t(y) * cut.width + x];
        }
    }
    return copy.storage();
}

// The bytes of the part `cut` of a destination plane, row-major.
inline std::vector<uint8_t> bytesOf(const lt_test::Plane<uint8_t>& plane, ximg_rect cut) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < cut.height; ++y) {
        for (int32_t x = 0; x < cut.width; ++x) {
            out.push_back(plane.at(cut.x - plane.rect().x + x, cut.y - plane.rect().y + y));
        }
    }
    return out;
}

}  // namespace lt_threshold_test
