// Hook every layer operation calls first: counts the call and, when the
// thread's fault switch points at it, returns the status to fail with.
#pragma once

#include <cstdint>
#include <optional>

#include "xfault.h"

namespace xplatform {

// Returns the injected status when this call is the one chosen to fail.
std::optional<int32_t> faultCheck(xfault_op op) noexcept;

}  // namespace xplatform

// Fails the enclosing layer call when the fault switch says so.
#define XPLATFORM_FAULT_POINT(op)                              \
    do {                                                       \
        if (auto injected_ = ::xplatform::faultCheck(op)) {    \
            return *injected_;                                 \
        }                                                      \
    } while (0)
