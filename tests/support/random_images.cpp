#include "support/random_images.hpp"

#include <cmath>

namespace lt_test {

void fill(Plane<uint8_t>& plane, Content content, Rng& rng) {
    const int32_t base = uniformInt(rng, 0, 255);
    const int32_t spread = uniformInt(rng, 1, 4);
    for (int32_t y = 0; y < plane.height(); ++y) {
        for (int32_t x = 0; x < plane.width(); ++x) {
            int32_t v = 0;
            switch (content) {
                case Content::uniform:
                    v = uniformInt(rng, 0, 255);
                    break;
                case Content::lowContrast:
                    v = base + uniformInt(rng, -spread, spread);
                    break;
                case Content::binary:
                    v = uniformInt(rng, 0, 1) * 255;
                    break;
                case Content::flat:
                    v = base;
                    break;
                case Content::document: {
                    const double light = 170 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03);
                    const bool stroke = ((x / 3 + y / 5) % 7 == 0) || uniformInt(rng, 0, 40) == 0;
                    v = int32_t(stroke ? light * 0.25 : light) + uniformInt(rng, -8, 8);
                    break;
                }
            }
            plane.at(x, y) = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}

void fillMask(Plane<uint8_t>& mask, double included, Rng& rng) {
    std::bernoulli_distribution take(included);
    for (int32_t y = 0; y < mask.height(); ++y) {
        for (int32_t x = 0; x < mask.width(); ++x) {
            mask.at(x, y) = take(rng) ? 255 : 0;
        }
    }
}

}  // namespace lt_test
