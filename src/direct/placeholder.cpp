// Replaced by the direct entries and kernels.
