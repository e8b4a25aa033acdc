/*
 * Binarizes a page this program holds in its own memory, the two ways the
 * library offers, from C:
 *
 *   1. directly, at the image level: the page is copied into an image object
 *      and xip_localThresh_binarizeImage8 makes the result image itself;
 *   2. on the integral road, at the window level, with no copy: views wrap
 *      the program's own arrays, xip_localThresh_integrateWindows fills the
 *      integral images and xip_localThresh_binarizeWindow the result.
 *
 * Both roads give the same pixels, which the program checks. Every status is
 * checked, and a failure is printed in words. It also shows what a refused
 * parameter record looks like.
 */
#include <stdio.h>
#include <string.h>

#include "localthresh.h"

enum { WIDTH = 120, HEIGHT = 48 };

/* The program's own memory: a page and what the integral road needs. */
static uint8_t page[HEIGHT][WIDTH];
static uint32_t sums[HEIGHT][WIDTH];
static double squareSums[HEIGHT][WIDTH];
static uint8_t fromIntegrals[HEIGHT][WIDTH];

/* A status in words: the library's own codes and those of its imaging layer. */
static const char* describe(int32_t status) {
    switch (status) {
    case 0: return "success";
    case ximg_infoNullView: return "nothing to do: a view has no pixels";
    case ximg_infoNoCommonRect: return "nothing to do: the views share no pixel";
    case xip_localThresh_errUnbound: return "an image has no pixel memory or an argument is missing";
    case xip_localThresh_errEvenWidth: return "the window width is even";
    case xip_localThresh_errEvenHeight: return "the window height is even";
    case xip_localThresh_errBadSize: return "the window is empty or holds fewer than two pixels";
    case xip_localThresh_errNegativeMinOffset: return "the minimum offset is negative";
    case xip_localThresh_errBadMode: return "the mode is neither Niblack nor Sauvola";
    case xip_localThresh_errBadMask: return "a mask pixel is neither 0 nor 255";
    case ximg_errNullArgument: return "a required pointer is null";
    case ximg_errBadRect: return "a rectangle is empty or reaches past the plane";
    case ximg_errRectOutside: return "a rectangle is not inside the view";
    case ximg_errTooLarge: return "the image is too large to address";
    case ximg_errNoMemory: return "out of memory";
    case ximg_errPixelType: return "an image has the wrong pixel type";
    case ximg_errBadArgument: return "an argument is out of range";
    default: return "unknown status";
    }
}

/* Reports a failed call; returns 1 when the status is a failure. A positive
 * status is success with nothing done, which this program does not expect
 * either, since all its views cover the same rectangle. */
static int failed(int32_t status, const char* call) {
    if (status == 0) return 0;
    fprintf(stderr, "%s: %s (status 0x%08X)\n", call, describe(status), (unsigned)status);
    return 1;
}

/* Dark strokes on paper lit unevenly from the left: a global threshold
 * loses either the strokes on the dark side or the paper. */
static void drawPage(void) {
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const int paper = 90 + x;                         /* 90 .. 209 */
            const int stroke = (x % 12 < 3 && y % 16 > 3) || (y % 16 == 8 && x % 24 < 18);
            page[y][x] = (uint8_t)(stroke ? paper - 60 : paper);
        }
    }
}

/* Road 1: the page copied into an image; the result image is made by the call. */
static int binarizeDirectly(const localThreshParams* params, ximg_image** result) {
    const ximg_rect rect = {0, 0, WIDTH, HEIGHT};
    ximg_image* source = NULL;
    int32_t status = ximg_image_createBound(ximg_pixelU8, rect, &source);
    if (failed(status, "ximg_image_createBound")) return 1;

    ximg_window pixels;
    status = ximg_window_init(&pixels, source);
    if (!failed(status, "ximg_window_init")) {
        for (int y = 0; y < HEIGHT; ++y) {
            memcpy((uint8_t*)pixels.pixels + (ptrdiff_t)y * pixels.stride, page[y], WIDTH);
        }
        status = ximg_image_create(ximg_pixelU8, result); /* unbound: the call binds it */
        if (!failed(status, "ximg_image_create")) {
            status = xip_localThresh_binarizeImage8(source, NULL /* no mask */, params, *result);
            failed(status, "xip_localThresh_binarizeImage8");
        }
    }
    ximg_image_release(source);
    return status != 0;
}

/* Road 2: views of the program's own arrays; nothing is allocated. */
static int binarizeFromIntegrals(const localThreshParams* params) {
    const ximg_rect rect = {0, 0, WIDTH, HEIGHT};
    ximg_windowConst source, sum, sqsum;
    ximg_window destination;
    /* The stride is the row step in pixels: WIDTH for these packed arrays. */
    if (failed(ximg_windowConst_wrap(&source, ximg_pixelU8, rect, WIDTH, page), "wrap page") ||
        failed(ximg_windowConst_wrap(&sum, ximg_pixelU32, rect, WIDTH, sums), "wrap sums") ||
        failed(ximg_windowConst_wrap(&sqsum, ximg_pixelF64, rect, WIDTH, squareSums), "wrap square sums") ||
        failed(ximg_window_wrap(&destination, ximg_pixelU8, rect, WIDTH, fromIntegrals), "wrap result")) {
        return 1;
    }
    if (failed(xip_localThresh_integrateWindows(&source, &sum, &sqsum), "xip_localThresh_integrateWindows")) {
        return 1;
    }
    return failed(xip_localThresh_binarizeWindow(&source, &sum, &sqsum, params, &destination),
                  "xip_localThresh_binarizeWindow");
}

int main(void) {
    /* A mistake first: windows have odd sides, and the record says why not. */
    localThreshParams params;
    const localThreshSize even = {16, 16};
    const int32_t refused = xip_localThreshParams_initValue(&params, xip_localThreshModeSauvola, even, 0.3,
                                                            0, 0 /* low */, 255 /* high */, 0);
    printf("a 16 x 16 window is refused: %s\n", describe(refused));
    if (refused == 0) return 1;

    const localThreshSize window = {15, 15};
    if (failed(xip_localThreshParams_initValue(&params, xip_localThreshModeSauvola, window, 0.3, 0, 0, 255, 0),
               "xip_localThreshParams_initValue")) {
        return 1;
    }

    drawPage();
    ximg_image* direct = NULL;
    if (binarizeDirectly(&params, &direct) || binarizeFromIntegrals(&params)) {
        ximg_image_release(direct);
        return 1;
    }

    ximg_windowConst result;
    if (failed(ximg_windowConst_init(&result, direct), "ximg_windowConst_init")) {
        ximg_image_release(direct);
        return 1;
    }
    int black = 0, differ = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        const uint8_t* row = (const uint8_t*)result.pixels + (ptrdiff_t)y * result.stride;
        for (int x = 0; x < WIDTH; ++x) {
            black += row[x] == 0;
            differ += row[x] != fromIntegrals[y][x];
        }
    }
    /* Every other row of the result, every second column: '#' for black. */
    for (int y = 0; y < HEIGHT; y += 2) {
        const uint8_t* row = (const uint8_t*)result.pixels + (ptrdiff_t)y * result.stride;
        for (int x = 0; x < WIDTH; x += 2) putchar(row[x] == 0 ? '#' : '.');
        putchar('\n');
    }
    ximg_image_release(direct);
    printf("Sauvola, 15 x 15, k 0.3: %d of %d pixels black; the two roads differ in %d\n", black,
           WIDTH * HEIGHT, differ);
    return differ == 0 && black > 0 && black < WIDTH * HEIGHT ? 0 : 1;
}
