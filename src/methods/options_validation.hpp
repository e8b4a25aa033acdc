// The options record of the method entry: defaults per method and the
// tests every use of a record runs, in their binding order.
#pragma once

#include <cstdint>

#include "localthresh.h"

namespace localThresh_methods {

// The size of the record's first version: today's record. A later version
// that grows the record keeps accepting this size, reading the fields it
// covers and taking the defaults for the rest.
inline constexpr uint32_t firstOptionsSize = sizeof(localthresh_options);

// The tests of localthresh_options_validate in their order; returns the
// status of the first that fails, or 0.
int32_t validateOptions(const localthresh_options& options);

// Whether the method is decided by the direct kernels of xip_localThresh_binarizeWindow8
// (Niblack, and Sauvola with the range 128), whose bytes it must give.
bool decidedByDirectKernels(const localthresh_options& options);

// The parameter record of xip_localThresh_binarizeWindow8 for such options.
localThreshParams directParams(const localthresh_options& options);

}  // namespace localThresh_methods
