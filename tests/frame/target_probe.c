/* Compiled as C11: binarizes a small image and prints the kernel target that
 * ran, so that a test can run it under LOCALTHRESH_TARGET. */
#include <stdio.h>

#include "localthresh.h"

int main(void) {
    localThreshParams params;
    uint8_t pixels[64], out[64];
    for (int i = 0; i < 64; ++i) pixels[i] = (uint8_t)(i * 37);
    ximg_windowConst source = {8, 8, 8, pixels, 0, 0, ximg_pixelU8};
    ximg_window destination = {8, 8, 8, out, 0, 0, ximg_pixelU8};
    xip_localThreshParams_init(&params);
    params.windowSize.width = 3;
    params.windowSize.height = 3;
    const int32_t status = xip_localThresh_binarizeWindow8(&source, NULL, &params, &destination);
    printf("status %d, ran %s\n", (int)status, localthresh_targetName(localthresh_lastTarget()));
    return status == 0 ? 0 : 1;
}
