// The scalar formula kernel: the reference of the formulas' decisions and,
// until vector ones exist, the only one.
#include <cassert>

#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "formulas/formula_integer_means.hpp"
#include "formulas/formula_nick.hpp"
#include "formulas/formula_phansalkar.hpp"
#include "formulas/formula_sauvola_range.hpp"
#include "formulas/formula_wolf.hpp"
#include "methods/formula_kernel.hpp"
#include "methods/formula_window.hpp"

namespace localThresh_methods {

namespace {

using localThresh_formulas::OneLane;
using localThresh_formulas::momentsOf;

// The destination bytes of the formula's decision.
template <class Formula>
struct OutputDecider {
    Formula formula;
    uint8_t highValue;
    uint8_t lowValue;
    uint8_t maskedOutValue;

    uint8_t excluded() const { return maskedOutValue; }
    uint8_t alone(uint8_t) const { return lowValue; }
    uint8_t decided(int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) const {
        return formula.high(momentsOf(n, sum, squareSum, pixel)) ? highValue : lowValue;
    }
};

// Wolf's first pass: the view's least pixel and largest window variance.
struct WolfGatherer {
    localThresh_formulas::WolfImageStatistics statistics =
        localThresh_formulas::WolfImageStatistics::empty();

    uint8_t excluded() const { return 0; }
    uint8_t alone(uint8_t pixel) {
        statistics.addPixel(pixel);
        return 0;
    }
    uint8_t decided(int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) {
        statistics.addDeciding(momentsOf(n, sum, squareSum, pixel), pixel);
        return 0;
    }
};

struct Call {
    const ximg_windowConst& source;
    const ximg_windowConst* mask;
    const localThreshDirectGeometry geometry;
    const FormulaColumns columns;
    uint8_t* sinkRow;  // W bytes for outputs nobody reads
};

// One traversal of the call with the decider, into destination. The
// columns start at zero: a second traversal clears them first.
template <class Decider>
void sweep(const Call& call, const ximg_window& destination, Decider& decider) {
    const ximg_windowConst noMask{};
    if (call.mask != nullptr) {
        FormulaWindow<true, Decider> window(call.source, *call.mask, call.columns, decider);
        localThresh_directSweep(call.geometry, destination, window);
    } else {
        FormulaWindow<false, Decider> window(call.source, noMask, call.columns, decider);
        localThresh_directSweep(call.geometry, destination, window);
    }
}

template <class Formula>
void decide(const Call& call, const localthresh_options& o, const ximg_window& destination,
            const Formula& formula) {
    OutputDecider<Formula> decider{formula, o.highValue, o.lowValue, o.maskedOutValue};
    sweep(call, destination, decider);
}

void clearColumns(const Call& call) {
    const std::size_t count = std::size_t(call.geometry.width) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        call.columns.sums[i] = 0;
        call.columns.squareSums[i] = 0;
        if (call.columns.maskSums != nullptr) {
            call.columns.maskSums[i] = 0;
        }
    }
}

void run(const Call& call, const localthresh_options& o, const ximg_window& destination) {
    namespace f = localThresh_formulas;
    switch (o.method) {
        case localthresh_methodSauvola:
            return decide(call, o, destination, f::SauvolaRange<OneLane>::make(o.k, o.range));
        case localthresh_methodWolf: {
            // Every row of the first pass goes to the same sink row (stride 0).
            ximg_window sink = destination;
            sink.pixels = call.sinkRow;
            sink.stride = 0;
            WolfGatherer gatherer;
            sweep(call, sink, gatherer);
            clearColumns(call);
            return decide(call, o, destination, f::Wolf<OneLane>::make(o.k, gatherer.statistics));
        }
        case localthresh_methodNick:
            return decide(call, o, destination, f::Nick<OneLane>::make(o.k));
        case localthresh_methodPhansalkar:
            return decide(call, o, destination,
                          f::Phansalkar<OneLane>::make(o.k, o.range, o.p, o.q));
        case localthresh_methodBradley:
            return decide(call, o, destination, f::BradleyRoth<OneLane>::make(o.percent));
        case localthresh_methodMeanC:
            return decide(call, o, destination, f::MeanLessConstant<OneLane>::make(o.constant));
        default:
            assert(false && "Niblack and Sauvola (range 128) run on the direct kernels");
    }
}

}  // namespace

int32_t scalarFormulaKernel(const ximg_windowConst& source, const ximg_windowConst* mask,
                            const localthresh_options& options, const ximg_window& destination) {
    assert(source.width == destination.width && source.height == destination.height);
    const int32_t w = localThresh_effectiveWindowSize(options.windowSize.width, source.width);
    const int32_t h = localThresh_effectiveWindowSize(options.windowSize.height, source.height);
    const localThreshDirectGeometry geometry{source.width, source.height, w >> 1, h >> 1};
    const uint64_t columnBytes = (uint64_t(source.width) + 1) * sizeof(uint64_t);
    const uint64_t zeroRowBytes = 2 * uint64_t(source.width);
    const uint64_t masked[] = {columnBytes, columnBytes, columnBytes, zeroRowBytes};
    const uint64_t plain[] = {columnBytes, columnBytes, zeroRowBytes};
    localThreshScratch scratch;
    int32_t status = mask != nullptr ? localThresh_allocateScratch(&scratch, masked)
                                     : localThresh_allocateScratch(&scratch, plain);
    if (status >= 0) {
        const int zeroBlock = mask != nullptr ? 3 : 2;
        uint8_t* zeroRow = static_cast<uint8_t*>(scratch.blocks[zeroBlock]);
        const FormulaColumns columns{static_cast<uint64_t*>(scratch.blocks[0]),
                                     static_cast<uint64_t*>(scratch.blocks[1]),
                                     mask != nullptr ? static_cast<uint64_t*>(scratch.blocks[2]) : nullptr,
                                     zeroRow};
        const Call call{source, mask, geometry, columns, zeroRow + source.width};
        run(call, options, destination);
    }
    return localThresh_releaseScratch(&scratch, &status);
}

const FormulaKernels scalarFormulaKernels = {scalarFormulaKernel};

}  // namespace localThresh_methods
