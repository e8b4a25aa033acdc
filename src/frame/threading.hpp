// The thread-count record of the threaded entries of the road through
// integral images: its first size and its tests.
#pragma once

#include <cstdint>

#include "localthresh.h"

// The size of the record's first version: today's record. A later version
// that grows it keeps accepting this size and takes defaults for the rest.
inline constexpr uint32_t localThresh_firstThreadingSize = sizeof(localthresh_threading);

// The record's tests in their order: size (localthresh_errOptionsSize),
// then threads >= 0 (localthresh_errParameterRange). Returns 0 when both
// pass, with *threads the count a call uses (localThresh_threadsFor: 0 is
// the CPUs of the process); otherwise *threads is untouched.
int32_t localThresh_threadsOf(const localthresh_threading& threading, int32_t* threads);

// The record's tests alone, for an entry that hands the record on to one
// that takes the count from it.
inline int32_t localThresh_testThreading(const localthresh_threading& threading) {
    int32_t threads = 1;
    return localThresh_threadsOf(threading, &threads);
}

// Null pointers of the optional pair of a threaded entry: the mask and the
// count view are both given (masked work) or both null.
inline bool localThresh_maskPairGiven(const void* mask, const void* count) {
    return (mask == nullptr) == (count == nullptr);
}
