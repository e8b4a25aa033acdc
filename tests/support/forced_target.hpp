// Forcing one kernel target on the calling thread for the life of a scope,
// to run the same call on every implementation this machine supports.
#pragma once

#include <gtest/gtest.h>

#include "frame/cpu_targets.hpp"

namespace lt_test {

class ForcedTarget {
public:
    explicit ForcedTarget(localThreshTarget target) : target_(target) {
        forced_ = localThresh_forceTarget(target);
        EXPECT_TRUE(forced_) << "cannot force " << localThresh_targetName(target);
    }
    ~ForcedTarget() { localThresh_unforceTarget(); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;

    bool forced() const { return forced_; }
    // True when the last kernel that ran on this thread used the forced
    // target: the proof that the forced implementation is the one at work.
    bool ranForced() const { return localThresh_lastKernelTarget() == target_; }

private:
    localThreshTarget target_;
    bool forced_ = false;
};

}  // namespace lt_test
