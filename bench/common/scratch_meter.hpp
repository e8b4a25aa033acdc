// Measures the heap memory a call takes beyond its images: every calloc and
// free the library's system layer makes while a meter is running is counted,
// and the peak of the live total is kept.
//
// It works by link-time wrapping (-Wl,--wrap=calloc,--wrap=free on the
// programs that use it), so it sees exactly the calls made from the
// statically linked library and imaging layer, also under the sanitizers.
// Only one meter may run at a time, on one thread.
#pragma once

#include <cstdint>

namespace lt_bench {

struct ScratchUse {
    int64_t peakBytes = 0;   // most bytes live at once during the call
    int32_t blocks = 0;      // blocks obtained
    int64_t leakedBytes = 0; // bytes still live when the meter stopped
};

class ScratchMeter {
public:
    ScratchMeter();   // starts counting from zero
    ~ScratchMeter();  // stops counting
    ScratchMeter(const ScratchMeter&) = delete;
    ScratchMeter& operator=(const ScratchMeter&) = delete;

    ScratchUse use() const;
};

}  // namespace lt_bench
