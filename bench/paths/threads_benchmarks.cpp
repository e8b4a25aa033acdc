// The road through integral images on several threads within one page: the
// threaded integration and the threaded binarization from integral images
// (localthresh_integrateWindows, localthresh_binarizeFromIntegrals), masked
// and not, at 1, 2, 4, 8 and all the CPUs the process may run on, on
// buffers made once outside the timed loop.
#include <string>
#include <vector>

#include "bench_page.hpp"
#include "bench_settings.hpp"
#include "localthresh.h"
#include "per_pixel.hpp"
#include "ximg.hpp"

namespace lt_bench {

namespace {

// One page's integral images, masked and not, and a destination.
struct ThreadBuffers {
    explicit ThreadBuffers(const BenchPage& page)
        : page(page), sum(std::size_t(page.pixels())), count(sum.size()), maskedSum(sum.size()),
          squareSum(sum.size()), maskedSquareSum(sum.size()), destination(sum.size()) {}

    ximg_windowConst source() const { return ximg::wrapConst<uint8_t>(page.source.data(), page.rect(), page.width); }
    ximg_windowConst mask() const { return ximg::wrapConst<uint8_t>(page.mask.data(), page.rect(), page.width); }
    template <class T>
    ximg_windowConst view(const std::vector<T>& v) const {
        return ximg::wrapConst<T>(v.data(), page.rect(), page.width);
    }

    int32_t integrate(bool masked, int32_t threads) {
        const ximg_windowConst s = source(), m = mask();
        const ximg_windowConst su = view(masked ? maskedSum : sum), sq = view(masked ? maskedSquareSum : squareSum),
                               c = view(count);
        const localthresh_threading t{sizeof(localthresh_threading), threads};
        return localthresh_integrateWindows(&s, masked ? &m : nullptr, &su, &sq, masked ? &c : nullptr, &t);
    }

    int32_t binarize(bool masked, const localThreshParams& p, int32_t threads) {
        const ximg_windowConst s = source(), m = mask();
        const ximg_windowConst su = view(masked ? maskedSum : sum), sq = view(masked ? maskedSquareSum : squareSum),
                               c = view(count);
        ximg_window d = ximg::wrap<uint8_t>(destination.data(), page.rect(), page.width);
        const localthresh_threading t{sizeof(localthresh_threading), threads};
        return localthresh_binarizeFromIntegrals(&s, masked ? &m : nullptr, &su, &sq, masked ? &c : nullptr, &p, &t,
                                                 &d);
    }

    const BenchPage& page;
    std::vector<uint32_t> sum, count, maskedSum;
    std::vector<double> squareSum, maskedSquareSum;
    std::vector<uint8_t> destination;
};

ThreadBuffers& buffers() {
    static ThreadBuffers b = [] {
        ThreadBuffers made(benchPage(8192));
        made.integrate(false, 0);
        made.integrate(true, 0);
        return made;
    }();
    return b;
}

template <class Run>
void timed(benchmark::State& state, Run run) {
    buffers();  // made before the first timed call
    for (auto _ : state) {
        const int32_t status = run();
        if (status != 0) {
            state.SkipWithError(("status " + std::to_string(status)).c_str());
            break;
        }
        benchmark::ClobberMemory();
    }
    reportPerPixel(state, buffers().page.pixels());
}

std::string threadsName(int32_t threads) { return threads == 0 ? "all" : std::to_string(threads); }

}  // namespace

void registerThreadBenchmarks() {
    for (const bool masked : {false, true}) {
        for (const int32_t threads : {1, 2, 4, 8, 0}) {
            const std::string variant = std::string(masked ? "integrate-masked" : "integrate") + "/threads:" +
                                        threadsName(threads);
            benchmark::RegisterBenchmark(benchName("threads", variant, nullptr, 8192, 0).c_str(),
                                         [=](benchmark::State& state) {
                                             timed(state, [&] { return buffers().integrate(masked, threads); });
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (const uint32_t mode : {xip_localThreshModeNiblack, xip_localThreshModeSauvola}) {
                for (const int32_t window : {15, 401}) {
                    localThreshParams p;
                    xip_localThreshParams_init(&p);
                    p.mode = mode;
                    p.windowSize = {window, window};
                    p.k = benchK;
                    p.minOffset = benchMinOffset;
                    const std::string v = std::string(masked ? "binarize-masked" : "binarize") + "/threads:" +
                                          threadsName(threads);
                    benchmark::RegisterBenchmark(benchName("threads", v, modeName(mode), 8192, window).c_str(),
                                                 [=](benchmark::State& state) {
                                                     timed(state, [&] { return buffers().binarize(masked, p, threads); });
                                                 })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
            }
        }
    }
}

}  // namespace lt_bench
