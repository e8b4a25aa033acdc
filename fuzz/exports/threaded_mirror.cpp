#include "exports/threaded_mirror.hpp"

#include <cassert>
#include <cstring>

namespace lt_fuzz {

OutputBytes::Saved OutputBytes::save() const {
    Saved saved;
    for (const std::span<std::byte> v : views_) saved.emplace_back(v.begin(), v.end());
    return saved;
}

void OutputBytes::restore(const Saved& saved) const {
    assert(saved.size() == views_.size());
    for (std::size_t i = 0; i < views_.size(); ++i) {
        assert(saved[i].size() == views_[i].size());
        if (!saved[i].empty()) std::memcpy(views_[i].data(), saved[i].data(), saved[i].size());
    }
}

bool OutputBytes::equals(const Saved& saved) const {
    for (std::size_t i = 0; i < views_.size(); ++i) {
        if (!saved[i].empty() && std::memcmp(views_[i].data(), saved[i].data(), saved[i].size()) != 0) {
            return false;
        }
    }
    return true;
}

bool ImageState::sameAllocation(const ImageState& other) const {
    return absent == other.absent && bound == other.bound && rect.x == other.rect.x && rect.y == other.rect.y &&
           rect.width == other.rect.width && rect.height == other.rect.height &&
           std::memcmp(&xforms, &other.xforms, sizeof xforms) == 0;
}

bool ImageState::operator==(const ImageState& other) const {
    // memcmp rather than a loop the coverage instrumentation traces byte by byte.
    return sameAllocation(other) && pixels.size() == other.pixels.size() &&
           (pixels.empty() || std::memcmp(pixels.data(), other.pixels.data(), pixels.size()) == 0);
}

ImageState stateOf(const ximg_image* image) {
    ImageState state;
    if (image == nullptr) return state;
    state.absent = false;
    int32_t bound = 0;
    FUZZ_CHECK(ximg_imageConst_getIsBound(image, &bound) == 0);
    FUZZ_CHECK(ximg_imageConst_getXforms(image, &state.xforms) == 0);
    state.bound = bound != 0;
    if (!state.bound) return state;
    ximg_windowConst v{};
    FUZZ_CHECK(ximg_windowConst_init(&v, image) == 0);
    state.rect = ximg_rect{v.x, v.y, v.width, v.height};
    const std::size_t rowBytes = std::size_t(v.width) * std::size_t(ximg_pixelType_size(v.pixelType));
    for (int32_t y = 0; y < v.height; ++y) {
        const std::byte* row = static_cast<const std::byte*>(v.pixels) +
                               std::ptrdiff_t(y) * v.stride * ximg_pixelType_size(v.pixelType);
        state.pixels.insert(state.pixels.end(), row, row + rowBytes);
    }
    return state;
}

ximg::Image twinImage(const ximg::Image& image) {
    ximg_pixelType type{};
    FUZZ_CHECK(ximg_imageConst_getPixelType(image.get(), &type) == 0);
    if (!image.isBound()) {
        ximg::Image twin = ximg::Image::unbound(type);
        twin.setXforms(image.xforms());
        return twin;
    }
    ximg::Image twin = ximg::Image::bound(type, image.rect());
    twin.setXforms(image.xforms());
    const ximg_windowConst from = image.constView();
    const ximg_window to = twin.view();
    const std::size_t rowBytes = std::size_t(from.width) * std::size_t(ximg_pixelType_size(type));
    for (int32_t y = 0; y < from.height; ++y) {
        std::memcpy(static_cast<std::byte*>(to.pixels) + std::ptrdiff_t(y) * to.stride * ximg_pixelType_size(type),
                    static_cast<const std::byte*>(from.pixels) +
                        std::ptrdiff_t(y) * from.stride * ximg_pixelType_size(type),
                    rowBytes);
    }
    return twin;
}

}  // namespace lt_fuzz
