// The run-time choice of kernel target.
#include <gtest/gtest.h>

#include <thread>

#include "frame/cpu_targets.hpp"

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
    bool avx512 = false;
    for (localThreshTarget t : localThresh_availableTargets()) avx512 |= t == localThreshTarget::avx512;
    if (!avx512) {
        EXPECT_FALSE(localThresh_forceTarget(localThreshTarget::avx512));
        EXPECT_EQ(localThresh_activeTarget(), localThresh_availableTargets().back());
    }
    EXPECT_FALSE(localThresh_forceTarget(static_cast<localThreshTarget>(99)));
}

}  // namespace
