// The resolution a file states for its pixels, kept from input to output so
// that a page keeps its physical size, and used to turn physical window
// sizes into pixels.
#pragma once

#include <cmath>
#include <optional>

namespace lt_io {

// Pixels per inch across (x) and down (y); both positive and finite.
struct Resolution {
    double x = 0;
    double y = 0;

    bool operator==(const Resolution&) const = default;
};

inline constexpr double metresPerInch = 0.0254;

// A resolution from pixels per metre (PNG pHYs, JPEG 2000 boxes), or nothing
// when either is not a positive finite number.
inline std::optional<Resolution> fromPerMetre(double xPerMetre, double yPerMetre) {
    const Resolution r{xPerMetre * metresPerInch, yPerMetre * metresPerInch};
    if (!(r.x > 0) || !(r.y > 0) || !std::isfinite(r.x) || !std::isfinite(r.y)) return std::nullopt;
    return r;
}

}  // namespace lt_io
