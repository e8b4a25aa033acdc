// The threads of this test process, to show that a call leaves none behind.
#pragma once

#include <sched.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

namespace lt_test {

// The threads of this process now. A first thread is started and joined
// beforehand, so that helpers the runtime starts with the first thread
// (ThreadSanitizer's) are counted before and after alike.
inline int32_t threadsOfThisProcess() {
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    int32_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// Whether the process is back to `threads` threads: a joined thread has
// ended, but the system may list it for a moment longer.
inline bool backToThreads(int32_t threads) {
    for (int32_t attempt = 0; attempt < 200; ++attempt) {
        if (threadsOfThisProcess() == threads) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The CPUs this process may run on (its affinity mask).
inline int32_t cpusOfThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The thread counts a threaded entry is tried with: every count from 1 to
// one more than the CPUs this process may run on, a count far above it, and
// 0 (the CPUs).
inline std::vector<int32_t> threadCountsToTry() {
    const int32_t cpus = cpusOfThisProcess();
    std::vector<int32_t> counts;
    for (int32_t t = 1; t <= cpus + 1; ++t) {
        counts.push_back(t);
    }
    counts.push_back(64);
    counts.push_back(0);
    return counts;
}

}  // namespace lt_test
