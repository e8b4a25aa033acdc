// localthresh eval: binarized pages measured against their ground truth.
#pragma once

#include <string>
#include <vector>

namespace lt_cli {

// "localthresh eval RESULT TRUTH" (the arguments after "eval"): the
// measures of one page, or of every pair of two folders with their means,
// as a table on standard output. Returns the exit status: 0, 1 when a pair
// could not be measured (the others still are), 2 for a bad command line.
// Messages go to standard error.
int runEval(const std::vector<std::string>& arguments);

std::string evalHelpText();

}  // namespace lt_cli
