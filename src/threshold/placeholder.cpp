// Replaced by the threshold entries and kernels.
