// Window-level entries on caller-made views: every buffer is allocated once,
// outside the timed loop, so the figures are the kernels' and the entries'
// own cost.
#include <map>
#include <memory>

#include "bench_page.hpp"
#include "bench_settings.hpp"
#include "per_pixel.hpp"
#include "window_paths.hpp"

namespace lt_bench {

namespace {

WindowPathBuffers& buffersFor(int32_t side) {
    static std::map<int32_t, std::unique_ptr<WindowPathBuffers>> cache;
    auto& slot = cache[side];
    if (!slot) {
        slot = std::make_unique<WindowPathBuffers>(benchPage(side));
    }
    return *slot;
}

void runPath(benchmark::State& state, WindowPath path, int32_t side,
             const localThreshParams& params) {
    WindowPathBuffers& buffers = buffersFor(side);
    for (auto _ : state) {
        const int32_t status = buffers.run(path, params);
        if (status != 0) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
        benchmark::DoNotOptimize(buffers.destination().data());
        benchmark::ClobberMemory();
    }
    reportPerPixel(state, int64_t(side) * side);
}

void add(WindowPath path, uint32_t mode, int32_t side, int32_t window) {
    const bool thresholds = windowPathThresholds(path);
    const std::string name = benchName("window", std::string(windowPathName(path)),
                                       thresholds ? modeName(mode) : nullptr, side,
                                       thresholds ? window : 0);
    const localThreshParams params = benchParams(mode, thresholds ? window : 3, benchK,
                                                 benchMinOffset);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) { runPath(state, path, side, params); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

void registerWindowBenchmarks() {
    for (const int32_t side : benchSides) {
        add(WindowPath::integrate, 0, side, 0);
        add(WindowPath::integrateMasked, 0, side, 0);
    }
    for (const WindowPath path : {WindowPath::binarize, WindowPath::binarizeMasked,
                                  WindowPath::direct, WindowPath::directMasked}) {
        for (const uint32_t mode : {xip_localThreshModeNiblack, xip_localThreshModeSauvola}) {
            for (const int32_t side : benchSides) {
                for (const int32_t window : benchWindows) {
                    add(path, mode, side, window);
                }
            }
        }
    }
}

}  // namespace lt_bench
