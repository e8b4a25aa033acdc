// The built tool run as a program, as a user's shell would run it.
#pragma once

#include <string>
#include <vector>

#include "image_files.hpp"

namespace lt_tool_test {

struct ToolRun {
    int exitCode;        // -1 when it did not exit normally
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Runs the tool with the arguments (each quoted for the shell) and collects
// its exit code, standard output and standard error through files in folder.
ToolRun runTool(const ScratchFolder& folder, const std::vector<std::string>& arguments);

}  // namespace lt_tool_test
