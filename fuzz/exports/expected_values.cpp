#include "exports/expected_values.hpp"

namespace lt_fuzz {

bool anyKind(std::initializer_list<const ViewShape*> shapes, ViewKind kind) {
    for (const ViewShape* s : shapes) {
        if (s != nullptr && s->kind == kind) return true;
    }
    return false;
}

int32_t viewsStatus(std::initializer_list<const ViewShape*> shapes, ximg_rect* cut) {
    for (const ViewShape* s : shapes) {
        if (s != nullptr && (s->rect.width < 1 || s->rect.height < 1)) return ximg_infoNullView;
    }
    bool first = true;
    for (const ViewShape* s : shapes) {
        if (s == nullptr) continue;
        *cut = first ? s->rect : intersectRects(*cut, s->rect);
        first = false;
    }
    return cut->width > 0 ? 0 : ximg_infoNoCommonRect;
}

bool isStatusOfFamily(int32_t status) {
    const bool library = status >= xip_localThresh_errUnbound && status <= xip_localThresh_errBadMask;
    const bool layer = status >= ximg_errNullArgument && status <= ximg_errBadArgument;
    return status == 0 || status == ximg_infoNullView || status == ximg_infoNoCommonRect || library || layer;
}

int32_t expectedValidation(const localThreshParams& p) {
    const int32_t w = p.windowSize.width, h = p.windowSize.height;
    const int32_t product = int32_t(uint32_t(w) * uint32_t(h));
    if (p.mode > 1) return xip_localThresh_errBadMode;
    if (w < 1 || h < 1 || product < 2) return xip_localThresh_errBadSize;
    if (w % 2 == 0) return xip_localThresh_errEvenWidth;
    if (h % 2 == 0) return xip_localThresh_errEvenHeight;
    if (p.minOffset < 0) return xip_localThresh_errNegativeMinOffset;
    return 0;
}

int32_t threadingRefusal(const ThreadingChoice& threading) {
    if (!threading.given) return xip_localThresh_errUnbound;
    if (threading.record.size != sizeof(localthresh_threading)) return localthresh_errOptionsSize;
    if (threading.record.threads < 0) return localthresh_errParameterRange;
    return 0;
}

lt_test::Plane<uint8_t> copyCut(GuardedView<uint8_t>& view, ximg_rect cut) {
    lt_test::Plane<uint8_t> plane(cut);
    for (int32_t y = 0; y < cut.height; ++y) {
        for (int32_t x = 0; x < cut.width; ++x) {
            plane.at(x, y) = view.at(cut.x + x, cut.y + y);
        }
    }
    return plane;
}

bool maskValid(GuardedView<uint8_t>& mask, ximg_rect area) {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        for (int32_t x = area.x; x < area.x + area.width; ++x) {
            if (mask.at(x, y) != 0 && mask.at(x, y) != 255) return false;
        }
    }
    return true;
}

namespace {

bool included(GuardedView<uint8_t>* mask, int32_t x, int32_t y) {
    return mask == nullptr || mask->at(x, y) == 255;
}

// Inclusive prefix sums over the view's own rectangle of value(x, y), with
// the element type's own arithmetic (wrapping for uint32_t).
template <class T, class Value>
void prefixSums(GuardedView<T>& view, Value value) {
    const ximg_rect r = view.rect();
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        T row = T(0);
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            row = T(row + value(x, y));
            view.at(x, y) = y == r.y ? row : T(view.at(x, y - 1) + row);
        }
    }
}

}  // namespace

void fillConsistentIntegrals(GuardedView<uint8_t>& source, GuardedView<uint8_t>* mask, ximg_rect cut,
                             GuardedView<uint32_t>& sum, GuardedView<double>& sqsum,
                             GuardedView<uint32_t>* count, Rng& rng) {
    auto inside = [&](int32_t x, int32_t y) { return containsPoint(cut, x, y) && included(mask, x, y); };
    auto outside = [&](int32_t x, int32_t y) { return !containsPoint(cut, x, y); };
    prefixSums(sum, [&](int32_t x, int32_t y) {
        return outside(x, y) ? uint32_t(rng()) : (inside(x, y) ? uint32_t(source.at(x, y)) : 0u);
    });
    // Square sums stay exact integers in a double: arbitrary values below 2^20.
    prefixSums(sqsum, [&](int32_t x, int32_t y) {
        if (outside(x, y)) return double(rng() & 0xfffff);
        const double v = source.at(x, y);
        return inside(x, y) ? v * v : 0.0;
    });
    if (count != nullptr) {
        prefixSums(*count, [&](int32_t x, int32_t y) {
            return outside(x, y) ? uint32_t(rng()) : (inside(x, y) ? 1u : 0u);
        });
    }
}

Integrals integralsOf(GuardedView<uint8_t>& source, GuardedView<uint8_t>* mask, ximg_rect cut) {
    Integrals out;
    const std::size_t n = std::size_t(cut.width) * std::size_t(cut.height);
    out.sum.resize(n);
    out.sqsum.resize(n);
    out.count.resize(n);
    for (int32_t y = 0; y < cut.height; ++y) {
        uint32_t rowSum = 0, rowCount = 0;
        double rowSquares = 0;
        for (int32_t x = 0; x < cut.width; ++x) {
            const int32_t px = cut.x + x, py = cut.y + y;
            if (included(mask, px, py)) {
                const uint32_t v = source.at(px, py);
                rowSum += v;
                rowSquares += double(v * v);
                rowCount += 1;
            }
            const std::size_t i = std::size_t(y) * cut.width + x;
            const std::size_t above = i - std::size_t(cut.width);
            out.sum[i] = y == 0 ? rowSum : out.sum[above] + rowSum;
            out.sqsum[i] = y == 0 ? rowSquares : out.sqsum[above] + rowSquares;
            out.count[i] = y == 0 ? rowCount : out.count[above] + rowCount;
        }
    }
    return out;
}

}  // namespace lt_fuzz
