// The window-level binarization entries with the kernel on several threads:
// the exports' tests in their orders, then the rows cut into strips
// (localThresh_runKernelThreaded). The exports are these with one thread.
#pragma once

#include <cstdint>

#include "localthresh.h"
#include "ximg.h"

// xip_localThresh_binarizeWindow on up to `threads` threads (>= 1).
int32_t localThresh_binarizeWindowThreaded(const ximg_windowConst* source,
                                            const ximg_windowConst* sum,
                                            const ximg_windowConst* sqsum,
                                            const localThreshParams* params,
                                            ximg_window* destination, int32_t threads);

// xip_localThresh_binarizeWindowMasked on up to `threads` threads (>= 1).
int32_t localThresh_binarizeWindowMaskedThreaded(const ximg_windowConst* source,
                                                  const ximg_windowConst* mask,
                                                  const ximg_windowConst* sum,
                                                  const ximg_windowConst* sqsum,
                                                  const ximg_windowConst* count,
                                                  const localThreshParams* params,
                                                  ximg_window* destination, int32_t threads);
