#include "window_paths.hpp"

#include <cassert>

#include "ximg.hpp"

namespace lt_bench {

std::string_view windowPathName(WindowPath path) {
    switch (path) {
    case WindowPath::integrate: return "integrate";
    case WindowPath::integrateMasked: return "integrate-masked";
    case WindowPath::binarize: return "binarize";
    case WindowPath::binarizeMasked: return "binarize-masked";
    case WindowPath::integrateThenBinarize: return "integrate+binarize";
    case WindowPath::integrateThenBinarizeMasked: return "integrate+binarize-masked";
    case WindowPath::direct: return "direct";
    case WindowPath::directMasked: return "direct-masked";
    }
    return "?";
}

bool windowPathThresholds(WindowPath path) {
    return path != WindowPath::integrate && path != WindowPath::integrateMasked;
}

localThreshParams benchParams(uint32_t mode, int32_t window, double k, int32_t minOffset) {
    localThreshParams params;
    const int32_t status = xip_localThreshParams_initValue(&params, mode, {window, window}, k,
                                                           minOffset, 0, 255, 0);
    assert(status == 0);
    (void)status;
    return params;
}

WindowPathBuffers::WindowPathBuffers(const BenchPage& page)
    : page_(page), sum_(page.source.size()), maskedSum_(page.source.size()),
      count_(page.source.size()), squareSum_(page.source.size()),
      maskedSquareSum_(page.source.size()), destination_(page.source.size()) {
    [[maybe_unused]] const int32_t plain = run(WindowPath::integrate, {});
    [[maybe_unused]] const int32_t masked = run(WindowPath::integrateMasked, {});
    assert(plain == 0 && masked == 0);
}

int32_t WindowPathBuffers::run(WindowPath path, const localThreshParams& params) {
    // Packed rows: every view's stride is the page width.
    const ximg_rect rect = page_.rect();
    const int32_t stride = page_.width;
    const ximg_windowConst source = ximg::wrapConst(page_.source.data(), rect, stride);
    const ximg_windowConst mask = ximg::wrapConst(page_.mask.data(), rect, stride);
    const ximg_windowConst sum = ximg::wrapConst(sum_.data(), rect, stride);
    const ximg_windowConst squareSum = ximg::wrapConst(squareSum_.data(), rect, stride);
    const ximg_windowConst maskedSum = ximg::wrapConst(maskedSum_.data(), rect, stride);
    const ximg_windowConst maskedSquareSum = ximg::wrapConst(maskedSquareSum_.data(), rect, stride);
    const ximg_windowConst count = ximg::wrapConst(count_.data(), rect, stride);
    ximg_window destination = ximg::wrap(destination_.data(), rect, stride);

    switch (path) {
    case WindowPath::integrate:
        return xip_localThresh_integrateWindows(&source, &sum, &squareSum);
    case WindowPath::integrateMasked:
        return xip_localThresh_integrateWindowsMasked(&source, &mask, &maskedSum, &maskedSquareSum,
                                                      &count);
    case WindowPath::binarize:
        return xip_localThresh_binarizeWindow(&source, &sum, &squareSum, &params, &destination);
    case WindowPath::binarizeMasked:
        return xip_localThresh_binarizeWindowMasked(&source, &mask, &maskedSum, &maskedSquareSum,
                                                    &count, &params, &destination);
    case WindowPath::integrateThenBinarize: {
        const int32_t status = run(WindowPath::integrate, params);
        return status < 0 ? status : run(WindowPath::binarize, params);
    }
    case WindowPath::integrateThenBinarizeMasked: {
        const int32_t status = run(WindowPath::integrateMasked, params);
        return status < 0 ? status : run(WindowPath::binarizeMasked, params);
    }
    case WindowPath::direct:
        return xip_localThresh_binarizeWindow8(&source, nullptr, &params, &destination);
    case WindowPath::directMasked:
        return xip_localThresh_binarizeWindow8(&source, &mask, &params, &destination);
    }
    return xip_localThresh_errBadMode;  // not reached: the switch names every path
}

}  // namespace lt_bench
