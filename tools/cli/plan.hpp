// Which file goes where: inputs expanded (folders to their image files) and
// each given its output path, with the outputs that would overwrite an
// input or another output refused before any work starts.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "options.hpp"

namespace lt_cli {

struct Job {
    std::string input;
    std::string output;  // for a multi-page input in a one-page format, the base of the page names
};

struct Plan {
    std::vector<Job> jobs;
    std::vector<Job> refused;              // input with the reason in output
    std::set<std::string> protectedPaths;  // canonical paths of every input and the mask
    bool isProtected(const std::string& path) const;
};

// Throws UsageError when the command line cannot work out at all (a folder
// input without -o, an output name of unknown type, a missing input).
Plan planJobs(const Options& options);

// NAME-pN.EXT: where page pageNumber (from 1) of a multi-page input goes
// when the output format holds one page per file.
std::string pageOutputPath(const std::string& output, int pageNumber);

}  // namespace lt_cli
