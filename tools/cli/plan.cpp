#include "plan.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "decode.hpp"

namespace lt_cli {

namespace fs = std::filesystem;

namespace {

bool looksLikeImage(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::set<std::string> known = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".jp2",
                                                ".j2k", ".j2c", ".pbm",  ".pgm", ".ppm", ".pnm"};
    return known.count(ext) != 0;
}

std::string canonical(const std::string& path) {
    std::error_code ignored;
    const fs::path c = fs::weakly_canonical(fs::absolute(path), ignored);
    return c.empty() ? path : c.string();
}

const char* methodName(const localThreshParams& params) {
    return params.mode == xip_localThreshModeSauvola ? "sauvola" : "niblack";
}

}  // namespace

bool Plan::isProtected(const std::string& path) const { return protectedPaths.count(canonical(path)) != 0; }

std::string pageOutputPath(const std::string& output, int pageNumber) {
    const fs::path p(output);
    return (p.parent_path() / (p.stem().string() + "-p" + std::to_string(pageNumber) + p.extension().string()))
        .string();
}

Plan planJobs(const Options& options) {
    Plan plan;
    std::vector<std::string> files;
    bool anyFolder = false;
    for (const std::string& input : options.inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            anyFolder = true;
            std::vector<std::string> found;
            for (const fs::directory_entry& entry : fs::directory_iterator(input, error)) {
                if (entry.is_regular_file(error) && looksLikeImage(entry.path()) &&
                    entry.path().filename().string()[0] != '.') {
                    found.push_back(entry.path().string());
                }
            }
            if (error) throw UsageError(input + ": cannot list the folder: " + error.message());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(input);  // a missing file is reported when it is read
        }
        plan.protectedPaths.insert(canonical(input));
    }
    for (const std::string& file : files) plan.protectedPaths.insert(canonical(file));
    if (!options.maskPath.empty()) plan.protectedPaths.insert(canonical(options.maskPath));

    std::error_code error;
    const bool outputIsFolder = !options.output.empty() &&
                                (files.size() != 1 || anyFolder || fs::is_directory(options.output, error) ||
                                 options.output.back() == '/');
    if (options.output.empty() && anyFolder) {
        throw UsageError("a folder input needs an output folder: give one with -o");
    }
    if (!options.output.empty() && !outputIsFolder && !lt_io::outputFormatOf(options.output)) {
        throw UsageError(options.output + ": unknown output type; use .png, .tif, .tiff, .pgm or .pbm");
    }
    if (outputIsFolder) {
        fs::create_directories(options.output, error);
        if (error) throw UsageError(options.output + ": cannot create the output folder: " + error.message());
    }

    std::map<std::string, std::string> claimed;  // canonical output -> the input that takes it
    for (const std::string& file : files) {
        const fs::path in(file);
        const std::string ext = lt_io::extensionOf(options.format);
        Job job{file, {}, 1, {}};
        if (options.output.empty()) {
            job.output = (in.parent_path() / (in.stem().string() + "-" + methodName(options.params) + ext)).string();
        } else if (outputIsFolder) {
            job.output = (fs::path(options.output) / (in.stem().string() + ext)).string();
        } else {
            job.output = options.output;
        }
        try {
            job.pages = lt_io::countPages(file);
        } catch (const lt_io::ImageError&) {
            job.pages = 1;  // the file's fault is reported when it is read
        }
        if (job.pages > 1 && !lt_io::holdsPages(*lt_io::outputFormatOf(job.output))) {
            for (int p = 1; p <= job.pages; ++p) job.outputs.push_back(pageOutputPath(job.output, p));
        } else {
            job.outputs.push_back(job.output);
        }
        std::string overInput;
        for (const std::string& output : job.outputs) {
            const std::string key = canonical(output);
            if (plan.protectedPaths.count(key)) {
                overInput = output;
            } else if (claimed.count(key)) {
                throw UsageError(file + ": its output " + output + " is also an output of " + claimed[key]);
            }
        }
        if (!overInput.empty()) {
            plan.refused.push_back({file, "refusing to write over an input: " + overInput, job.pages, {}});
            continue;
        }
        for (const std::string& output : job.outputs) claimed[canonical(output)] = file;
        plan.jobs.push_back(std::move(job));
    }
    if (!options.comparePath.empty()) {
        const std::string key = canonical(options.comparePath);
        if (plan.protectedPaths.count(key)) {
            throw UsageError("--compare must not name an input: " + options.comparePath);
        }
        if (claimed.count(key)) {
            throw UsageError("--compare names an output of " + claimed[key] + ": " + options.comparePath);
        }
    }
    return plan;
}

}  // namespace lt_cli
