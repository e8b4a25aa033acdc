#include "direct/reference.hpp"

#include <algorithm>
#include <cmath>

namespace lt_direct {

namespace {

__extension__ typedef __int128 Wide;

int32_t effective(int32_t requested, int32_t available) {
    return requested <= available ? requested : ((available - 1) | 1);
}

double exactToDouble(Wide v) { return static_cast<double>(v); }

}  // namespace

Neighbourhood sumNeighbourhood(const Image& source, const Image* mask, const localThreshParams& p,
                               int32_t x, int32_t y) {
    const int32_t rx = effective(p.windowSize.width, source.width()) / 2;
    const int32_t ry = effective(p.windowSize.height, source.height()) / 2;
    Neighbourhood nb;
    for (int32_t yy = std::max(0, y - ry); yy <= std::min(source.height() - 1, y + ry); ++yy) {
        for (int32_t xx = std::max(0, x - rx); xx <= std::min(source.width() - 1, x + rx); ++xx) {
            if (mask != nullptr && mask->at(xx, yy) != 255) {
                continue;
            }
            const int64_t v = source.at(xx, yy);
            nb.n += 1;
            nb.s += v;
            nb.q += v * v;
        }
    }
    return nb;
}

bool directHigh(const localThreshParams& p, const Neighbourhood& nb, int64_t pixel) {
    const double k = p.k;
    const int64_t d = nb.n * pixel - nb.s;
    const double n = double(nb.n);
    const double n1 = double(nb.n - 1);
    const double sSquared = exactToDouble(Wide(nb.s) * nb.s);
    if (p.mode == xip_localThreshModeNiblack) {
        const double kk = k * std::fabs(k);
        if (d < 0 && k > 0) return false;
        if (d >= 0 && !(k >= 0)) return true;
        const double v = double(nb.q) * n - sSquared;
        const double mo = double(p.minOffset);
        if ((n1 * n) * (mo * mo) > std::fabs(kk) * v) {
            const int64_t off = k >= 0 ? p.minOffset : -int64_t(p.minOffset);
            return Wide(d) >= Wide(off) * nb.n;
        }
        const double signedD = exactToDouble(Wide(d) * (d < 0 ? -Wide(d) : Wide(d)));
        return signedD * n1 >= (kk * v) * n;
    }
    const double kk = k * std::fabs(k) * 6.103515625e-05;
    const double s = double(nb.s);
    const double l = s * k + double(d);
    if (l >= 0) {
        if (!(k >= 0)) return true;
    } else if (k > 0) {
        return false;
    }
    const double a = std::fabs(l) * ((n1 * n) * l);
    const double b = (n * double(nb.q) - sSquared) * ((s * kk) * s);
    return a >= b;
}

std::vector<uint8_t> directReference(const Image& source, const Image* mask,
                                     const localThreshParams& p) {
    std::vector<uint8_t> out;
    out.reserve(std::size_t(source.width()) * std::size_t(source.height()));
    for (int32_t y = 0; y < source.height(); ++y) {
        for (int32_t x = 0; x < source.width(); ++x) {
            if (mask != nullptr && mask->at(x, y) != 255) {
                out.push_back(p.maskedOutValue);
                continue;
            }
            const Neighbourhood nb = sumNeighbourhood(source, mask, p, x, y);
            if (mask != nullptr && nb.n <= 1) {
                out.push_back(p.lowValue);
                continue;
            }
            out.push_back(directHigh(p, nb, source.at(x, y)) ? p.highValue : p.lowValue);
        }
    }
    return out;
}

double integralThreshold(const localThreshParams& p, const Neighbourhood& nb) {
    const double n = double(nb.n);
    const double s = double(nb.s);
    const double mean = s / n;
    const double var = (double(nb.q) - s * mean) / (n - 1.0);
    const double dev = std::sqrt(var);
    if (p.mode == xip_localThreshModeNiblack) {
        double off = dev * p.k;
        const double m = double(p.minOffset);
        // A zero off (a flat neighbourhood) takes its sign from k, not from
        // the zero itself: the integral road decides as this road does.
        if (!(std::fabs(off) >= m)) {
            off = off > 0 ? m : off == 0 ? (p.k >= 0 ? m : -m) : -m;
        }
        return off + mean;
    }
    return ((dev * 0.0078125 - 1.0) * p.k + 1.0) * mean;
}

std::vector<uint8_t> pixelsOf(const Image& destination) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < destination.height(); ++y) {
        for (int32_t x = 0; x < destination.width(); ++x) {
            out.push_back(destination.at(x, y));
        }
    }
    return out;
}

}  // namespace lt_direct
