#include "search_command.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "binarize_page.hpp"
#include "cpu_count.hpp"
#include "decode.hpp"
#include "ink_files.hpp"
#include "option_values.hpp"
#include "options.hpp"
#include "status_words.hpp"

namespace lt_cli {

namespace {

// The lists of one method; an empty list takes the method's default one.
struct MethodGrid {
    uint32_t mode = defaultMode;
    std::vector<localThreshSize> windows;
    std::vector<double> ks;
    std::vector<int32_t> minOffsets;
};

struct SearchOptions {
    std::string input, truth;
    std::vector<MethodGrid> grids;
    bool invert = false;
    unsigned jobs = 0;  // 0: one per available CPU
    uint64_t maxPixels = uint64_t(1) << 28;
    bool quiet = false;
    bool help = false;
};

const std::vector<localThreshSize> defaultWindows = {{15, 15}, {21, 21}, {27, 27}, {37, 37}, {51, 51}, {75, 75}};
const std::vector<double> defaultSauvolaKs = {0.05, 0.08, 0.1, 0.12, 0.15, 0.2, 0.3, 0.5};
const std::vector<double> defaultNiblackKs = {-0.1, -0.2, -0.3, -0.5, -0.8};

const char* methodName(uint32_t mode) { return mode == xip_localThreshModeSauvola ? "sauvola" : "niblack"; }

SearchOptions parseSearchOptions(const std::vector<std::string>& arguments) {
    SearchOptions options;
    MethodGrid common;  // lists given before any --method: for every method
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size()) throw UsageError(arg + ": expected a value");
            return arguments[++i];
        };
        MethodGrid& grid = options.grids.empty() ? common : options.grids.back();
        if (arg == "--help" || arg == "-h") options.help = true;
        else if (arg == "--method") {
            const std::string m = value();
            MethodGrid next = common;
            if (m == "niblack") next.mode = xip_localThreshModeNiblack;
            else if (m == "sauvola") next.mode = xip_localThreshModeSauvola;
            else throw UsageError("--method: expected niblack or sauvola, got '" + m + "'");
            options.grids.push_back(next);
        } else if (arg == "--window") {
            grid.windows.clear();
            for (const std::string& w : splitList(arg, value())) grid.windows.push_back(parseWindow(arg, w));
        } else if (arg == "-k") {
            grid.ks.clear();
            for (const std::string& k : splitList(arg, value())) grid.ks.push_back(parseReal(arg, k));
        } else if (arg == "--min-offset") {
            grid.minOffsets.clear();
            for (const std::string& m : splitList(arg, value()))
                grid.minOffsets.push_back(int32_t(parseInteger(arg, m, 0, INT32_MAX)));
        } else if (arg == "--invert") options.invert = true;
        else if (arg == "-j" || arg == "--jobs") options.jobs = unsigned(parseInteger(arg, value(), 1, 1024));
        else if (arg == "--max-pixels") options.maxPixels = uint64_t(parseInteger(arg, value(), 1, int64_t(1) << 40));
        else if (arg == "-q" || arg == "--quiet") options.quiet = true;
        else if (arg.size() > 1 && arg[0] == '-') throw UsageError("search: unknown option " + arg + " (see search --help)");
        else operands.push_back(arg);
    }
    if (options.help) return options;
    if (operands.size() != 2) {
        throw UsageError("search: expected INPUT and TRUTH, got " + std::to_string(operands.size()) + " names");
    }
    options.input = operands[0];
    options.truth = operands[1];
    if (options.grids.empty()) {
        for (uint32_t mode : {uint32_t(xip_localThreshModeSauvola), uint32_t(xip_localThreshModeNiblack)}) {
            options.grids.push_back(common);
            options.grids.back().mode = mode;
        }
    }
    for (MethodGrid& grid : options.grids) {
        if (grid.windows.empty()) grid.windows = defaultWindows;
        if (grid.ks.empty()) grid.ks = grid.mode == xip_localThreshModeSauvola ? defaultSauvolaKs : defaultNiblackKs;
        if (grid.minOffsets.empty()) grid.minOffsets = {10};
        if (grid.mode == xip_localThreshModeSauvola) grid.minOffsets = {10};  // not read by Sauvola
    }
    return options;
}

// Every combination as a validated parameter record, in the order given.
std::vector<localThreshParams> settingsOf(const SearchOptions& options) {
    std::vector<localThreshParams> settings;
    for (const MethodGrid& grid : options.grids) {
        for (const localThreshSize& window : grid.windows) {
            for (double k : grid.ks) {
                for (int32_t minOffset : grid.minOffsets) {
                    localThreshParams p;
                    const int32_t status = xip_localThreshParams_initValue(&p, grid.mode, window, k, minOffset, 0, 255, 0);
                    if (status != 0) {
                        const localThreshParams asTyped{grid.mode, window, k, minOffset, 255, 0, 0};
                        throw UsageError(optionOfStatus(status) + ": " + describeStatus(status, asTyped));
                    }
                    settings.push_back(p);
                }
            }
        }
    }
    return settings;
}

std::string describeSetting(const localThreshParams& p) {
    std::ostringstream text;
    text << "--method " << methodName(p.mode) << " --window " << p.windowSize.width;
    if (p.windowSize.height != p.windowSize.width) text << "x" << p.windowSize.height;
    text << " -k " << p.k;
    if (p.mode == xip_localThreshModeNiblack) text << " --min-offset " << p.minOffset;
    return text.str();
}

struct Outcome {
    localThreshParams params;
    lt_eval::Measures measures;
};

}  // namespace

std::string searchHelpText() {
    return "usage: localthresh search INPUT TRUTH [LISTS] [--method M [LISTS]]... [options]\n"
           "\n"
           "Binarizes INPUT with every combination of the listed settings, measures each\n"
           "against the ground truth TRUTH (see localthresh eval --help for the measures)\n"
           "and prints a table sorted by F-measure, best first, on standard output.\n"
           "Each --method starts the lists of that method; lists given before any\n"
           "--method apply to every method. Without --method both are searched.\n"
           "\n"
           "  --method niblack|sauvola  a method to search\n"
           "  --window LIST             windows, N or WxH, comma-separated\n"
           "                            (default 15,21,27,37,51,75)\n"
           "  -k LIST                   factors (default 0.05,0.08,0.1,0.12,0.15,0.2,0.3,0.5\n"
           "                            for sauvola, -0.1,-0.2,-0.3,-0.5,-0.8 for niblack)\n"
           "  --min-offset LIST         niblack's minimum offsets (default 10)\n"
           "  --invert                  binarize the inverted input (light text on dark)\n"
           "  -j N                      parallel workers (default: the CPUs this process\n"
           "                            may run on)\n"
           "  --max-pixels N            refuse pages above N pixels (default 268435456)\n"
           "  -q, --quiet               no summary line on standard error\n"
           "\n"
           "The input is reduced to grey as the tool always does (see localthresh --help).\n"
           "Example: localthresh search scan.png scan-gt.pbm --method sauvola --window\n"
           "         21,27,31 -k 0.1,0.15 --method niblack --window 31 -k -0.2,-0.3\n";
}

int runSearch(const std::vector<std::string>& arguments) {
    SearchOptions options;
    std::vector<localThreshParams> settings;
    try {
        options = parseSearchOptions(arguments);
        if (options.help) {
            std::fputs(searchHelpText().c_str(), stdout);
            return 0;
        }
        settings = settingsOf(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "localthresh: %s\n", e.what());
        return 2;
    }

    lt_io::GreyImage page;
    lt_eval::InkMap truth;
    try {
        lt_io::DecodeLimits limits;
        limits.maxPixels = options.maxPixels;
        std::vector<lt_io::GreyImage> pages = lt_io::readImageFile(options.input, limits);
        if (pages.size() != 1) throw lt_io::ImageError("holds " + std::to_string(pages.size()) + " pages; search takes one");
        page = std::move(pages[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "localthresh: %s: %s\n", options.input.c_str(), e.what());
        return 1;
    }
    try {
        truth = readInk(options.truth, options.maxPixels);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "localthresh: %s: %s\n", options.truth.c_str(), e.what());
        return 1;
    }
    if (truth.width != page.width || truth.height != page.height) {
        std::fprintf(stderr, "localthresh: %s is %d x %d but its truth %s is %d x %d\n", options.input.c_str(),
                     page.width, page.height, options.truth.c_str(), truth.width, truth.height);
        return 1;
    }
    const lt_eval::InkMap skeleton = lt_eval::guoHallSkeleton(truth);

    std::vector<Outcome> outcomes(settings.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::string failure;
    auto work = [&]() {
        for (std::size_t i; !failed && (i = next.fetch_add(1)) < settings.size();) {
            try {
                const lt_io::GreyImage result = binarizePage(page, nullptr, settings[i], Road::direct, options.invert);
                outcomes[i] = {settings[i], lt_eval::measure(inkOf(result), truth, skeleton)};
            } catch (const std::exception& e) {
                if (!failed.exchange(true)) failure = describeSetting(settings[i]) + ": " + e.what();
            }
        }
    };
    const std::size_t workers = std::min<std::size_t>(options.jobs ? options.jobs : availableCpus(), settings.size());
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    if (failed) {
        std::fprintf(stderr, "localthresh: %s: %s\n", options.input.c_str(), failure.c_str());
        return 1;
    }

    // Best first; an undefined F-measure last; equal ones in the order given.
    std::stable_sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) {
        const double fa = std::isnan(a.measures.fMeasure) ? -1 : a.measures.fMeasure;
        const double fb = std::isnan(b.measures.fMeasure) ? -1 : b.measures.fMeasure;
        return fa > fb;
    });
    std::printf("rank  method   window         k  min-offset  %s\n", measuresHeading().c_str());
    for (std::size_t r = 0; r < outcomes.size(); ++r) {
        const localThreshParams& p = outcomes[r].params;
        const std::string window = std::to_string(p.windowSize.width) + "x" + std::to_string(p.windowSize.height);
        const std::string minOffset = p.mode == xip_localThreshModeNiblack ? std::to_string(p.minOffset) : "-";
        std::printf("%4zu  %-7s  %-9s %6g  %10s  %s\n", r + 1, methodName(p.mode), window.c_str(), p.k,
                    minOffset.c_str(), measuresRow(outcomes[r].measures).c_str());
    }
    if (!options.quiet) {
        std::fprintf(stderr, "localthresh: best of %zu settings: %s (F-measure %.4f)\n", outcomes.size(),
                     describeSetting(outcomes[0].params).c_str(), outcomes[0].measures.fMeasure);
    }
    return 0;
}

}  // namespace lt_cli
