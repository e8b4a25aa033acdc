// Validation of the parameter record, shared by the record functions and
// every binarization entry.
#pragma once

#include <cstdint>

#include "localthresh.h"

// The record tests in their binding order (mode, sizes, area, parities,
// minOffset); returns the status of the first that fails, or 0.
int32_t localThresh_validateFields(uint32_t mode, localThreshSize windowSize, int32_t minOffset);
