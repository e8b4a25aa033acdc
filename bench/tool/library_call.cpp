// localthresh-bench-call: the library's share of the tool's work on one page,
// to set beside the tool's own time per page (scripts/bench-tool.sh).
//
//   localthresh-bench-call FILE [--method niblack|sauvola] [--window N]
//                          [-k K] [--min-offset N] [--threads N] [--rounds N]
//
// Decodes the first page of FILE (untimed), then times the library's direct
// entry on it with the tool's defaults (Sauvola, window 37, k 0.12) on views
// of buffers made once, round after round, and prints the median and the
// best round in ns per pixel.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode.hpp"
#include "localthresh.h"
#include "ximg.hpp"

int main(int argc, char** argv) {
    std::string path;
    std::string method = "sauvola";
    int window = 37, threads = 1, rounds = 15, minOffset = 10;
    double k = -1e300;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--method" && value) method = argv[++i];
        else if (arg == "--window" && value) window = std::atoi(argv[++i]);
        else if (arg == "-k" && value) k = std::atof(argv[++i]);
        else if (arg == "--min-offset" && value) minOffset = std::atoi(argv[++i]);
        else if (arg == "--threads" && value) threads = std::atoi(argv[++i]);
        else if (arg == "--rounds" && value) rounds = std::max(1, std::atoi(argv[++i]));
        else if (path.empty() && arg[0] != '-') path = arg;
        else {
            std::fprintf(stderr, "usage: localthresh-bench-call FILE [--method niblack|sauvola] [--window N] "
                                 "[-k K] [--min-offset N] [--threads N] [--rounds N]\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "localthresh-bench-call: no FILE\n");
        return 2;
    }
    const std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(path, {});
    const lt_io::GreyImage& page = pages.at(0);

    localthresh_options options{};
    const bool sauvola = method == "sauvola";
    localthresh_options_init(&options, sauvola ? localthresh_methodSauvola : localthresh_methodNiblack);
    options.windowSize = {window, window};
    options.k = k > -1e299 ? k : (sauvola ? 0.12 : -0.2);
    options.minOffset = minOffset;
    options.threads = threads;

    std::vector<uint8_t> output(page.pixels.size());
    const ximg_rect rect{0, 0, page.width, page.height};
    const ximg_windowConst source = ximg::wrapConst(page.pixels.data(), rect, page.width);
    ximg_window destination = ximg::wrap(output.data(), rect, page.width);
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = localthresh_binarizeWindow(&source, nullptr, &options, &destination);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            std::fprintf(stderr, "localthresh-bench-call: status %d\n", int(status));
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double pixels = double(page.pixels.size());
    std::printf("%s %dx%d window %d threads %d target %s: median %.3f ns/px, best %.3f ns/px\n", method.c_str(),
                page.width, page.height, window, threads, localthresh_targetName(localthresh_lastTarget()),
                seconds[seconds.size() / 2] * 1e9 / pixels, seconds[0] * 1e9 / pixels);
    return 0;
}
