#include "threshold/reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lt_threshold_test {

ximg_rect intersect(ximg_rect a, ximg_rect b) {
    const int32_t x0 = std::max(a.x, b.x);
    const int32_t y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.width, b.x + b.width);
    const int32_t y1 = std::min(a.y + a.height, b.y + b.height);
    return ximg_rect{x0, y0, x1 - x0, y1 - y0};
}

namespace {

uint8_t at(const lt_test::Plane<uint8_t>& p, int32_t px, int32_t py) {
    return p.at(px - p.rect().x, py - p.rect().y);
}

int32_t fitted(int32_t window, int32_t extent) {
    return window <= extent ? window : ((extent - 1) | 1);
}

}  // namespace

Reference referenceBinarize(const lt_test::Plane<uint8_t>& source,
                            const lt_test::Plane<uint8_t>* mask, ximg_rect cut,
                            const localThreshParams& params) {
    const int32_t W = cut.width, H = cut.height;
    const int32_t rx = (fitted(params.windowSize.width, W) - 1) / 2;
    const int32_t ry = (fitted(params.windowSize.height, H) - 1) / 2;
    Reference ref;
    ref.output.resize(std::size_t(W) * H);
    ref.thresholds.assign(std::size_t(W) * H, std::numeric_limits<double>::quiet_NaN());

    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y) * W + x;
            int64_t sum = 0, squares = 0, count = 0;
            for (int32_t j = std::max(0, y - ry); j <= std::min(H - 1, y + ry); ++j) {
                for (int32_t k = std::max(0, x - rx); k <= std::min(W - 1, x + rx); ++k) {
                    if (mask != nullptr && at(*mask, cut.x + k, cut.y + j) != 255) {
                        continue;
                    }
                    const int64_t v = at(source, cut.x + k, cut.y + j);
                    sum += v;
                    squares += v * v;
                    ++count;
                }
            }
            if (mask != nullptr) {
                if (at(*mask, cut.x + x, cut.y + y) != 255) {
                    ref.output[i] = params.maskedOutValue;
                    continue;
                }
                if (count <= 1) {
                    ref.output[i] = params.lowValue;
                    continue;
                }
            }
            const double S = double(sum), Q = double(squares), n = double(count);
            const double mean = S / n;
            const double var = (Q - S * mean) / (n - 1.0);
            const double s = std::sqrt(var);
            double T = 0.0;
            if (params.mode == xip_localThreshModeNiblack) {
                double off = s * params.k;
                const double m = double(params.minOffset);
                if (std::fabs(off) >= m) {
                    // kept
                } else if (off > 0.0) {
                    off = m;
                } else if (off == 0.0) {
                    // A flat neighbourhood gives off = 0 * k, a zero whose
                    // sign is k's: were the sign taken from it, k < 0 would
                    // put the threshold above every flat paper and paint it
                    // black. The sign comes from k, as on the direct road.
                    off = params.k >= 0.0 ? m : -m;
                } else {
                    off = -m;  // negative, or NaN (a one-pixel neighbourhood)
                }
                T = off + mean;
            } else {
                double t = s * 0.0078125;
                t = t - 1.0;
                t = t * params.k;
                t = t + 1.0;
                T = t * mean;
            }
            ref.thresholds[i] = T;
            const double src = double(at(source, cut.x + x, cut.y + y));
            ref.output[i] = src >= T ? params.highValue : params.lowValue;
        }
    }
    return ref;
}

}  // namespace lt_threshold_test
