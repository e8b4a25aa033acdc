// The certified decision run on plain arrays, once per lane target, so
// that the tests (compiled for no particular target) can drive every
// target's lanes with the same cases. Each runner lives in its own unit,
// compiled with that target's flags.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace lt_certified {

// One pixel's exact window statistics: n pixels of sum S and square sum Q,
// the pixel p among them.
struct Stats {
    int32_t n;
    int32_t sum;
    uint64_t squareSum;
    int32_t pixel;
};

// The per-call constants, as the direct kernels derive them.
struct Call {
    uint32_t mode;
    double k;
    double kk;
    int32_t minOffset;
};

enum class Verdict : uint8_t { low = 0, high = 1, unsure = 2 };

// One pixel's statistics as the threshold kernels (binarizing from integral
// images) read them: the 32-bit window sum, the double the square-sum chain
// gives, the count (area or mask count), the pixel. Any values.
struct IntegralInputs {
    uint32_t sum;
    double squareSum;
    double n;
    int32_t pixel;
};

// Writes the certified verdict of each of count pixels (unsure where it
// proves nothing). Plain pointers: a unit built with vector flags
// instantiates no library template that a scalar caller could pick up.
using Runner = void (*)(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
using IntegralRunner = void (*)(const Call& call, const IntegralInputs* pixels, std::size_t count,
                                Verdict* out);

struct LaneTarget {
    std::string name;
    Runner run;      // the decision forming d and R in 32-bit lanes
    Runner runWide;  // the decision handed d and float(R), as a sweep with
                     // 64-bit square sums forms them
    IntegralRunner runIntegral;  // the integral road's decision, in double lanes
};

// The lane targets this build holds and this CPU runs, the scalar one first.
std::vector<LaneTarget> laneTargets();

void runScalar(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runScalarWide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runScalarIntegral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out);
#if defined(LOCALTHRESH_TEST_AVX2)
void runAvx2(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runAvx2Wide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runAvx2Integral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out);
#endif
#if defined(LOCALTHRESH_TEST_AVX512)
void runAvx512(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runAvx512Wide(const Call& call, const Stats* pixels, std::size_t count, Verdict* out);
void runAvx512Integral(const Call& call, const IntegralInputs* pixels, std::size_t count, Verdict* out);
#endif

}  // namespace lt_certified
