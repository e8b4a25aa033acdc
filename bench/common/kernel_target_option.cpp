#include "kernel_target_option.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "localthresh.h"

namespace lt_bench {

namespace {

constexpr std::string_view prefix = "--target=";
constexpr int32_t targets[] = {localthresh_targetScalar, localthresh_targetAvx2,
                               localthresh_targetAvx512};

bool forcedByOption = false;

std::string availableList() {
    std::string list;
    for (const int32_t t : targets) {
        if (localthresh_testTarget(t) == 0) {
            list += (list.empty() ? "" : ", ") + std::string(localthresh_targetName(t));
        }
    }
    return list;
}

// The available target called name, if any.
std::optional<int32_t> availableNamed(std::string_view name) {
    for (const int32_t t : targets) {
        if (localthresh_testTarget(t) == 0 && name == localthresh_targetName(t)) {
            return t;
        }
    }
    return std::nullopt;
}

// The target forced by --target, if any.
int32_t forcedTarget = localthresh_targetBest;

}  // namespace

bool applyTargetOption(int* argc, char** argv, std::string* error) {
    std::optional<std::string_view> requested;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, prefix.size()) == prefix) {
            requested = arg.substr(prefix.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    if (!requested || *requested == "best") {
        return true;
    }
    const std::optional<int32_t> target = availableNamed(*requested);
    if (!target) {
        *error = "kernel target '" + std::string(*requested) +
                 "' is not available; choose one of: best, " + availableList();
        return false;
    }
    forcedByOption = localthresh_forceTarget(*target) == 0;
    forcedTarget = *target;
    return forcedByOption;
}

std::string kernelTargetStatement() {
    const char* asked = forcedByOption ? localthresh_targetName(forcedTarget) : nullptr;
    const int32_t last = localthresh_lastTarget();
    const std::string ran =
        last == localthresh_targetBest ? "" : std::string(", last call ran ") + localthresh_targetName(last);
    return std::string("kernel target ") + (asked != nullptr ? asked : "best") +
           (forcedByOption ? " (forced by --target)" : " (LOCALTHRESH_TARGET or the best available)") +
           ran + "; available: " + availableList();
}

}  // namespace lt_bench
