// The per-thread fault switch of xfault.h.
#include <array>

#include "fault_internal.hpp"

namespace {

struct FaultSwitch {
    bool armed = false;
    bool fired = false;
    xfault_op op = xfault_opAny;
    uint32_t nth = 0;
    int32_t status = 0;
    std::array<uint32_t, xfault_opCount> calls{};
};

thread_local FaultSwitch faultSwitch;

}  // namespace

namespace xplatform {

std::optional<int32_t> faultCheck(xfault_op op) noexcept {
    FaultSwitch& s = faultSwitch;
    ++s.calls[op];
    ++s.calls[xfault_opAny];
    if (!s.armed) {
        return std::nullopt;
    }
    const uint32_t seen = s.op == xfault_opAny ? s.calls[xfault_opAny] : s.calls[s.op];
    if ((s.op == xfault_opAny || s.op == op) && seen == s.nth) {
        s.armed = false;
        s.fired = true;
        return s.status;
    }
    return std::nullopt;
}

}  // namespace xplatform

extern "C" {

void xfault_arm(xfault_op op, uint32_t nth, int32_t status) {
    FaultSwitch& s = faultSwitch;
    s = FaultSwitch{};
    s.armed = op >= xfault_opAny && op < xfault_opCount && nth > 0;
    s.op = op;
    s.nth = nth;
    s.status = status;
}

void xfault_disarm(void) { faultSwitch = FaultSwitch{}; }

int32_t xfault_fired(void) { return faultSwitch.fired ? 1 : 0; }

uint32_t xfault_calls(xfault_op op) {
    if (op < xfault_opAny || op >= xfault_opCount) {
        return 0;
    }
    return faultSwitch.calls[op];
}

}  // extern "C"
