/*
 * xfault.h - the fault switch: makes a chosen call of the imaging or system
 * layer fail with a chosen status, so that every failure path of a caller can
 * be driven by a test.
 *
 * The switch is per thread: arming it on one thread never affects calls made
 * on another. While it is not armed a layer call pays one thread-local load
 * and a predictable branch.
 *
 *     xfault_arm(xfault_opAny, 3, ximg_errNoMemory); // the 3rd call fails
 *     int32_t status = someEntry(...);
 *     int32_t fired = xfault_fired();                // did it reach that call?
 *     xfault_disarm();
 *
 * A call that is made to fail does nothing else: it returns the status and
 * leaves its out arguments untouched.
 */
#ifndef XFAULT_H
#define XFAULT_H

#include <stdint.h>

#include "ximg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum xfault_op {
    xfault_opAny = 0, /* every operation below counts */
    xfault_opImageGetIsBound,   /* ximg_imageConst_getIsBound, ximg_image_getIsBound */
    xfault_opWindowInit,        /* ximg_windowConst_init, ximg_window_init */
    xfault_opWindowGetIsNull,   /* ximg_windowConst_getIsNull, ximg_window_getIsNull */
    xfault_opWindowGetWindow,   /* ximg_windowConst_getWindow */
    xfault_opWindowGcr,         /* ximg_windowConst_gcr */
    xfault_opWindowRect,        /* ximg_windowConst_windowRect, ximg_window_windowRect */
    xfault_opImageAssignNewRect, /* the three assignNewRect calls */
    xfault_opImageCopyXforms,   /* ximg_image_copyXforms */
    xfault_opMemoryAlloc,       /* xsys_memory_allocClear_internal */
    xfault_opMemoryFree,        /* xsys_memory_free_internal */
    xfault_opImagePixelType,    /* ximg_imageConst_requirePixelType */
    xfault_opCount
} xfault_op;

/*
 * From now on, counting from 1, the nth call of op (any operation for
 * xfault_opAny) on this thread returns status instead of doing its work.
 * The switch fires once and then stays quiet until armed again. status
 * should be negative. Re-arming replaces the previous setting and restarts
 * the count.
 */
XIMG_API void xfault_arm(xfault_op op, uint32_t nth, int32_t status);

/* Turns the switch off on this thread and restarts the call counts. */
XIMG_API void xfault_disarm(void);

/* Flag: since the last xfault_arm on this thread, the chosen call was made to fail. */
XIMG_API int32_t xfault_fired(void);

/*
 * Number of calls of op (every operation for xfault_opAny) made on this
 * thread since the last xfault_arm or xfault_disarm, armed or not.
 */
XIMG_API uint32_t xfault_calls(xfault_op op);

#ifdef __cplusplus
}
#endif

#endif /* XFAULT_H */
