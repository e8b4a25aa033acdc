#include "methods/paper_reference.hpp"

#include <algorithm>
#include <cmath>

namespace lt_methods {

namespace {

__extension__ typedef __int128 Wide;

int32_t effective(int32_t requested, int32_t available) {
    return requested <= available ? requested : ((available - 1) | 1);
}

struct Sums {
    int64_t n = 0;
    int64_t s = 0;
    int64_t q = 0;
};

Sums sumAround(const Image& source, const Image* mask, const localthresh_options& o, int32_t x,
               int32_t y) {
    const int32_t rx = effective(o.windowSize.width, source.width()) / 2;
    const int32_t ry = effective(o.windowSize.height, source.height()) / 2;
    Sums sums;
    for (int32_t yy = std::max(0, y - ry); yy <= std::min(source.height() - 1, y + ry); ++yy) {
        for (int32_t xx = std::max(0, x - rx); xx <= std::min(source.width() - 1, x + rx); ++xx) {
            if (mask != nullptr && mask->at(xx, yy) != 255) {
                continue;
            }
            const int64_t v = source.at(xx, yy);
            sums.n += 1;
            sums.s += v;
            sums.q += v * v;
        }
    }
    return sums;
}

using Real = long double;

Real meanOf(const Sums& w) { return Real(w.s) / Real(w.n); }

// The sample standard deviation; 0 for a single pixel.
Real deviationOf(const Sums& w) {
    if (w.n < 2) {
        return 0;
    }
    const Wide v = Wide(w.n) * w.q - Wide(w.s) * w.s;  // exact, below 2^64
    return std::sqrt(Real(v) / (Real(w.n) * Real(w.n - 1)));
}

// The reference's rounding: a few long double roundings of magnitudes up
// to the threshold's terms.
Real slackOf(Real scale) { return std::ldexp(Real(1), -54) * (1 + scale); }

struct ImageStatistics {
    int32_t least = 256;
    Real largestDeviation = 0;
};

bool included(const Image* mask, int32_t x, int32_t y) { return mask == nullptr || mask->at(x, y) == 255; }

// Wolf's M and R over the view: the least included pixel and the largest
// deviation of a neighbourhood that is decided.
ImageStatistics imageStatistics(const Image& source, const Image* mask, const localthresh_options& o) {
    ImageStatistics st;
    for (int32_t y = 0; y < source.height(); ++y) {
        for (int32_t x = 0; x < source.width(); ++x) {
            if (!included(mask, x, y)) {
                continue;
            }
            st.least = std::min<int32_t>(st.least, source.at(x, y));
            const Sums w = sumAround(source, mask, o, x, y);
            if (mask == nullptr || w.n >= 2) {
                st.largestDeviation = std::max(st.largestDeviation, deviationOf(w));
            }
        }
    }
    return st;
}

Judged judgeOne(const Sums& w, int64_t pixel, const localthresh_options& o, const ImageStatistics& image) {
    Judged j;
    const Real p = Real(pixel);
    const Real m = meanOf(w);
    const Real s = deviationOf(w);
    const Real k = Real(o.k);
    const Real eps48 = std::ldexp(Real(1), -48);
    Real t = 0;
    switch (o.method) {
        case localthresh_methodSauvola: {
            if (w.n == 1) {
                // A lone pixel has no sample deviation: the library decides
                // it high, as the direct road's Sauvola does at range 128.
                j.exact = true;
                j.high = true;
                return j;
            }
            const Real r = Real(o.range);
            t = m * (1 + k * (s / r - 1));
            j.distance = eps48 * std::fabs(k) * m * (1 + s / r);
            j.slack = slackOf(std::fabs(t) + m + std::fabs(k) * m * (1 + s / r));
            break;
        }
        case localthresh_methodWolf: {
            const Real mm = Real(image.least);
            const Real r = image.largestDeviation;
            const Real ratio = r > 0 ? s / r : 0;
            t = (1 - k) * m + k * mm + k * ratio * (m - mm);
            j.distance = eps48 * std::fabs(k) * (m - mm);
            j.slack = slackOf(std::fabs(t) + m + std::fabs(k) * (m + mm));
            break;
        }
        case localthresh_methodNick: {
            const Real radicand = (Real(w.q) - m * m) / Real(w.n);
            t = m + k * std::sqrt(std::max<Real>(radicand, 0));
            j.distance = eps48 * std::fabs(t - m);
            j.slack = slackOf(std::fabs(t) + m);
            break;
        }
        case localthresh_methodPhansalkar: {
            const Real ms = m / 255, ss = s / 255, r = Real(o.range);
            const Real e = std::exp(-Real(o.q) * ms);
            const Real scaled = ms * (1 + Real(o.p) * e + k * (ss / r - 1));
            t = 255 * scaled;
            j.distance = m * (eps48 * std::fabs(k) * (1 + ss / r) +
                              std::ldexp(Real(1), -38) * std::fabs(Real(o.p)) * e);
            j.slack = slackOf(std::fabs(t) + m * (1 + std::fabs(Real(o.p)) + std::fabs(k) * (1 + ss / r)));
            break;
        }
        case localthresh_methodBradley:
            j.exact = true;
            j.high = Wide(100) * w.n * pixel >= Wide(100 - o.percent) * w.s;
            j.gap = p - Real(100 - o.percent) / 100 * m;
            return j;
        default:  // mean - C
            j.exact = true;
            j.high = w.n * pixel >= w.s - int64_t(o.constant) * w.n;
            j.gap = p - (m - Real(o.constant));
            return j;
    }
    j.gap = p - t;
    j.high = j.gap >= 0;
    return j;
}

}  // namespace

std::vector<Judged> judge(const Image& source, const Image* mask, const localthresh_options& o) {
    const ImageStatistics image = o.method == localthresh_methodWolf
                                      ? imageStatistics(source, mask, o)
                                      : ImageStatistics{};
    std::vector<Judged> out;
    for (int32_t y = 0; y < source.height(); ++y) {
        for (int32_t x = 0; x < source.width(); ++x) {
            Judged j;
            if (!included(mask, x, y)) {
                j.masked = true;
            } else {
                const Sums w = sumAround(source, mask, o, x, y);
                if (mask != nullptr && w.n <= 1) {
                    j.alone = true;
                } else {
                    j = judgeOne(w, source.at(x, y), o, image);
                }
            }
            out.push_back(j);
        }
    }
    return out;
}

uint8_t expectedByte(const Judged& j, const localthresh_options& o) {
    if (j.masked) {
        return o.maskedOutValue;
    }
    if (j.alone) {
        return o.lowValue;
    }
    return j.high ? o.highValue : o.lowValue;
}

}  // namespace lt_methods
