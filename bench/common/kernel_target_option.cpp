#include "kernel_target_option.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "frame/cpu_targets.hpp"

namespace lt_bench {

namespace {

constexpr std::string_view prefix = "--target=";

bool forcedByOption = false;

std::string availableList() {
    std::string list;
    for (const localThreshTarget t : localThresh_availableTargets()) {
        list += (list.empty() ? "" : ", ") + std::string(localThresh_targetName(t));
    }
    return list;
}

// The available target called name, if any.
std::optional<localThreshTarget> availableNamed(std::string_view name) {
    for (const localThreshTarget t : localThresh_availableTargets()) {
        if (name == localThresh_targetName(t)) {
            return t;
        }
    }
    return std::nullopt;
}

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
    const std::optional<localThreshTarget> target = availableNamed(*requested);
    if (!target) {
        *error = "kernel target '" + std::string(*requested) +
                 "' is not available; choose one of: best, " + availableList();
        return false;
    }
    forcedByOption = localThresh_forceTarget(*target);
    return forcedByOption;
}

std::string kernelTargetStatement() {
    return std::string("kernel target ") + localThresh_targetName(localThresh_activeTarget()) +
           (forcedByOption ? " (forced by --target)" : " (the best available)") +
           "; available: " + availableList();
}

}  // namespace lt_bench
