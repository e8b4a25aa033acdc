// Rectangle arithmetic on the 32-bit pixel plane. Edges are computed in 64
// bits so that no rectangle near the ends of the plane can overflow.
#pragma once

#include <cstdint>

#include "ximg.h"

namespace xplatform {

// One past the last column / row of a rectangle.
inline int64_t rightEnd(const ximg_rect& r) { return int64_t{r.x} + r.width; }
inline int64_t bottomEnd(const ximg_rect& r) { return int64_t{r.y} + r.height; }

// The rectangle lies on the plane: sizes not negative, last pixel addressable.
inline bool fitsPlane(const ximg_rect& r) {
    return r.width >= 0 && r.height >= 0 && rightEnd(r) <= int64_t{INT32_MAX} + 1 &&
           bottomEnd(r) <= int64_t{INT32_MAX} + 1;
}

inline bool isEmpty(const ximg_rect& r) { return r.width < 1 || r.height < 1; }

inline bool contains(const ximg_rect& outer, const ximg_rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && rightEnd(inner) <= rightEnd(outer) &&
           bottomEnd(inner) <= bottomEnd(outer);
}

// The common part of two rectangles; empty (all zero) when they share no pixel.
inline ximg_rect intersect(const ximg_rect& a, const ximg_rect& b) {
    const int64_t left = a.x > b.x ? a.x : b.x;
    const int64_t top = a.y > b.y ? a.y : b.y;
    const int64_t right = rightEnd(a) < rightEnd(b) ? rightEnd(a) : rightEnd(b);
    const int64_t bottom = bottomEnd(a) < bottomEnd(b) ? bottomEnd(a) : bottomEnd(b);
    if (right <= left || bottom <= top) {
        return ximg_rect{0, 0, 0, 0};
    }
    return ximg_rect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                     static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

}  // namespace xplatform
