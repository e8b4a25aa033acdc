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

// A window wide but short, or narrow but tall, on the page of 4096²: the
// far corner columns and the far row above the window cost apart, so that a
// change in how the rows reach the cache shows which of them it moves.
void addShape(WindowPath path, int32_t width, int32_t height) {
    constexpr int32_t side = 4096;
    const uint32_t mode = xip_localThreshModeNiblack;
    const std::string name = benchName("window", std::string(windowPathName(path)), modeName(mode),
                                       side, 0) +
                             "/window:" + std::to_string(width) + "x" + std::to_string(height);
    localThreshParams params = benchParams(mode, 3, benchK, benchMinOffset);
    params.windowSize = {width, height};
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
    for (const WindowPath path : {WindowPath::binarize, WindowPath::binarizeMasked}) {
        addShape(path, 401, 15);
        addShape(path, 15, 401);
    }
}

}  // namespace lt_bench
