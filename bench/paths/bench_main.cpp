// localthresh-bench: every export's path on the generated page, at every
// window and page size of the matrix, in ns per pixel and pixels per second.
// Select with --benchmark_filter, e.g. 'window/direct/.*/size:4096/'.
#include <benchmark/benchmark.h>

#include "bench_page.hpp"
#include "bench_settings.hpp"
#include "direct_scratch_use.hpp"
#include "per_pixel.hpp"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext("page", "lt_sample::makeSamplePage, square, seed " +
                                            std::to_string(lt_bench::benchPageSeed));
    benchmark::AddCustomContext("parameters", "k " + std::to_string(lt_bench::benchK) +
                                                  ", minOffset " +
                                                  std::to_string(lt_bench::benchMinOffset));
    for (const int32_t side : {4096, 8192}) {
        benchmark::AddCustomContext("scratch " + std::to_string(side),
                                    lt_bench::directScratchStatement(side));
    }
    lt_bench::registerWindowBenchmarks();
    lt_bench::registerImageBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
