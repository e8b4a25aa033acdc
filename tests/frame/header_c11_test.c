/* Compiled as C11: includes the public header and calls the record functions. */
#include <stdio.h>

#include "localthresh.h"

static int failures = 0;

static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    localThreshParams params;
    expect(xip_localThreshParams_init(&params) == 0, "init returns 0");
    expect(params.windowSize.width == 15 && params.windowSize.height == 15, "default window");
    expect(xip_localThreshParams_validate(&params) == 0, "defaults validate");

    localThreshSize even = {4, 5};
    expect(xip_localThreshParams_initValue(&params, xip_localThreshModeSauvola, even, 0.5, 3, 1, 2,
                                           3) == xip_localThresh_errEvenWidth,
           "even width refused");
    expect(params.mode == xip_localThreshModeNiblack, "refused initValue leaves the record");

    localThreshSize odd = {3, 7};
    expect(xip_localThreshParams_initValue(&params, xip_localThreshModeSauvola, odd, 0.5, 3, 1, 2,
                                           3) == 0,
           "valid initValue");
    expect(params.lowValue == 1 && params.highValue == 2 && params.maskedOutValue == 3,
           "initValue output order");
    expect(xip_localThresh_errUnbound == (int32_t)0x80001060u && xip_localThresh_errUnbound < 0,
           "status value");
    expect(xip_localThresh_errBadMask - xip_localThresh_errUnbound == 6, "status range");

    printf("%d passed, %d failed\n", 8 - failures, failures);
    return failures == 0 ? 0 : 1;
}
