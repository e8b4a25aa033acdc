// Zhang-Suen thinning of an ink map; see measures.hpp for the contract.
#include <utility>

#include "measures.hpp"

namespace lt_eval {

InkMap zhangSuenSkeleton(const InkMap& ink) {
    InkMap skeleton = ink;
    auto value = [&](int32_t x, int32_t y) -> int {
        return x >= 0 && y >= 0 && x < skeleton.width && y < skeleton.height && skeleton.at(x, y) ? 1 : 0;
    };
    std::vector<std::size_t> removable;
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            removable.clear();
            for (int32_t y = 0; y < skeleton.height; ++y) {
                for (int32_t x = 0; x < skeleton.width; ++x) {
                    if (!skeleton.at(x, y)) continue;
                    // Neighbours P2 .. P9 clockwise from north.
                    const int p[8] = {value(x, y - 1),     value(x + 1, y - 1), value(x + 1, y),
                                      value(x + 1, y + 1), value(x, y + 1),     value(x - 1, y + 1),
                                      value(x - 1, y),     value(x - 1, y - 1)};
                    int neighbours = 0, transitions = 0;
                    for (int i = 0; i < 8; ++i) {
                        neighbours += p[i];
                        transitions += p[i] == 0 && p[(i + 1) % 8] == 1;
                    }
                    if (neighbours < 2 || neighbours > 6 || transitions != 1) continue;
                    // P2 P4 P6 and P4 P6 P8 on the first pass, P2 P4 P8 and
                    // P2 P6 P8 on the second.
                    const bool first = pass == 0;
                    const int a = first ? p[0] * p[2] * p[4] : p[0] * p[2] * p[6];
                    const int b = first ? p[2] * p[4] * p[6] : p[0] * p[4] * p[6];
                    if (a == 0 && b == 0) removable.push_back(std::size_t(y) * std::size_t(skeleton.width) + std::size_t(x));
                }
            }
            for (std::size_t i : removable) skeleton.ink[i] = 0;
            changed = changed || !removable.empty();
        }
    }
    return skeleton;
}

}  // namespace lt_eval
