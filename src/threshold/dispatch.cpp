// Kernel dispatch: the formula by the record's mode, the instruction-set
// target once per call (frame/dispatch.hpp), and the certified kernels
// where they cover the call.
#include <algorithm>
#include <cassert>

#include "certified/integral_decision.hpp"
#include "frame/dispatch.hpp"
#include "frame/view_access.hpp"
#include "frame/strip_runner.hpp"
#include "threshold/target_kernels.hpp"
#include "threshold/threshold_args.hpp"

namespace {

constexpr localThreshFamily<localThreshFormulaKernels> family = {
    &localThresh_scalarFormulaKernels,
#if defined(LOCALTHRESH_HAVE_AVX2)
    &localThresh_avx2FormulaKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    &localThresh_avx512FormulaKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_SIMD128)
    &localThresh_simd128FormulaKernels,
#else
    nullptr,
#endif
};

// Where the certified decision covers the call, a vector target may run the
// certified kernels (certified_step.hpp): the same bytes, most pixels
// decided without a division or a square root. Measured on this machine
// kind (AMD EPYC with AVX-512, one core, 4096^2 and 1024^2 pages) they are
// no faster on either target: AVX-512 Niblack as fast as the exact
// kernels, Sauvola 10-20% and AVX2 5-40% slower. The exact kernels'
// divisions and square roots are cheap there, and the certified test (the
// premises, the flat rule, two sides) takes as many instructions as they
// cost. So every target runs the exact kernels; a target turns the
// certified ones on here once they measure faster on it (a CPU with a
// slow double divider should gain). The tests hold both to the scalar
// bytes (localThresh_forceCertifiedKernels).
[[maybe_unused]] constexpr bool certifiedOnAvx2 = false;  // unused where a target is not built
[[maybe_unused]] constexpr bool certifiedOnAvx512 = false;

constexpr localThreshFamily<localThreshFormulaKernels> certified = {
    family.scalar,
#if defined(LOCALTHRESH_HAVE_AVX2)
    certifiedOnAvx2 ? &localThresh_avx2CertifiedFormulaKernels : family.avx2,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    certifiedOnAvx512 ? &localThresh_avx512CertifiedFormulaKernels : family.avx512,
#else
    nullptr,
#endif
    family.simd128,
};

// The certified kernels on every vector target (localThresh_forceCertifiedKernels).
constexpr localThreshFamily<localThreshFormulaKernels> allCertified = {
    family.scalar,
#if defined(LOCALTHRESH_HAVE_AVX2)
    &localThresh_avx2CertifiedFormulaKernels,
#else
    nullptr,
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
    &localThresh_avx512CertifiedFormulaKernels,
#else
    nullptr,
#endif
    family.simd128,
};

thread_local bool certifiedForced = false;

const localThreshFormulaKernels& kernelsFor(const localThreshArgs& args) {
    if (!localThresh_certifiedCovers(args)) {
        return localThresh_dispatch(family);
    }
    return localThresh_dispatch(certifiedForced ? allCertified : certified);
}

}  // namespace

void localThresh_forceCertifiedKernels(bool on) { certifiedForced = on; }

bool localThresh_certifiedCovers(const localThreshArgs& args) {
    const localThreshParams& p = *args.params;
    const int32_t w = localThresh_effectiveWindowSize(p.windowSize.width, args.destination->width);
    const int32_t h = localThresh_effectiveWindowSize(p.windowSize.height, args.destination->height);
    const int64_t largest = int64_t(w) * h;
    // Unmasked, the smallest neighbourhood is a corner's; masked, the
    // arithmetic meets only counts of two or more (fewer decide low).
    const bool masked = args.count != nullptr && args.mask != nullptr;
    const int64_t smallest = masked ? 2 : int64_t((w - 1) / 2 + 1) * ((h - 1) / 2 + 1);
    return localThresh_certified::coversIntegral(p.mode, p.k, p.minOffset, smallest, largest);
}

int32_t localThresh_niblackKernel(const localThreshArgs* args) {
    return kernelsFor(*args).niblack(args);
}

int32_t localThresh_sauvolaKernel(const localThreshArgs* args) {
    return kernelsFor(*args).sauvola(args);
}

int32_t localThresh_runKernel(const localThreshArgs* args) {
    return localThresh_runKernelThreaded(args, 1);
}

int32_t localThresh_runKernelThreaded(const localThreshArgs* args, int32_t threads) {
    assert(threads >= 1);
    using Kernel = int32_t (*)(const localThreshArgs*);
    Kernel kernel = nullptr;
    switch (args->params->mode) {
        case xip_localThreshModeNiblack:
            kernel = kernelsFor(*args).niblack;
            break;
        case xip_localThreshModeSauvola:
            kernel = kernelsFor(*args).sauvola;
            break;
        default:
            return xip_localThresh_errBadMode;
    }
    const localThreshRowSpan rows = args->rows;
    // A strip costs nothing beyond its rows (the integral images hold every
    // row's statistics), so strips need only be long enough that taking
    // one is small against deciding it: some thousands of pixels.
    const int32_t width = std::max(args->destination->width, 1);
    const int32_t strips =
        threads > 1 && rows.count > 1 ? localThresh_stripCount(rows.count, threads, std::max(1, 4096 / width))
                                      : 1;
    if (strips == 1) {
        return kernel(args);
    }
    // The kernel was chosen above, on the calling thread, and every strip
    // runs it: a target forced on this thread holds for the whole call.
    auto strip = [&](localThreshStrip s) {
        localThreshArgs part = *args;
        part.rows = localThreshRowSpan{rows.first + s.first, s.count};
        return kernel(&part);
    };
    return localThresh_runStripsWith(rows.count, strips, threads, strip);
}
