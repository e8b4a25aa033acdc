// One page through the library.
#pragma once

#include <stdexcept>

#include "grey_image.hpp"
#include "options.hpp"

namespace lt_cli {

// A page the library refused; the message is the reason in words.
class BinarizeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binarizes page with params through the library's image-level entries on
// the chosen road: directly (xip_localThresh_binarizeImage8), or from
// integral images (xip_localThresh_integrateImages[Masked], then
// xip_localThresh_binarizeImage[Masked]). mask, when not null, must have the
// page's size and hold only 0 and 255. With invert the library sees every
// source pixel v as 255 - v (the mask is never inverted), so light text on
// dark ground is decided as dark text on light. Returns a page of the same
// size and resolution.
// Thread-safe: each call works on its own images. Throws BinarizeError.
lt_io::GreyImage binarizePage(const lt_io::GreyImage& page, const lt_io::GreyImage* mask,
                              const localThreshParams& params, Road road, bool invert = false);

}  // namespace lt_cli
