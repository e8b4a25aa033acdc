// The parameter record: defaults, the validation order, initValue.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <string>
#include <cstring>
#include <limits>

#include "localthresh.h"

namespace {

localThreshParams defaults() {
    localThreshParams p;
    xip_localThreshParams_init(&p);
    return p;
}

TEST(ParamsInit, WritesTheDefaults) {
    localThreshParams p;
    std::memset(&p, 0xAB, sizeof p);
    EXPECT_EQ(xip_localThreshParams_init(&p), 0);
    EXPECT_EQ(p.mode, 0u);
    EXPECT_EQ(p.windowSize.width, 15);
    EXPECT_EQ(p.windowSize.height, 15);
    EXPECT_EQ(p.k, 0.2);
    EXPECT_EQ(p.minOffset, 10);
    EXPECT_EQ(p.highValue, 255);
    EXPECT_EQ(p.lowValue, 0);
    EXPECT_EQ(p.maskedOutValue, 0);
    EXPECT_EQ(xip_localThreshParams_validate(&p), 0);
}

TEST(StatusCodes, HaveTheirPublishedValues) {
    EXPECT_EQ(uint32_t(xip_localThresh_errUnbound), 0x80001060u);
    EXPECT_EQ(uint32_t(xip_localThresh_errEvenWidth), 0x80001061u);
    EXPECT_EQ(uint32_t(xip_localThresh_errEvenHeight), 0x80001062u);
    EXPECT_EQ(uint32_t(xip_localThresh_errBadSize), 0x80001063u);
    EXPECT_EQ(uint32_t(xip_localThresh_errNegativeMinOffset), 0x80001064u);
    EXPECT_EQ(uint32_t(xip_localThresh_errBadMode), 0x80001065u);
    EXPECT_EQ(uint32_t(xip_localThresh_errBadMask), 0x80001066u);
    EXPECT_LT(xip_localThresh_errUnbound, 0);
    EXPECT_EQ(xip_localThreshModeNiblack, 0u);
    EXPECT_EQ(xip_localThreshModeSauvola, 1u);
}

struct ValidationCase {
    const char* name;
    uint32_t mode;
    int32_t width, height, minOffset;
    int32_t expected;
};

// Every status, and which test wins when several fail.
const ValidationCase validationCases[] = {
    {"defaults", 0, 15, 15, 10, 0},
    {"sauvola", 1, 15, 15, 10, 0},
    {"mode two beats even window", 2, 4, 4, 10, xip_localThresh_errBadMode},
    {"huge mode", 0xFFFFFFFFu, 15, 15, 10, xip_localThresh_errBadMode},
    {"one by one", 0, 1, 1, 10, xip_localThresh_errBadSize},
    {"one by three", 0, 1, 3, 10, 0},
    {"three by one", 0, 3, 1, 10, 0},
    {"zero width is a size, not a parity", 0, 0, 5, 10, xip_localThresh_errBadSize},
    {"zero height", 0, 5, 0, 10, xip_localThresh_errBadSize},
    {"negative width", 0, -3, 5, 10, xip_localThresh_errBadSize},
    {"negative height", 0, 5, -3, 10, xip_localThresh_errBadSize},
    {"even width", 0, 4, 5, 10, xip_localThresh_errEvenWidth},
    {"even height", 0, 5, 4, 10, xip_localThresh_errEvenHeight},
    {"even width beats negative offset", 0, 4, 4, -1, xip_localThresh_errEvenWidth},
    {"negative offset", 0, 5, 5, -1, xip_localThresh_errNegativeMinOffset},
    {"zero offset", 0, 5, 5, 0, 0},
    {"sauvola still tests the offset", 1, 5, 5, -1, xip_localThresh_errNegativeMinOffset},
    // The area is a wrapping 32-bit product: 65537 * 65537 wraps to 131073,
    // and 65535 * 65537 wraps to -1.
    {"area wraps positive", 0, 65537, 65537, 0, 0},
    {"area wraps negative", 0, 65535, 65537, 0, xip_localThresh_errBadSize},
    {"largest odd sides", 0, 2147483647, 1, 0, 0},
};

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, ValidateAndInitValueAgree) {
    const ValidationCase& c = GetParam();
    localThreshParams p = defaults();
    p.mode = c.mode;
    p.windowSize = {c.width, c.height};
    p.minOffset = c.minOffset;
    EXPECT_EQ(xip_localThreshParams_validate(&p), c.expected);

    localThreshParams q = defaults();
    EXPECT_EQ(xip_localThreshParams_initValue(&q, c.mode, {c.width, c.height}, 0.7, c.minOffset, 1,
                                              2, 3),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Validation, testing::ValuesIn(validationCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

TEST(Validation, NeverTestsKOrTheOutputValues) {
    for (double k : {-5.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        localThreshParams p = defaults();
        p.k = k;
        p.highValue = 3;
        p.lowValue = 200;
        p.maskedOutValue = 77;
        EXPECT_EQ(xip_localThreshParams_validate(&p), 0) << k;
    }
}

TEST(InitValue, TakesLowBeforeHigh) {
    localThreshParams a;
    const localThreshParams b = defaults();
    ASSERT_EQ(xip_localThreshParams_initValue(&a, 0, {15, 15}, 0.2, 10, 0, 255, 0), 0);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.windowSize.width, b.windowSize.width);
    EXPECT_EQ(a.windowSize.height, b.windowSize.height);
    EXPECT_EQ(a.k, b.k);
    EXPECT_EQ(a.minOffset, b.minOffset);
    EXPECT_EQ(a.highValue, b.highValue);
    EXPECT_EQ(a.lowValue, b.lowValue);
    EXPECT_EQ(a.maskedOutValue, b.maskedOutValue);

    // Passed in record order the two values land swapped.
    ASSERT_EQ(xip_localThreshParams_initValue(&a, 0, {15, 15}, 0.2, 10, 255, 0, 0), 0);
    EXPECT_EQ(a.highValue, 0);
    EXPECT_EQ(a.lowValue, 255);
}

TEST(InitValue, WritesEveryField) {
    localThreshParams p;
    ASSERT_EQ(xip_localThreshParams_initValue(&p, 1, {3, 7}, -0.25, 4, 11, 22, 33), 0);
    EXPECT_EQ(p.mode, 1u);
    EXPECT_EQ(p.windowSize.width, 3);
    EXPECT_EQ(p.windowSize.height, 7);
    EXPECT_EQ(p.k, -0.25);
    EXPECT_EQ(p.minOffset, 4);
    EXPECT_EQ(p.lowValue, 11);
    EXPECT_EQ(p.highValue, 22);
    EXPECT_EQ(p.maskedOutValue, 33);
}

TEST(InitValue, FailureLeavesEveryByteOfTheRecord) {
    // Also a record that was never initialised: its bytes stay exactly as they were.
    for (unsigned char fill : {0x00, 0x5A, 0xFF}) {
        localThreshParams p;
        std::memset(&p, fill, sizeof p);
        localThreshParams before;
        std::memcpy(&before, &p, sizeof p);
        EXPECT_EQ(xip_localThreshParams_initValue(&p, 0, {15, 15}, 0.2, -1, 1, 2, 3),
                  xip_localThresh_errNegativeMinOffset);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

}  // namespace
