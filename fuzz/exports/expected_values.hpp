// What the fuzzed calls must produce: statuses derived from the documented
// test orders, integral images summed from their definition, and inputs for
// the tests' straightforward binarization references.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "exports/guarded_views.hpp"
#include "localthresh.h"
#include "support/planes.hpp"

namespace lt_fuzz {

// True when any of the shapes given (null entries skipped) is of kind.
bool anyKind(std::initializer_list<const ViewShape*> shapes, ViewKind kind);

// The null and common-rectangle tests of a call's views (null entries
// skipped): every null view first, then the cut, which is left in *cut.
int32_t viewsStatus(std::initializer_list<const ViewShape*> shapes, ximg_rect* cut);

// 0, an imaging-layer information status, one of the seven library codes,
// or one of the imaging layer's failures.
bool isStatusOfFamily(int32_t status);

// The status xip_localThreshParams_validate must return, from its order.
int32_t expectedValidation(const localThreshParams& p);

// The status the threaded entries give for their record before any other
// test but their null pointers: errUnbound when it is absent, the size's
// and then the count's refusal, or 0 when both pass.
int32_t threadingRefusal(const ThreadingChoice& threading);

// The view's elements inside cut as a plane placed at cut.
lt_test::Plane<uint8_t> copyCut(GuardedView<uint8_t>& view, ximg_rect cut);

// True when every mask element inside area is 0 or 255.
bool maskValid(GuardedView<uint8_t>& mask, ximg_rect area);

// Fills integral views so that any rectangle inside cut sums to the source
// pixels (under the mask: those whose mask byte is 255) it covers. Each
// integral has its origin at its own first pixel; outside cut it sums
// arbitrary values (large ones for the 32-bit sums, so that they wrap),
// which the kernels' differences must cancel. count may be null.
void fillConsistentIntegrals(GuardedView<uint8_t>& source, GuardedView<uint8_t>* mask, ximg_rect cut,
                             GuardedView<uint32_t>& sum, GuardedView<double>& sqsum,
                             GuardedView<uint32_t>* count, Rng& rng);

// The integral images of the source over cut, origin at cut's corner, as the
// integration entries must write them. Row-major over cut.
struct Integrals {
    std::vector<uint32_t> sum;
    std::vector<double> sqsum;
    std::vector<uint32_t> count;
};
Integrals integralsOf(GuardedView<uint8_t>& source, GuardedView<uint8_t>* mask, ximg_rect cut);

}  // namespace lt_fuzz
