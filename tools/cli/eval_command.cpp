#include "eval_command.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "ink_files.hpp"
#include "option_values.hpp"

namespace lt_cli {

namespace fs = std::filesystem;

namespace {

struct EvalOptions {
    std::string result, truth;
    uint64_t maxPixels = uint64_t(1) << 28;
    bool help = false;
};

EvalOptions parseEvalOptions(const std::vector<std::string>& arguments) {
    EvalOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") options.help = true;
        else if (arg == "--max-pixels") {
            if (i + 1 >= arguments.size()) throw UsageError("--max-pixels: expected a value");
            options.maxPixels = uint64_t(parseInteger(arg, arguments[++i], 1, int64_t(1) << 40));
        } else if (arg == "--") {
            operands.insert(operands.end(), arguments.begin() + std::ptrdiff_t(i) + 1, arguments.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') throw UsageError("eval: unknown option " + arg + " (see eval --help)");
        else operands.push_back(arg);
    }
    if (options.help) return options;
    if (operands.size() != 2) {
        throw UsageError("eval: expected RESULT and TRUTH (two files or two folders), got " +
                         std::to_string(operands.size()) + " names");
    }
    options.result = operands[0];
    options.truth = operands[1];
    return options;
}

// A truth's name with a trailing "-gt", "_gt", "-groundtruth" or
// "_groundtruth" (any letter case) taken off, so that page.png pairs with
// page_GT.tif and page-GroundTruth.pbm.
std::string truthKey(const fs::path& path) {
    std::string stem = path.stem().string();
    std::string lower = stem;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* suffix : {"-groundtruth", "_groundtruth", "-gt", "_gt"}) {
        const std::string s = suffix;
        if (lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0) {
            return stem.substr(0, stem.size() - s.size());
        }
    }
    return stem;
}

std::vector<fs::path> filesOf(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    if (error) throw UsageError(folder + ": cannot list the folder: " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

struct Pair {
    std::string result, truth;  // truth empty: none found
};

std::vector<Pair> pairsOf(const EvalOptions& options) {
    std::error_code error;
    const bool resultFolder = fs::is_directory(options.result, error);
    const bool truthFolder = fs::is_directory(options.truth, error);
    if (resultFolder != truthFolder) {
        throw UsageError("eval: RESULT and TRUTH must both be files or both be folders");
    }
    if (!resultFolder) return {{options.result, options.truth}};
    std::map<std::string, std::string> truths;
    for (const fs::path& t : filesOf(options.truth)) {
        const std::string key = truthKey(t);
        if (truths.count(key)) {
            throw UsageError("eval: " + t.string() + " and " + truths[key] + " are both the truth of '" + key + "'");
        }
        truths[key] = t.string();
    }
    std::vector<Pair> pairs;
    for (const fs::path& r : filesOf(options.result)) {
        const auto t = truths.find(r.stem().string());
        pairs.push_back({r.string(), t == truths.end() ? std::string() : t->second});
    }
    if (pairs.empty()) throw UsageError("eval: " + options.result + " holds no files");
    return pairs;
}

}  // namespace

std::string evalHelpText() {
    return "usage: localthresh eval [--max-pixels N] RESULT TRUTH\n"
           "\n"
           "Measures binarized pages against their ground truth, as the DIBCO document\n"
           "binarization competitions do, and prints a table on standard output.\n"
           "RESULT and TRUTH are two image files, or two folders: each file of RESULT\n"
           "is paired with the file of TRUTH of the same name, extension aside and with\n"
           "a trailing -gt, _gt, -GroundTruth or _GroundTruth of the truth's name\n"
           "ignored (page.png with page_GT.tif); the means of every measure follow.\n"
           "Ink is every pixel darker than 128 (black in PBM) in both.\n"
           "\n"
           "  F-measure  2 R P / (R + P) in %, recall R and precision P of the ink\n"
           "  pseudo-F   the same with R measured on the skeleton of the truth's ink,\n"
           "             thinned by Guo and Hall's two-subiteration algorithm (1989)\n"
           "  PSNR dB    10 log10(1 / share of differing pixels)\n"
           "  DRD        distance-reciprocal distortion (Lu, Kot and Shi): each\n"
           "             differing pixel weighted by the differing truth pixels of\n"
           "             its 5 x 5 neighbourhood at 1 / distance, per 8 x 8 block of\n"
           "             the truth holding ink and paper\n"
           "  NRM        negative rate metric: the mean of the missed share of ink\n"
           "             and the wrongly inked share of paper\n"
           "Undefined values are printed as nan (for example a page without any ink).\n"
           "\n"
           "  --max-pixels N            refuse pages above N pixels (default 268435456)\n"
           "\n"
           "Exit status: 0 every pair measured, 1 some pair not, 2 bad command line.\n";
}

int runEval(const std::vector<std::string>& arguments) {
    EvalOptions options;
    std::vector<Pair> pairs;
    try {
        options = parseEvalOptions(arguments);
        if (options.help) {
            std::fputs(evalHelpText().c_str(), stdout);
            return 0;
        }
        pairs = pairsOf(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "localthresh: %s\n", e.what());
        return 2;
    }
    const bool several = pairs.size() > 1 || fs::is_directory(options.result);
    std::printf("%s  page\n", measuresHeading().c_str());
    std::size_t failed = 0, measured = 0;
    lt_eval::Measures sum;
    for (const Pair& pair : pairs) {
        if (pair.truth.empty()) {
            std::fprintf(stderr, "localthresh: %s: no ground truth of that name in %s\n", pair.result.c_str(),
                         options.truth.c_str());
            ++failed;
            continue;
        }
        try {
            const lt_eval::InkMap result = readInk(pair.result, options.maxPixels);
            lt_eval::InkMap truth;
            try {
                truth = readInk(pair.truth, options.maxPixels);
            } catch (const std::exception& e) {
                throw std::runtime_error(pair.truth + ": " + e.what());
            }
            if (result.width != truth.width || result.height != truth.height) {
                throw std::runtime_error("the result is " + std::to_string(result.width) + " x " +
                                         std::to_string(result.height) + " but its truth " + pair.truth + " is " +
                                         std::to_string(truth.width) + " x " + std::to_string(truth.height));
            }
            const lt_eval::Measures m = lt_eval::measure(result, truth);
            std::printf("%s  %s\n", measuresRow(m).c_str(), pair.result.c_str());
            sum.fMeasure += m.fMeasure;
            sum.pseudoFMeasure += m.pseudoFMeasure;
            sum.psnr += m.psnr;
            sum.drd += m.drd;
            sum.nrm += m.nrm;
            ++measured;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "localthresh: %s: %s\n", pair.result.c_str(), e.what());
            ++failed;
        }
    }
    if (several && measured > 0) {
        const double n = double(measured);
        const lt_eval::Measures mean{sum.fMeasure / n, sum.pseudoFMeasure / n, sum.psnr / n, sum.drd / n, sum.nrm / n};
        std::printf("%s  mean of %zu pages\n", measuresRow(mean).c_str(), measured);
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace lt_cli
