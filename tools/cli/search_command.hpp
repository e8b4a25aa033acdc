// localthresh search: the settings that do best on a user's own page.
#pragma once

#include <string>
#include <vector>

namespace lt_cli {

// "localthresh search INPUT TRUTH [--method M [--window LIST] [-k LIST]
// [--min-offset LIST]]..." (the arguments after "search"): every
// combination binarized in parallel and measured against the truth, printed
// on standard output as a table sorted by F-measure, best first. Returns the
// exit status: 0, 1 when the files cannot be read, 2 for a bad command line.
int runSearch(const std::vector<std::string>& arguments);

std::string searchHelpText();

}  // namespace lt_cli
