// Writing a file so that its target is either the old file (or nothing) or
// the complete new one, never a part of it.
#pragma once

#include <functional>
#include <string>

namespace lt_io {

// Calls produce with the path of a fresh temporary file in the target's own
// folder (so that the final rename stays on one file system and is atomic),
// then renames that file over the target. If produce throws or the rename
// fails, the temporary file is removed and the error is passed on (as
// ImageError for the rename); the target is untouched.
void writeAtomically(const std::string& target, const std::function<void(const std::string& temporary)>& produce);

}  // namespace lt_io
