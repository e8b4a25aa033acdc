#include "direct/mask_values.hpp"

#include "frame/view_access.hpp"
#include "localthresh.h"

namespace {

// Whether a row holds a byte other than 0 and 255: b + 1 (mod 256) is 0 or
// 1 exactly for those two. The whole row is read without an early exit so
// that the compiler can test many bytes per instruction; every byte read
// lies in the view.
bool rowHoldsBadValue(const uint8_t* row, int32_t width) {
    uint8_t bad = 0;
    for (int32_t x = 0; x < width; ++x) {
        bad |= static_cast<uint8_t>(static_cast<uint8_t>(row[x] + 1) > 1);
    }
    return bad != 0;
}

}  // namespace

int32_t localThresh_testMaskValues(const ximg_windowConst& mask) {
    for (int32_t y = 0; y < mask.height; ++y) {
        if (rowHoldsBadValue(localThresh_row<uint8_t>(mask, y), mask.width)) {
            return xip_localThresh_errBadMask;
        }
    }
    return 0;
}
