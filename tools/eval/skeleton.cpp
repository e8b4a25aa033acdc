// Guo-Hall thinning of an ink map; see measures.hpp for the contract.
#include <cstddef>

#include "measures.hpp"

namespace lt_eval {

namespace {

// Whether the ink pixel with neighbours x[1] .. x[8] (east, then counter-
// clockwise: north-east, north, north-west, west, south-west, south,
// south-east; x[9] is x[1] again) may go in the given subiteration.
bool removable(const int (&x)[10], bool firstSubiteration) {
    int crossings = 0;  // C(p): 8-connected ink runs around the pixel
    for (int i = 1; i <= 4; ++i) crossings += !x[2 * i - 1] && (x[2 * i] || x[2 * i + 1]);
    if (crossings != 1) return false;
    int n1 = 0, n2 = 0;
    for (int k = 1; k <= 4; ++k) {
        n1 += x[2 * k - 1] || x[2 * k];
        n2 += x[2 * k] || x[2 * k + 1];
    }
    const int n = n1 < n2 ? n1 : n2;
    if (n < 2 || n > 3) return false;
    const bool side = firstSubiteration ? ((x[2] || x[3] || !x[8]) && x[1]) : ((x[6] || x[7] || !x[4]) && x[5]);
    return !side;
}

}  // namespace

InkMap guoHallSkeleton(const InkMap& ink) {
    InkMap skeleton = ink;
    auto value = [&](int32_t x, int32_t y) -> int {
        return x >= 0 && y >= 0 && x < skeleton.width && y < skeleton.height && skeleton.at(x, y) ? 1 : 0;
    };
    std::vector<std::size_t> going;
    for (bool changed = true; changed;) {
        changed = false;
        for (const bool first : {true, false}) {
            going.clear();
            for (int32_t y = 0; y < skeleton.height; ++y) {
                for (int32_t x = 0; x < skeleton.width; ++x) {
                    if (!skeleton.at(x, y)) continue;
                    const int around[10] = {0,
                                            value(x + 1, y),     value(x + 1, y - 1), value(x, y - 1),
                                            value(x - 1, y - 1), value(x - 1, y),     value(x - 1, y + 1),
                                            value(x, y + 1),     value(x + 1, y + 1), value(x + 1, y)};
                    if (removable(around, first)) {
                        going.push_back(std::size_t(y) * std::size_t(skeleton.width) + std::size_t(x));
                    }
                }
            }
            for (std::size_t i : going) skeleton.ink[i] = 0;
            changed = changed || !going.empty();
        }
    }
    return skeleton;
}

}  // namespace lt_eval
