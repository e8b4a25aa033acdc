#include "threaded_methods.hpp"

#include <cstdio>
#include <cstdlib>

#include "localthresh.h"
#include "ximg.hpp"

namespace lt_bench {

namespace {

std::string threadsName(int32_t threads) { return threads == 0 ? "all" : std::to_string(threads); }

const char* formulaName(uint32_t method) { return method == localthresh_methodNiblack ? "niblack" : "sauvola"; }

TimedMethod optionsMethod(const std::string& key, const BenchPage& page, const localthresh_options& options,
                          std::vector<uint8_t>* destination) {
    return {key, [&page, options, destination, key] {
                const ximg_windowConst source = ximg::wrapConst(page.source.data(), page.rect(), page.width);
                ximg_window out = ximg::wrap(destination->data(), page.rect(), page.width);
                if (const int32_t status = localthresh_binarizeWindow(&source, nullptr, &options, &out);
                    status != 0) {
                    std::fprintf(stderr, "%s failed with status 0x%08X\n", key.c_str(), unsigned(status));
                    std::exit(2);
                }
            }};
}

}  // namespace

std::vector<int32_t> benchThreadCounts() { return {1, 2, 4, 8, 0}; }

std::vector<TimedMethod> threadedMethods(const BenchPage& page, int32_t window, double k,
                                         std::vector<uint8_t>* destination) {
    destination->resize(page.source.size());
    std::vector<TimedMethod> methods;
    localthresh_options options;
    localthresh_options_init(&options, localthresh_methodNiblack);
    options.windowSize = {window, window};
    options.k = k;
    options.minOffset = 10;
    methods.push_back(optionsMethod("direct-minOffset10:niblack", page, options, destination));
    for (const uint32_t method : {localthresh_methodNiblack, localthresh_methodSauvola}) {
        localthresh_options_init(&options, method);
        options.windowSize = {window, window};
        options.k = k;
        options.minOffset = 0;
        for (const int32_t threads : benchThreadCounts()) {
            options.threads = threads;
            methods.push_back(optionsMethod("direct-threads" + threadsName(threads) + ":" + formulaName(method),
                                            page, options, destination));
        }
    }
    return methods;
}

std::vector<MethodRow> threadedRows() {
    std::vector<MethodRow> rows{{"direct-minOffset10:niblack", "localthresh direct:niblack, minOffset 10 (the default)"}};
    for (const uint32_t method : {localthresh_methodNiblack, localthresh_methodSauvola}) {
        for (const int32_t threads : benchThreadCounts()) {
            const std::string t = threadsName(threads);
            rows.push_back({"direct-threads" + t + ":" + formulaName(method),
                            std::string("localthresh direct:") + formulaName(method) + ", " + t +
                                (threads == 1 ? " thread" : " threads")});
        }
    }
    return rows;
}

}  // namespace lt_bench
