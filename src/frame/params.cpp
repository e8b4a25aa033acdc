// The parameter record: defaults and validation.
#include "frame/params_validation.hpp"

namespace {

constexpr localThreshParams defaultParams() {
    localThreshParams p{};
    p.mode = xip_localThreshModeNiblack;
    p.windowSize = localThreshSize{15, 15};
    p.k = 0.2;
    p.minOffset = 10;
    p.highValue = 255;
    p.lowValue = 0;
    p.maskedOutValue = 0;
    return p;
}

}  // namespace

int32_t localThresh_validateFields(uint32_t mode, localThreshSize windowSize, int32_t minOffset) {
    if (mode > xip_localThreshModeSauvola) {
        return xip_localThresh_errBadMode;
    }
    if (windowSize.width < 1 || windowSize.height < 1) {
        return xip_localThresh_errBadSize;
    }
    // The area test is made on the wrapping 32-bit product, as callers of the
    // record have always seen it: among windows of fewer than 2^31 pixels it
    // refuses exactly 1 x 1. Unsigned multiplication keeps the wrap defined.
    const auto area = static_cast<int32_t>(static_cast<uint32_t>(windowSize.width) *
                                           static_cast<uint32_t>(windowSize.height));
    if (area < 2) {
        return xip_localThresh_errBadSize;
    }
    if (windowSize.width % 2 == 0) {
        return xip_localThresh_errEvenWidth;
    }
    if (windowSize.height % 2 == 0) {
        return xip_localThresh_errEvenHeight;
    }
    if (minOffset < 0) {
        return xip_localThresh_errNegativeMinOffset;
    }
    return 0;
}

extern "C" {

int32_t xip_localThreshParams_init(localThreshParams* params) {
    *params = defaultParams();
    return 0;
}

int32_t xip_localThreshParams_initValue(localThreshParams* params, uint32_t mode,
                                        localThreshSize windowSize, double k, int32_t minOffset,
                                        uint8_t lowValue, uint8_t highValue,
                                        uint8_t maskedOutValue) {
    const int32_t status = localThresh_validateFields(mode, windowSize, minOffset);
    if (status < 0) {
        return status;
    }
    params->mode = mode;
    params->windowSize = windowSize;
    params->k = k;
    params->minOffset = minOffset;
    params->highValue = highValue;
    params->lowValue = lowValue;
    params->maskedOutValue = maskedOutValue;
    return 0;
}

int32_t xip_localThreshParams_validate(const localThreshParams* params) {
    return localThresh_validateFields(params->mode, params->windowSize, params->minOffset);
}

}  // extern "C"
