#include "direct_scratch_use.hpp"

#include <cstdio>

#include "bench_page.hpp"
#include "scratch_meter.hpp"
#include "window_paths.hpp"

namespace lt_bench {

namespace {

std::string describe(const char* label, int32_t width, int32_t status, const ScratchUse& use) {
    char text[160];
    if (status != 0) {
        std::snprintf(text, sizeof text, "%s: the call failed with status 0x%08X", label,
                      unsigned(status));
    } else {
        std::snprintf(text, sizeof text, "%s %lld B in %d blocks (%.1f B per column)%s", label,
                      (long long)use.peakBytes, use.blocks, double(use.peakBytes) / width,
                      use.leakedBytes != 0 ? ", NOT ALL RELEASED" : "");
    }
    return text;
}

}  // namespace

std::string directScratchStatement(int32_t width) {
    // Scratch depends on the width alone; a few rows keep the run short.
    const BenchPage page = makeBenchPage(width, 16);
    WindowPathBuffers buffers(page);
    const localThreshParams params = benchParams(xip_localThreshModeSauvola, 15, 0.2, 0);
    char opening[96];
    std::snprintf(opening, sizeof opening,
                  "direct path peak memory beyond the images at %d columns:", width);
    std::string statement = opening;
    for (const WindowPath path : {WindowPath::direct, WindowPath::directMasked}) {
        int32_t status = 0;
        ScratchUse use;
        {
            const ScratchMeter meter;
            status = buffers.run(path, params);
            use = meter.use();
        }
        statement.append(" ").append(
            describe(path == WindowPath::direct ? "unmasked" : "masked", width, status, use));
        statement.append(path == WindowPath::direct ? ";" : "");
    }
    return statement;
}

}  // namespace lt_bench
