#include "exports/fuzz_choices.hpp"

#include <bit>
#include <limits>

namespace lt_fuzz {

int32_t Choices::windowDimension() {
    switch (fdp_.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return fdp_.ConsumeIntegral<int32_t>();  // anything, negative and even included
        case 1:
            return std::numeric_limits<int32_t>::max() - 2 * fdp_.ConsumeIntegralInRange<int32_t>(0, 3);
        case 2:
            return fdp_.ConsumeIntegralInRange<int32_t>(-2, 2);
        default:
            return 2 * fdp_.ConsumeIntegralInRange<int32_t>(0, 8) + 1;  // odd, up to 17
    }
}

localThreshParams Choices::params() {
    localThreshParams p{};
    xip_localThreshParams_init(&p);
    p.mode = fdp_.ConsumeIntegralInRange<int>(0, 7) == 0 ? fdp_.ConsumeIntegral<uint32_t>()
                                                         : fdp_.ConsumeIntegralInRange<uint32_t>(0, 1);
    p.windowSize.width = windowDimension();
    p.windowSize.height = windowDimension();
    switch (fdp_.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            p.k = std::bit_cast<double>(fdp_.ConsumeIntegral<uint64_t>());
            break;
        case 1: {
            const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::max()};
            p.k = special[fdp_.ConsumeIntegralInRange<int>(0, 6)];
            break;
        }
        default:
            p.k = fdp_.ConsumeFloatingPointInRange<double>(-2.0, 2.0);
    }
    p.minOffset = fdp_.ConsumeBool() ? fdp_.ConsumeIntegral<int32_t>()
                                     : fdp_.ConsumeIntegralInRange<int32_t>(-1, 40);
    p.highValue = fdp_.ConsumeIntegral<uint8_t>();
    p.lowValue = fdp_.ConsumeIntegral<uint8_t>();
    p.maskedOutValue = fdp_.ConsumeIntegral<uint8_t>();
    return p;
}

ViewShape Choices::shape(bool readOnly, bool required) {
    ViewShape s;
    const int kind = fdp_.ConsumeIntegralInRange<int>(0, 31);
    s.kind = kind == 0 ? ViewKind::nullPixels : (kind == 1 && required ? ViewKind::absent : ViewKind::normal);
    s.rect.x = fdp_.ConsumeIntegralInRange<int32_t>(-3, 3);
    s.rect.y = fdp_.ConsumeIntegralInRange<int32_t>(-3, 3);
    s.rect.width = fdp_.ConsumeIntegralInRange<int32_t>(0, 12);
    s.rect.height = fdp_.ConsumeIntegralInRange<int32_t>(0, 12);
    if (fdp_.ConsumeIntegralInRange<int>(0, 15) == 0) {
        s.rect.width = 0;  // a null view now and then, not only when the sizes say so
    }
    s.padding = fdp_.ConsumeIntegralInRange<int32_t>(0, 3);
    s.bottomUp = fdp_.ConsumeBool();
    s.zeroStride = readOnly && fdp_.ConsumeIntegralInRange<int>(0, 7) == 0;
    return s;
}

MaskContent Choices::maskContent() {
    switch (fdp_.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return MaskContent::allIncluded;
        case 1: return MaskContent::allExcluded;
        case 2: return MaskContent::withBadBytes;
        case 3: return MaskContent::anyBytes;
        default: return MaskContent::random;
    }
}

}  // namespace lt_fuzz
