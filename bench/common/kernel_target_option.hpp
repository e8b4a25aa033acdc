// The kernel target a benchmark program runs on: "--target=NAME" among its
// arguments, NAME one of scalar, avx2, avx512 (each only where this build
// holds it and this CPU runs it) or best (the automatic choice, also the
// default). So that scalar and vector kernels can be timed side by side.
#pragma once

#include <string>

namespace lt_bench {

// Removes every "--target=NAME" from argv (updating *argc) before the
// program's own parser sees them, and forces the last one on the calling
// thread, which must be the one that runs the timed calls. Returns false
// with a message in *error for an unknown or unavailable NAME, forcing
// nothing.
bool applyTargetOption(int* argc, char** argv, std::string* error);

// One line for a program's header: the target the kernels use on the
// calling thread, whether it was forced, and every available target.
std::string kernelTargetStatement();

}  // namespace lt_bench
