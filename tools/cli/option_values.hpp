// Option values in words: numbers, windows and comma-separated lists, each
// refused with a message that names the option, what it accepts and what it
// got ("--window: expected N or WxH with odd N, W, H, got '31x'").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "localthresh.h"

namespace lt_cli {

// A command line that cannot be run; the message says why in words.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number from lo to hi. Throws UsageError.
int64_t parseInteger(const std::string& option, const std::string& text, int64_t lo, int64_t hi);

// A finite real number. Throws UsageError.
double parseReal(const std::string& option, const std::string& text);

// "N" for an N x N window or "WxH", whole numbers. Only the form is tested
// here: which sizes are valid is the library's parameter validation to say.
// Throws UsageError.
localThreshSize parseWindow(const std::string& option, const std::string& text);

// A number of bytes: a whole number with an optional K, M or G (powers of
// 1024), from 1M to 2^50. Throws UsageError.
uint64_t parseBytes(const std::string& option, const std::string& text);

// "a,b,c" into its items; an empty item ("a,,b", a trailing comma) is a
// UsageError.
std::vector<std::string> splitList(const std::string& option, const std::string& text);

}  // namespace lt_cli
