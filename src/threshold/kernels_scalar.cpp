// The scalar threshold kernels: the reference and the fallback.
#include "threshold/kernels_body.hpp"

const localThreshFormulaKernels localThresh_scalarFormulaKernels = {
    localThresh_niblackWith<localThresh_traversal::ScalarStretches>,
    localThresh_sauvolaWith<localThresh_traversal::ScalarStretches>,
};
