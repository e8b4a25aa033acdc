/*
 * ximg.h - a small imaging library: images on one shared pixel plane and
 * window views onto them.
 *
 * Model
 *   All images live on one infinite pixel plane addressed by signed 32-bit
 *   coordinates. An image covers one rectangle of that plane (it may start at
 *   any position, negative ones included) and, once bound, owns contiguous
 *   pixel memory for exactly that rectangle. A window view is a plain value
 *   that describes a rectangle of pixels in memory somebody else owns: an
 *   image's, or the caller's own buffer. Views never own memory; copying a
 *   view copies the description, never the pixels.
 *
 *   Element (x, y) of a view is the element y * stride + x counted from the
 *   view's first pixel, where stride is the view's signed row step in pixels
 *   (byte step = stride * pixelSize). Any stride is honoured: padded rows,
 *   negative strides (bottom-up storage), even a stride of 0 for a view whose
 *   rows alias.
 *
 * Statuses
 *   Every call returns an int32_t status. 0 is success; a negative value is a
 *   failure (the ximg_err* codes below, all in 0x8000_2xxx, distinct from the
 *   binarization library's own 0x8000_106x codes). Two calls report an
 *   "empty" result with a positive status, which still counts as success:
 *   ximg_windowConst_getIsNull / ximg_window_getIsNull return
 *   ximg_infoNullView when they set the flag, and ximg_windowConst_gcr returns
 *   ximg_infoNoCommonRect when the two views share no pixel. Callers that
 *   end early on such a result can hand the status back unchanged and their
 *   own callers can still tell "nothing to do" from "done".
 *
 * Arguments
 *   Pointer arguments must not be null unless a function says otherwise; a
 *   null pointer where an object is required yields ximg_errNullArgument and
 *   changes nothing. Out arguments are written only on success.
 *
 * Concurrency
 *   The library keeps no shared mutable state apart from the test fault
 *   switch (xfault.h, per thread) and a global atomic count of live pixel
 *   buffers. Calls on different images and views may run on any threads at
 *   the same time; an image must not be changed (bound, released, its
 *   transforms set) while another thread uses it or a view of it.
 */
#ifndef XIMG_H
#define XIMG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define XIMG_API
#else
#define XIMG_API __attribute__((visibility("default")))
#endif

/* ---- Statuses ------------------------------------------------------------ */

#define XIMG_STATUS_(code) ((int32_t)(-2147483647 - 1 + (code)))

#define ximg_ok 0
/* Success, nothing to do: the view tested has no pixels. */
#define ximg_infoNullView 1
/* Success, nothing to do: the two views share no pixel. */
#define ximg_infoNoCommonRect 2

/* A required pointer argument was null. */
#define ximg_errNullArgument XIMG_STATUS_(0x2001)
/* A rectangle has a width or height below 1, or reaches past the 32-bit plane. */
#define ximg_errBadRect XIMG_STATUS_(0x2002)
/* A rectangle passed to a re-pointing call is not inside the view. */
#define ximg_errRectOutside XIMG_STATUS_(0x2003)
/* The pixel memory for a rectangle would exceed what can be addressed. */
#define ximg_errTooLarge XIMG_STATUS_(0x2004)
/* The system could not provide the memory. */
#define ximg_errNoMemory XIMG_STATUS_(0x2005)
/* An image or view has a pixel type other than the one the call needs. */
#define ximg_errPixelType XIMG_STATUS_(0x2006)
/* Any other argument out of its documented range. */
#define ximg_errBadArgument XIMG_STATUS_(0x2007)

/* ---- Plain values -------------------------------------------------------- */

typedef enum ximg_pixelType {
    ximg_pixelNone = 0, /* a view that describes no pixels */
    ximg_pixelU8 = 1,   /* uint8_t */
    ximg_pixelU32 = 2,  /* uint32_t */
    ximg_pixelF64 = 3   /* double */
} ximg_pixelType;

/* Bytes per pixel of a pixel type; 0 for ximg_pixelNone or an unknown value. */
XIMG_API int32_t ximg_pixelType_size(ximg_pixelType type);

/* A rectangle of the plane: columns x .. x + width - 1, rows y .. y + height - 1. */
typedef struct ximg_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} ximg_rect;

/*
 * Coordinate transforms carried by an image: an affine map from plane
 * coordinates (column, row) to world coordinates,
 *     worldX = m[0] * column + m[1] * row + m[2]
 *     worldY = m[3] * column + m[4] * row + m[5]
 * plus a free-form unit name. A new image carries the identity with unit "px".
 */
typedef struct ximg_xforms {
    double m[6];
    char unit[16];
} ximg_xforms;

/*
 * Window views. width, height, stride and pixels are what a pixel kernel
 * reads; x and y place the first pixel on the plane and pixelType fixes the
 * element size, so that a view can be re-pointed to a sub-rectangle.
 * A view whose pixels is null, or whose width or height is below 1, is null.
 */
typedef struct ximg_windowConst {
    int32_t width;
    int32_t height;
    int32_t stride; /* row step in pixels, signed */
    const void* pixels; /* first pixel; null: no pixel memory */
    int32_t x; /* plane position of the first pixel */
    int32_t y;
    ximg_pixelType pixelType;
} ximg_windowConst;

typedef struct ximg_window {
    int32_t width;
    int32_t height;
    int32_t stride;
    void* pixels;
    int32_t x;
    int32_t y;
    ximg_pixelType pixelType;
} ximg_window;

/* The read-only view of the same pixels as a writable view. */
static inline ximg_windowConst ximg_window_toConst(ximg_window view) {
    ximg_windowConst c;
    c.width = view.width;
    c.height = view.height;
    c.stride = view.stride;
    c.pixels = view.pixels;
    c.x = view.x;
    c.y = view.y;
    c.pixelType = view.pixelType;
    return c;
}

/* ---- Images ---------------------------------------------------------------- */

/*
 * An image is an opaque object with a fixed pixel type; it is unbound until
 * it is given pixel memory. The four names below are the same object seen
 * with the pixel type a call expects; calls that need one type check it at
 * run time and refuse another with ximg_errPixelType. ximg_imageConst is used
 * for images a call only reads.
 */
typedef struct ximg_imageObject ximg_image;     /* 8-bit */
typedef struct ximg_imageObject ximg_image32;   /* unsigned 32-bit */
typedef struct ximg_imageObject ximg_imageD;    /* double */
typedef struct ximg_imageObject ximg_imageConst;

/*
 * Makes a new unbound image of the given pixel type and stores it in *out.
 * The caller owns it and releases it with ximg_image_release.
 * Returns 0, ximg_errBadArgument for an unknown type, ximg_errNoMemory.
 */
XIMG_API int32_t ximg_image_create(ximg_pixelType type, ximg_image** out);

/*
 * Makes a new image of the given type bound to zero-filled memory covering
 * rect. Returns the statuses of ximg_image_create and of the assignNewRect
 * calls; on failure *out is untouched and nothing is left allocated.
 */
XIMG_API int32_t ximg_image_createBound(ximg_pixelType type, ximg_rect rect, ximg_image** out);

/* Releases an image and its pixel memory. Null is allowed and does nothing. */
XIMG_API void ximg_image_release(ximg_image* image);

/* Number of image pixel buffers allocated and not yet released, all threads. */
XIMG_API int64_t ximg_liveBuffers(void);

/* Flag: the image has pixel memory. Works on images of any pixel type. */
XIMG_API int32_t ximg_imageConst_getIsBound(const ximg_imageConst* image, int32_t* isBound);
XIMG_API int32_t ximg_image_getIsBound(const ximg_image* image, int32_t* isBound);

/* The image's pixel type. */
XIMG_API int32_t ximg_imageConst_getPixelType(const ximg_imageConst* image, ximg_pixelType* type);

/*
 * 0 when the image (bound or not) has the given pixel type, ximg_errPixelType
 * otherwise. The four image names are one C type, so a compiler cannot tell
 * a sum image from a square-sum image; callers that read or write an image's
 * pixels as one type test it here first.
 */
XIMG_API int32_t ximg_imageConst_requirePixelType(const ximg_imageConst* image, ximg_pixelType type);

/* The rectangle an image covers; {0, 0, 0, 0} while unbound. */
XIMG_API int32_t ximg_imageConst_getRect(const ximg_imageConst* image, ximg_rect* rect);

/*
 * Gives an image new zero-filled pixel memory covering rect, with rows of
 * exactly rect.width pixels. Memory the image held before is released. The
 * image's transforms are kept. Each variant requires an image of its own
 * pixel type (ximg_errPixelType otherwise). ximg_image_assignNewRect takes
 * the channel count, which must be 1 (ximg_errBadArgument otherwise).
 * Returns 0, ximg_errBadRect, ximg_errTooLarge, ximg_errNoMemory; on failure
 * the image is unchanged.
 */
XIMG_API int32_t ximg_image_assignNewRect(ximg_image* image, int32_t channels, ximg_rect rect);
XIMG_API int32_t ximg_image32_assignNewRect(ximg_image32* image, ximg_rect rect);
XIMG_API int32_t ximg_imageD_assignNewRect(ximg_imageD* image, ximg_rect rect);

/* Copies the source image's coordinate transforms to the destination. */
XIMG_API int32_t ximg_image_copyXforms(ximg_image* destination, const ximg_imageConst* source);

/* Reads or replaces an image's coordinate transforms. */
XIMG_API int32_t ximg_imageConst_getXforms(const ximg_imageConst* image, ximg_xforms* xforms);
XIMG_API int32_t ximg_image_setXforms(ximg_image* image, const ximg_xforms* xforms);

/* ---- Views ---------------------------------------------------------------- */

/*
 * A view of the whole image, of any pixel type. An unbound image gives a
 * null view (pixels null, width and height 0, placed at 0, 0) with status 0.
 * The view stays valid until the image is released or given new memory.
 */
XIMG_API int32_t ximg_windowConst_init(ximg_windowConst* view, const ximg_imageConst* image);
XIMG_API int32_t ximg_window_init(ximg_window* view, ximg_image* image);

/*
 * Wraps memory the caller owns as a view. pixels is the first pixel (top-left
 * of rect), stride the signed row step in pixels. The caller keeps ownership
 * and must keep the memory alive and large enough for every element of the
 * view. A null pixels pointer makes a view without pixel memory, which is
 * allowed (it tests as null). Returns 0, ximg_errBadRect (width or height
 * below 0, or the rectangle reaches past the plane), ximg_errBadArgument (an
 * unknown pixel type).
 */
XIMG_API int32_t ximg_windowConst_wrap(ximg_windowConst* view, ximg_pixelType type, ximg_rect rect,
                                       int32_t stride, const void* pixels);
XIMG_API int32_t ximg_window_wrap(ximg_window* view, ximg_pixelType type, ximg_rect rect,
                                  int32_t stride, void* pixels);

/*
 * Flag: the view is null, that is it has no pixel memory or covers no pixel.
 * Returns ximg_infoNullView when the flag is set, 0 when it is cleared.
 */
XIMG_API int32_t ximg_windowConst_getIsNull(const ximg_windowConst* view, int32_t* isNull);
XIMG_API int32_t ximg_window_getIsNull(const ximg_window* view, int32_t* isNull);

/* The view's rectangle of the plane. */
XIMG_API int32_t ximg_windowConst_getWindow(const ximg_windowConst* view, ximg_rect* rect);

/*
 * The greatest common rectangle of two views. When they share at least one
 * pixel, *rect receives it, *noCommon is cleared and 0 is returned; when they
 * share none, *rect is set to {0, 0, 0, 0}, *noCommon is set and
 * ximg_infoNoCommonRect is returned. A null view shares no pixel with any.
 */
XIMG_API int32_t ximg_windowConst_gcr(const ximg_windowConst* a, const ximg_windowConst* b,
                                      ximg_rect* rect, int32_t* noCommon);

/*
 * Re-points a view, in place, to a rectangle inside it: the first pixel,
 * place, width and height change; stride and pixel type stay. *changed is
 * set when the rectangle differs from the view's. Returns 0,
 * ximg_errRectOutside when rect is not inside the view (the view is then
 * unchanged), ximg_errBadRect for an empty rect.
 */
XIMG_API int32_t ximg_windowConst_windowRect(ximg_windowConst* view, ximg_rect rect, int32_t* changed);
XIMG_API int32_t ximg_window_windowRect(ximg_window* view, ximg_rect rect, int32_t* changed);

#ifdef __cplusplus
}
#endif

#endif /* XIMG_H */
