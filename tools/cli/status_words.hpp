// Library and imaging-layer statuses in words for the user.
#pragma once

#include <cstdint>
#include <string>

#include "localthresh.h"

namespace lt_cli {

// The reason behind a negative status, phrased for someone who typed the
// options in params ("the window width must be odd, not 4"). Unknown
// statuses are given as their hexadecimal value.
std::string describeStatus(int32_t status, const localThreshParams& params);

// The option of the command line that decides the record field a
// validation status is about ("--window", "--min-offset", "--method"), or
// an empty string for statuses that are not about the record.
std::string optionOfStatus(int32_t status);

}  // namespace lt_cli
