#include "direct/mask_values.hpp"

#include "frame/view_access.hpp"
#include "localthresh.h"

int32_t localThresh_testMaskValues(const ximg_windowConst& mask) {
    for (int32_t y = 0; y < mask.height; ++y) {
        const uint8_t* row = localThresh_row<uint8_t>(mask, y);
        for (int32_t x = 0; x < mask.width; ++x) {
            if (row[x] != 0 && row[x] != 255) {
                return xip_localThresh_errBadMask;
            }
        }
    }
    return 0;
}
