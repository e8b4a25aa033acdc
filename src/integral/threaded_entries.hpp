// The window-level integration entries with the kernel on several threads:
// the exports' tests in their orders, then localThresh_integrateKernelThreaded.
// The exports are these with one thread.
#pragma once

#include <cstdint>

#include "ximg.h"

// xip_localThresh_integrateWindows on up to `threads` threads (>= 1).
int32_t localThresh_integrateWindowsThreaded(const ximg_windowConst* source,
                                              const ximg_windowConst* sum,
                                              const ximg_windowConst* sqsum, int32_t threads);

// xip_localThresh_integrateWindowsMasked on up to `threads` threads (>= 1).
int32_t localThresh_integrateWindowsMaskedThreaded(const ximg_windowConst* source,
                                                    const ximg_windowConst* mask,
                                                    const ximg_windowConst* sum,
                                                    const ximg_windowConst* sqsum,
                                                    const ximg_windowConst* count, int32_t threads);
