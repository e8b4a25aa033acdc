// localthresh: binarizes image files, one or thousands, through the library.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "batch.hpp"
#include "decode.hpp"
#include "eval_command.hpp"
#include "localthresh.h"
#include "options.hpp"
#include "plan.hpp"
#include "search_command.hpp"

namespace {

// The mask file as 0 and 255 bytes: other values are refused, or with
// --mask-threshold taken as 255 from 128 up.
lt_io::GreyImage loadMask(const lt_cli::Options& options) {
    lt_io::DecodeLimits limits;
    limits.maxPixels = options.maxPixels;
    std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(options.maskPath, limits);
    lt_io::GreyImage mask = std::move(pages.front());
    for (uint8_t& v : mask.pixels) {
        if (options.maskThreshold) {
            v = v >= 128 ? 255 : 0;
        } else if (v != 0 && v != 255) {
            throw lt_io::ImageError("the mask holds values other than 0 and 255 (" + std::to_string(v) +
                                    "); use --mask-threshold to threshold it at 128");
        }
    }
    return mask;
}

int run(const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0] == "eval") {
        return lt_cli::runEval({arguments.begin() + 1, arguments.end()});
    }
    if (!arguments.empty() && arguments[0] == "search") {
        return lt_cli::runSearch({arguments.begin() + 1, arguments.end()});
    }
    lt_cli::Options options;
    lt_cli::Plan plan;
    try {
        options = lt_cli::parseOptions(arguments);
        if (options.help) {
            std::fputs(lt_cli::helpText().c_str(), stdout);
            return 0;
        }
        if (options.version) {
            // The library's own version, which may be newer than the header
            // this tool was built with.
            const int32_t v = localthresh_version();
            std::printf("localthresh %d.%d.%d\n", int(v / 10000), int(v / 100 % 100), int(v % 100));
            return 0;
        }
        plan = lt_cli::planJobs(options);
        if (!options.comparePath.empty() && (plan.jobs.size() + plan.refused.size() != 1 || plan.isProtected(options.comparePath))) {
            throw lt_cli::UsageError("--compare needs exactly one input and must not name an input");
        }
    } catch (const lt_cli::UsageError& e) {
        std::fprintf(stderr, "localthresh: %s\n", e.what());
        return 2;
    }

    lt_io::GreyImage mask;
    if (!options.maskPath.empty()) {
        try {
            mask = loadMask(options);
        } catch (const lt_io::ImageError& e) {
            std::fprintf(stderr, "localthresh: mask %s: %s\n", options.maskPath.c_str(), e.what());
            return 2;
        }
    }

    const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO);
    lt_cli::Progress progress(plan.jobs.size(), showProgress);
    const lt_cli::BatchResult result =
        lt_cli::runBatch(plan, options, options.maskPath.empty() ? nullptr : &mask, progress);
    if (!options.quiet) {
        std::fprintf(stderr, "localthresh: %zu of %zu inputs done (%zu pages in %.2f s), %zu failed\n",
                     result.succeeded, result.succeeded + result.failed, result.pages, progress.seconds(),
                     result.failed);
    }
    return result.failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "localthresh: %s\n", e.what());
        return 2;
    }
}
