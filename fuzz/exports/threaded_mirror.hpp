// The differential oracle of the threaded entries: each is called on the
// same arguments as the single-threaded export it mirrors, on outputs as
// they were before that export ran, and must leave exactly its status and
// its outputs (every element and guard, bit by bit; at image level also the
// allocation and the transforms) whatever the thread count. A record the
// threaded entry refuses must leave its outputs untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <vector>

#include "exports/fuzz_check.hpp"
#include "ximg.hpp"

namespace lt_fuzz {

// The storage of a window-level call's output views, guards included.
class OutputBytes {
public:
    using Saved = std::vector<std::vector<std::byte>>;

    explicit OutputBytes(std::initializer_list<std::span<std::byte>> views) : views_(views) {}

    Saved save() const;
    void restore(const Saved& saved) const;
    bool equals(const Saved& saved) const;

private:
    std::vector<std::span<std::byte>> views_;
};

/*
 * The mirror check of one window-level call. before is the outputs' state
 * before the single-threaded call, which has since run and returned
 * singleStatus. threadedCall runs the threaded entry on the same views;
 * refusal is the status it must give instead of singleStatus without
 * writing anything (0 when it must behave as the single-threaded call).
 * Leaves the outputs as the single-threaded call left them, so that the
 * caller's own checks of that call still hold.
 */
template <class ThreadedCall>
void checkThreadedMirror(const OutputBytes& outputs, const OutputBytes::Saved& before, int32_t singleStatus,
                         int32_t refusal, ThreadedCall&& threadedCall);

// An image as a call leaves it; an absent image (null) has a state of its own.
struct ImageState {
    bool absent = true;
    bool bound = false;
    ximg_rect rect{0, 0, 0, 0};
    std::vector<std::byte> pixels;
    ximg_xforms xforms{};

    // Bound state, rectangle and transforms: what allocation decides.
    bool sameAllocation(const ImageState& other) const;
    bool operator==(const ImageState& other) const;
};
ImageState stateOf(const ximg_image* image);

// A new image of the same pixel type, bound state, rectangle, pixels and
// transforms.
ximg::Image twinImage(const ximg::Image& image);

template <class ThreadedCall>
void checkThreadedMirror(const OutputBytes& outputs, const OutputBytes::Saved& before, int32_t singleStatus,
                         int32_t refusal, ThreadedCall&& threadedCall) {
    const OutputBytes::Saved after = outputs.save();
    outputs.restore(before);
    const int32_t status = threadedCall();
    if (status != (refusal != 0 ? refusal : singleStatus)) {
        std::fprintf(stderr, "threaded status %d, single-threaded %d, refusal %d\n", status, singleStatus, refusal);
    }
    FUZZ_CHECK(status == (refusal != 0 ? refusal : singleStatus));
    FUZZ_CHECK(outputs.equals(refusal != 0 ? before : after));
    outputs.restore(after);
}

}  // namespace lt_fuzz
