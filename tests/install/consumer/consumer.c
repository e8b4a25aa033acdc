/* A consumer of the installed library, in C: binarizes a small image on
 * both roads and checks that they agree on it, and that the method entry
 * gives the direct road's bytes for Niblack. */
#include <stdio.h>
#include <string.h>

#include "localthresh.h"

int main(void) {
    ximg_rect rect = {0, 0, 32, 24};
    uint8_t pixels[24][32];
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) pixels[y][x] = (uint8_t)(((x / 4 + y / 3) % 2) ? 200 : 40);

    ximg_image* source = NULL;
    ximg_image* direct = NULL;
    ximg_image* fromIntegrals = NULL;
    ximg_image* sum = NULL;
    ximg_image* sqsum = NULL;
    if (ximg_image_createBound(ximg_pixelU8, rect, &source) != 0 ||
        ximg_image_create(ximg_pixelU8, &direct) != 0 ||
        ximg_image_create(ximg_pixelU8, &fromIntegrals) != 0 ||
        ximg_image_create(ximg_pixelU32, &sum) != 0 ||
        ximg_image_create(ximg_pixelF64, &sqsum) != 0) {
        fprintf(stderr, "image creation failed\n");
        return 1;
    }
    ximg_window view;
    ximg_window_init(&view, source);
    for (int y = 0; y < 24; ++y) memcpy((uint8_t*)view.pixels + y * view.stride, pixels[y], 32);

    localThreshParams params;
    xip_localThreshParams_init(&params);
    params.windowSize.width = 7;
    params.windowSize.height = 7;
    int32_t status = xip_localThresh_binarizeImage8(source, NULL, &params, direct);
    if (status == 0) status = xip_localThresh_integrateImages(source, sum, sqsum);
    if (status == 0) status = xip_localThresh_binarizeImage(source, sum, sqsum, &params, fromIntegrals);
    if (status != 0) {
        fprintf(stderr, "binarization failed: 0x%08X\n", (unsigned)status);
        return 1;
    }
    ximg_image* byMethod = NULL;
    localthresh_options options;
    if (ximg_image_createBound(ximg_pixelU8, rect, &byMethod) != 0 ||
        localthresh_options_init(&options, localthresh_methodNiblack) != 0) {
        fprintf(stderr, "method entry set-up failed\n");
        return 1;
    }
    options.windowSize = params.windowSize;
    ximg_windowConst sourceView;
    ximg_window methodView;
    ximg_windowConst_init(&sourceView, source);
    ximg_window_init(&methodView, byMethod);
    status = localthresh_binarizeWindow(&sourceView, NULL, &options, &methodView);
    if (status != 0) {
        fprintf(stderr, "method entry failed: 0x%08X\n", (unsigned)status);
        return 1;
    }
    ximg_windowConst a, b;
    ximg_windowConst_init(&a, direct);
    ximg_windowConst_init(&b, fromIntegrals);
    int high = 0, differ = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint8_t pa = ((const uint8_t*)a.pixels)[y * a.stride + x];
            const uint8_t pb = ((const uint8_t*)b.pixels)[y * b.stride + x];
            const uint8_t pm = ((const uint8_t*)methodView.pixels)[y * methodView.stride + x];
            high += pa == 255;
            differ += (pa != pb) + (pa != pm);
        }
    }
    ximg_image_release(byMethod);
    ximg_image_release(source);
    ximg_image_release(direct);
    ximg_image_release(fromIntegrals);
    ximg_image_release(sum);
    ximg_image_release(sqsum);
    printf("consumer: %d of 768 pixels high, %d differ between the roads and the method entry\n", high,
           differ);
    return (high > 0 && high < 768 && differ == 0) ? 0 : 1;
}
