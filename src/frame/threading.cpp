// The thread-count record (threading.hpp).
#include "frame/threading.hpp"

#include "frame/strip_runner.hpp"

int32_t localThresh_threadsOf(const localthresh_threading& threading, int32_t* threads) {
    if (threading.size < localThresh_firstThreadingSize ||
        threading.size > sizeof(localthresh_threading)) {
        return localthresh_errOptionsSize;
    }
    if (threading.threads < 0) {
        return localthresh_errParameterRange;
    }
    *threads = localThresh_threadsFor(threading.threads);
    return 0;
}

extern "C" {

int32_t localthresh_threading_init(localthresh_threading* threading) {
    *threading = localthresh_threading{sizeof(localthresh_threading), 0};
    return 0;
}

}  // extern "C"
