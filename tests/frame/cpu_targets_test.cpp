// The run-time choice of kernel target, internally and through the public
// functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "frame/cpu_targets.hpp"
#include "frame/dispatch.hpp"
#include "localthresh.h"

namespace {

class CpuTargets : public testing::Test {
protected:
    void TearDown() override { localThresh_unforceTarget(); }
};

TEST_F(CpuTargets, ScalarIsAlwaysAvailableAndTheBestIsTheDefault) {
    const auto targets = localThresh_availableTargets();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), localThreshTarget::scalar);
    EXPECT_EQ(localThresh_activeTarget(), targets.back());
    for (localThreshTarget t : targets) {
        EXPECT_STRNE(localThresh_targetName(t), "unknown");
    }
}

TEST_F(CpuTargets, ForcingAppliesToTheCallingThreadOnly) {
    const auto targets = localThresh_availableTargets();
    ASSERT_TRUE(localThresh_forceTarget(localThreshTarget::scalar));
    EXPECT_EQ(localThresh_activeTarget(), localThreshTarget::scalar);
    localThreshTarget seenElsewhere = localThreshTarget::scalar;
    std::thread other([&] { seenElsewhere = localThresh_activeTarget(); });
    other.join();
    EXPECT_EQ(seenElsewhere, targets.back());
    localThresh_unforceTarget();
    EXPECT_EQ(localThresh_activeTarget(), targets.back());
}

TEST_F(CpuTargets, UnavailableTargetsCannotBeForced) {
    if (!localThresh_targetAvailable(localThreshTarget::avx512)) {
        EXPECT_FALSE(localThresh_forceTarget(localThreshTarget::avx512));
        EXPECT_EQ(localThresh_activeTarget(), localThresh_availableTargets().back());
    }
    EXPECT_FALSE(localThresh_forceTarget(static_cast<localThreshTarget>(99)));
}

// A family runs the best target it holds at or below the one asked for,
// scalar beyond its vector limits, and records what ran.
TEST_F(CpuTargets, AFamilyLowersTheTargetToWhatItHoldsAndFits) {
    static const int scalar = 0, avx2 = 1, avx512 = 2;
    const localThreshFamily<int> onlyScalar{&scalar, nullptr, nullptr};
    const localThreshFamily<int> noAvx512{&scalar, &avx2, nullptr};
    const localThreshFamily<int> every{&scalar, &avx2, &avx512};
    for (const localThreshTarget t : localThresh_availableTargets()) {
        SCOPED_TRACE(localThresh_targetName(t));
        ASSERT_TRUE(localThresh_forceTarget(t));
        EXPECT_EQ(localThresh_dispatch(onlyScalar), scalar);
        EXPECT_EQ(localThresh_lastKernelTarget().target, localThreshTarget::scalar);
        EXPECT_EQ(localThresh_dispatch(every), int32_t(t));
        EXPECT_EQ(localThresh_lastKernelTarget().target, t);
        EXPECT_EQ(localThresh_dispatch(noAvx512), std::min(int32_t(t), avx2));
        EXPECT_EQ(int32_t(localThresh_lastKernelTarget().target), std::min(int32_t(t), avx2));
        EXPECT_EQ(localThresh_dispatch(every, false), scalar);
        EXPECT_EQ(localThresh_lastKernelTarget().target, localThreshTarget::scalar);
        EXPECT_TRUE(localThresh_lastKernelTarget().hasRun);
    }
}

TEST_F(CpuTargets, ThePublicFunctionsForceAndReport) {
    EXPECT_EQ(localthresh_testTarget(localthresh_targetBest), 0);
    EXPECT_EQ(localthresh_testTarget(localthresh_targetScalar), 0);
    EXPECT_EQ(localthresh_testTarget(7), localthresh_errUnknownTarget);
    EXPECT_EQ(localthresh_forceTarget(-2), localthresh_errUnknownTarget);
    EXPECT_EQ(localthresh_forceTarget(4), localthresh_errUnknownTarget);
    EXPECT_STREQ(localthresh_targetName(localthresh_targetBest), "best");
    EXPECT_STREQ(localthresh_targetName(localthresh_targetAvx512), "avx512");
    EXPECT_STREQ(localthresh_targetName(localthresh_targetSimd128), "simd128");
    EXPECT_EQ(localthresh_targetName(4), nullptr);
    for (const localThreshTarget t : localThresh_availableTargets()) {
        EXPECT_EQ(localthresh_testTarget(int32_t(t)), 0);
    }
    if (!localThresh_targetAvailable(localThreshTarget::avx512)) {
        EXPECT_EQ(localthresh_forceTarget(localthresh_targetAvx512), localthresh_errUnknownTarget);
    }

    // A fresh thread has run nothing; after a call it reports its target.
    int32_t before = 0, after = 0;
    std::thread fresh([&] {
        before = localthresh_lastTarget();
        EXPECT_EQ(localthresh_forceTarget(localthresh_targetScalar), 0);
        localThreshParams p;
        xip_localThreshParams_init(&p);
        uint8_t pixels[4] = {1, 2, 3, 4}, out[4] = {};
        const ximg_windowConst source{2, 2, 2, pixels, 0, 0, ximg_pixelU8};
        ximg_window destination{2, 2, 2, out, 0, 0, ximg_pixelU8};
        EXPECT_EQ(xip_localThresh_binarizeWindow8(&source, nullptr, &p, &destination), 0);
        after = localthresh_lastTarget();
    });
    fresh.join();
    EXPECT_EQ(before, localthresh_targetBest);
    EXPECT_EQ(after, localthresh_targetScalar);
}

TEST_F(CpuTargets, TheLibraryIsTheVersionOfItsHeader) {
    EXPECT_EQ(localthresh_version(), LOCALTHRESH_VERSION);
    EXPECT_EQ(LOCALTHRESH_VERSION,
              LOCALTHRESH_VERSION_MAJOR * 10000 + LOCALTHRESH_VERSION_MINOR * 100 + LOCALTHRESH_VERSION_PATCH);
}

}  // namespace
