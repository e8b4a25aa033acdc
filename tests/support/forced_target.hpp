// The kernel targets through the library's public functions: which ones
// this machine runs, forcing one on the calling thread for the life of a
// scope, and which one the last call ran, to run the same call on every
// implementation and prove each was the one at work.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "localthresh.h"

namespace lt_test {

enum class Target : int32_t {
    scalar = localthresh_targetScalar,
    avx2 = localthresh_targetAvx2,
    avx512 = localthresh_targetAvx512,
};

// The targets this build holds and this CPU runs, scalar first, best last.
inline std::vector<Target> availableTargets() {
    std::vector<Target> targets;
    for (const Target t : {Target::scalar, Target::avx2, Target::avx512}) {
        if (localthresh_testTarget(int32_t(t)) == 0) {
            targets.push_back(t);
        }
    }
    return targets;
}

inline const char* targetName(Target t) { return localthresh_targetName(int32_t(t)); }

// Prints which targets a sameness test proved, so that a machine without
// some of them shows what it could not prove. without: available targets
// the tested code has no kernels of (asked for them, it runs the best
// below), which are named apart.
inline void reportTargets(const char* what, std::initializer_list<Target> without = {}) {
    std::string proven, lowered;
    for (const Target t : availableTargets()) {
        std::string& list = std::find(without.begin(), without.end(), t) != without.end() ? lowered : proven;
        list += (list.empty() ? "" : ", ") + std::string(targetName(t));
    }
    std::printf("%s: proven on the targets %s%s%s\n", what, proven.c_str(),
                lowered.empty() ? "" : "; no kernels of their own for ", lowered.c_str());
}

// The target of the last kernel that ran on this thread.
inline Target lastTarget() { return Target(localthresh_lastTarget()); }

class ForcedTarget {
public:
    explicit ForcedTarget(Target target) : target_(target) {
        forced_ = localthresh_forceTarget(int32_t(target)) == 0;
        EXPECT_TRUE(forced_) << "cannot force " << targetName(target);
    }
    ~ForcedTarget() { localthresh_forceTarget(localthresh_targetBest); }
    ForcedTarget(const ForcedTarget&) = delete;
    ForcedTarget& operator=(const ForcedTarget&) = delete;

    bool forced() const { return forced_; }
    // True when the last kernel that ran on this thread used the forced
    // target: the proof that the forced implementation is the one at work.
    bool ranForced() const { return lastTarget() == target_; }

private:
    Target target_;
    bool forced_ = false;
};

}  // namespace lt_test
