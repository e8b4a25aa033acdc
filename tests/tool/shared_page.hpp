// The shared hand-truthed page that lies beside the source tree
// (../shared/pages): a colour manuscript scan and its ground truth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measures.hpp"

namespace lt_tool_test {

// The scan reduced to grey by (11 R + 16 G + 5 B) / 32 (integer division),
// the conversion its published figures use, and its ground truth (PBM,
// 1 = black = ink).
struct TruthedPage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> grey;
    lt_eval::InkMap truth;
};

// Reads both files; a test failure (and an empty page) when they are not
// there or not as expected.
TruthedPage sharedPage();

// Where the files are.
std::string sharedScanPath();
std::string sharedTruthPath();

}  // namespace lt_tool_test
