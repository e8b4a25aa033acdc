// The two figures every path benchmark reports besides its time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace lt_bench {

// Adds the counters "per_pixel" (time per pixel: the console shows it with
// its unit, e.g. "12.8ns"; JSON holds seconds) and "px/s".
inline void reportPerPixel(benchmark::State& state, int64_t pixels) {
    // A rate counter divides value * iterations by the time; inverted it is
    // the time per pixel.
    state.counters["per_pixel"] = benchmark::Counter(
        double(pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["px/s"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

inline const char* modeName(uint32_t mode) { return mode == 0 ? "niblack" : "sauvola"; }

// "<family>/<variant>[/<mode>]/size:<side>[/window:<w>]"
inline std::string benchName(const std::string& family, const std::string& variant,
                             const char* mode, int32_t side, int32_t window) {
    std::string name = family + "/" + variant;
    if (mode != nullptr) {
        name += std::string("/") + mode;
    }
    name += "/size:" + std::to_string(side);
    if (window > 0) {
        name += "/window:" + std::to_string(window);
    }
    return name;
}

// Registration of each family; called once from main before the run.
void registerWindowBenchmarks();
void registerImageBenchmarks();
void registerThreadBenchmarks();
void registerMethodBenchmarks();

}  // namespace lt_bench
