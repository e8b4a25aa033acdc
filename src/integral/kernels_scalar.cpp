// The scalar integration kernels: the reference and the fallback.
#include "integral/integrate_pass.hpp"
#include "integral/target_kernels.hpp"

const localThreshIntegrationKernels localThresh_scalarIntegrationKernels = {
    localThresh_integration::integratePass<localThresh_integration::ScalarSpans>,
    localThresh_integration::integrateMaskedPass<localThresh_integration::ScalarSpans>,
    localThresh_integration::integrateStripPass<localThresh_integration::ScalarSpans, false>,
    localThresh_integration::integrateStripPass<localThresh_integration::ScalarSpans, true>,
    localThresh_integration::addColumnsPass<false>,
    localThresh_integration::addColumnsPass<true>,
};
