// The formula kernel: the direct traversal with exact column sums, and the
// decision of every pixel either one at a time here (the scalar kernel,
// the reference) or a row at a time by a vector target's row decision
// (formula_rows.hpp) from the row's sums gathered here.
#include <algorithm>
#include <array>
#include <cassert>

#include "direct/column_window.hpp"
#include "direct/direct_scratch.hpp"
#include "direct/direct_traversal.hpp"
#include "frame/strip_runner.hpp"
#include "formulas/formula_integer_means.hpp"
#include "methods/formula_kernel.hpp"
#include "methods/formula_rows.hpp"
#include "methods/integer_means_kernel.hpp"

namespace localThresh_methods {

namespace {

using localThresh_lanes::OneLane;
using localThresh_formulas::momentsOf;

// Scalar: the destination bytes of the formula's decision, pixel by pixel.
template <class Formula>
struct OutputDecider {
    Formula formula;
    uint8_t highValue;
    uint8_t lowValue;
    uint8_t maskedOutValue;

    void beginRow(int32_t) {}
    uint8_t excluded(int32_t) const { return maskedOutValue; }
    uint8_t alone(int32_t, uint8_t) const { return lowValue; }
    uint8_t decided(int32_t, int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) const {
        return formula.high(momentsOf(n, sum, squareSum, pixel)) ? highValue : lowValue;
    }
};

// Wolf's first pass: the view's least pixel and largest window variance.
struct WolfGatherer {
    localThresh_formulas::WolfImageStatistics statistics =
        localThresh_formulas::WolfImageStatistics::empty();

    void beginRow(int32_t) {}
    uint8_t excluded(int32_t) const { return 0; }
    uint8_t alone(int32_t, uint8_t pixel) {
        statistics.addPixel(pixel);
        return 0;
    }
    uint8_t decided(int32_t, int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) {
        statistics.addDeciding(momentsOf(n, sum, squareSum, pixel), pixel);
        return 0;
    }
};

// Vector targets: each row's exact sums as doubles (exact: every value is
// an integer below 2^53), decided by the target's row decision when the
// next row begins and after the last. Pixels the mask decides keep their
// byte in `fixed` (0xFFFF: decided by the formula) and neutral sums in the
// rows, so that no lane computes with garbage.
struct RowBuffers {
    double* count;
    double* sum;
    double* squareSum;
    double* pixel;
    uint16_t* fixed;
};

class RowDecider {
public:
    RowDecider(const localThreshFormulaRows& rows, const localThreshFormulaSetting& setting,
               const RowBuffers& buffers, const ximg_window& destination)
        : rows_(rows), setting_(setting), b_(buffers), destination_(destination) {}

    void beginRow(int32_t y) {
        finishRow();
        row_ = y;
    }
    // Decides the row gathered last, if any.
    void finishRow() {
        if (row_ < 0) {
            return;
        }
        uint8_t* out = localThresh_row<uint8_t>(destination_, row_);
        const localThreshFormulaRow row{b_.count, b_.sum, b_.squareSum, b_.pixel, destination_.width};
        rows_.decide(row, setting_, out);
        for (int32_t x = 0; x < destination_.width; ++x) {
            if (b_.fixed[x] != 0xFFFF) {
                out[x] = uint8_t(b_.fixed[x]);
            }
        }
        row_ = -1;
    }
    uint8_t excluded(int32_t x) { return fix(x, setting_.options->maskedOutValue); }
    uint8_t alone(int32_t x, uint8_t) { return fix(x, setting_.options->lowValue); }
    uint8_t decided(int32_t x, int64_t n, uint64_t sum, uint64_t squareSum, uint8_t pixel) {
        b_.count[x] = double(n);
        b_.sum[x] = double(sum);
        b_.squareSum[x] = double(squareSum);
        b_.pixel[x] = double(pixel);
        b_.fixed[x] = 0xFFFF;
        return 0;
    }

private:
    uint8_t fix(int32_t x, uint8_t value) {
        b_.count[x] = 2;
        b_.sum[x] = 0;
        b_.squareSum[x] = 0;
        b_.pixel[x] = 0;
        b_.fixed[x] = value;
        return 0;
    }

    const localThreshFormulaRows& rows_;
    const localThreshFormulaSetting& setting_;
    const RowBuffers b_;
    const ximg_window& destination_;
    int32_t row_ = -1;
};

struct Call {
    const ximg_windowConst& source;
    const ximg_windowConst* mask;
    const localThreshDirectGeometry geometry;
    const localThreshRowRange rows;  // the strip this call produces
    const localThreshColumnRows columns;
    uint8_t* sinkRow;  // W bytes for outputs nobody reads
    RowBuffers buffers;  // vector targets only
};

// One traversal of the call's rows with the decider, into destination.
template <class Decider>
void sweep(const Call& call, const ximg_window& destination, Decider& decider) {
    const ximg_windowConst noMask{};
    if (call.mask != nullptr) {
        localThreshColumnWindow<true, Decider> window(call.source, *call.mask, call.columns, decider);
        localThresh_directSweep(call.geometry, destination, window, call.rows);
    } else {
        localThreshColumnWindow<false, Decider> window(call.source, noMask, call.columns, decider);
        localThresh_directSweep(call.geometry, destination, window, call.rows);
    }
}

// The destination as the traversal sees it when something else writes the
// real one: every row the same sink row (stride 0).
ximg_window sinkOf(const Call& call, const ximg_window& destination) {
    ximg_window sink = destination;
    sink.pixels = call.sinkRow;
    sink.stride = 0;
    return sink;
}

template <class Formula>
void decideEachPixel(const Call& call, const localthresh_options& o, const ximg_window& destination,
                     const Formula& formula) {
    OutputDecider<Formula> decider{formula, o.highValue, o.lowValue, o.maskedOutValue};
    sweep(call, destination, decider);
}

localThresh_formulas::WolfImageStatistics gatherWolf(const Call& call, const ximg_window& destination) {
    WolfGatherer gatherer;
    const ximg_window sink = sinkOf(call, destination);
    sweep(call, sink, gatherer);
    return gatherer.statistics;
}

void runScalar(const Call& call, const localthresh_options& o, const localThresh_formulas::WolfImageStatistics& wolf,
               const ximg_window& destination) {
    namespace f = localThresh_formulas;
    switch (o.method) {
        case localthresh_methodSauvola:
            return decideEachPixel(call, o, destination, f::SauvolaRange<OneLane>::make(o.k, o.range));
        case localthresh_methodWolf:
            return decideEachPixel(call, o, destination, f::Wolf<OneLane>::make(o.k, wolf));
        case localthresh_methodNick:
            return decideEachPixel(call, o, destination, f::Nick<OneLane>::make(o.k));
        case localthresh_methodPhansalkar:
            return decideEachPixel(call, o, destination, f::Phansalkar<OneLane>::make(o.k, o.range, o.p, o.q));
        case localthresh_methodBradley:
            return decideEachPixel(call, o, destination, f::BradleyRoth<OneLane>::make(o.percent));
        case localthresh_methodMeanC:
            return decideEachPixel(call, o, destination, f::MeanLessConstant<OneLane>::make(o.constant));
        default:
            assert(false && "Niblack and Sauvola (range 128) run on the direct kernels");
    }
}

void runByRows(const localThreshFormulaRows& rows, const Call& call, const localthresh_options& o,
               const localThresh_formulas::WolfImageStatistics& wolf, const ximg_window& destination) {
    const localThreshFormulaSetting setting{&o, wolf.largestVariance, wolf.leastPixel};
    RowDecider decider(rows, setting, call.buffers, destination);
    const ximg_window sink = sinkOf(call, destination);
    sweep(call, sink, decider);
    decider.finishRow();
}

// One call's fixed quantities, shared by its strips.
struct Work {
    const localThreshFormulaRows* rows;  // null: the scalar kernel
    const ximg_windowConst& source;
    const ximg_windowConst* mask;
    const localthresh_options& options;
    const ximg_window& destination;
    localThreshDirectGeometry geometry;
};

// What a strip does: Wolf's first pass (gather into *gathered), or the
// decision with the image's statistics (wolf; unused by other methods).
struct StripTask {
    bool gather;
    localThresh_formulas::WolfImageStatistics wolf;
    localThresh_formulas::WolfImageStatistics* gathered;
};

bool decidedInIntegers(uint32_t method) {
    return method == localthresh_methodBradley || method == localthresh_methodMeanC;
}

// One strip with scratch of its own, zero-filled, in this order: column
// sums, column square sums and (masked) column mask-byte sums, W + 1 x
// uint64 each; then one block of, for the row decisions only, four rows of
// W doubles and one of W uint16 (34 bytes per column), then the zero row
// and the sink row (W bytes each). On a vector target, Bradley-Roth and
// mean - C run the integer sweep instead, with scratch of its own
// (integer_means_kernel.hpp).

int32_t runStrip(const Work& w, localThreshRowRange range, const StripTask& task) {
    if (w.rows != nullptr && decidedInIntegers(w.options.method)) {
        return runIntegerMeansStrip(w.rows->integerMeans, w.source, w.mask, w.options, w.destination, w.geometry,
                                    range);
    }
    const bool byRows = w.rows != nullptr && !task.gather;
    const uint64_t width = uint64_t(w.geometry.width);
    const uint64_t columnBytes = (width + 1) * sizeof(uint64_t);
    const uint64_t bufferBytes = byRows ? width * (4 * sizeof(double) + sizeof(uint16_t)) : 0;
    const uint64_t lastBytes = bufferBytes + 2 * width;
    const uint64_t masked[] = {columnBytes, columnBytes, columnBytes, lastBytes};
    const uint64_t plain[] = {columnBytes, columnBytes, lastBytes};
    localThreshScratch scratch;
    int32_t status = w.mask != nullptr ? localThresh_allocateScratch(&scratch, masked)
                                       : localThresh_allocateScratch(&scratch, plain);
    if (status >= 0) {
        uint8_t* last = static_cast<uint8_t*>(scratch.blocks[w.mask != nullptr ? 3 : 2]);
        double* doubles = reinterpret_cast<double*>(last);  // the block is aligned for any type
        const RowBuffers buffers{doubles, doubles + width, doubles + 2 * width, doubles + 3 * width,
                                 reinterpret_cast<uint16_t*>(doubles + 4 * width)};
        uint8_t* zeroRow = last + bufferBytes;
        const localThreshColumnRows columns{static_cast<uint64_t*>(scratch.blocks[0]),
                                     static_cast<uint64_t*>(scratch.blocks[1]),
                                     w.mask != nullptr ? static_cast<uint64_t*>(scratch.blocks[2]) : nullptr,
                                     zeroRow};
        const Call call{w.source, w.mask, w.geometry, range, columns, zeroRow + width, buffers};
        if (task.gather) {
            *task.gathered = gatherWolf(call, w.destination);
        } else if (byRows) {
            runByRows(*w.rows, call, w.options, task.wolf, w.destination);
        } else {
            runScalar(call, w.options, task.wolf, w.destination);
        }
    }
    return localThresh_releaseScratch(&scratch, &status);
}

// The rows cut into strips on up to `threads` threads (frame/strip_runner.hpp):
// integer column sums are exact and the decisions depend only on a
// pixel's own sums (and, for Wolf, on the image's least pixel and largest
// variance, a minimum and a maximum, whatever the order they are gathered
// in), so the bytes are those of one thread for every count and split.
// Wolf's first pass is cut in the same strips, each gathering its own part.
int32_t runKernel(const localThreshFormulaRows* rows, const ximg_windowConst& source,
                  const ximg_windowConst* mask, const localthresh_options& options,
                  const ximg_window& destination, int32_t threads) {
    assert(source.width == destination.width && source.height == destination.height && threads >= 1);
    const int32_t w = localThresh_effectiveWindowSize(options.windowSize.width, source.width);
    const int32_t h = localThresh_effectiveWindowSize(options.windowSize.height, source.height);
    const Work work{rows, source, mask, options, destination,
                    localThreshDirectGeometry{source.width, source.height, w >> 1, h >> 1}};
    const int32_t height = work.geometry.height;
    // A strip re-adds the rows above it; strips shorter than ry would spend
    // more on that than on their own rows.
    const int32_t strips =
        threads > 1 ? localThresh_stripCount(height, threads, std::max(16, work.geometry.ry)) : 1;
    localThresh_formulas::WolfImageStatistics wolf = localThresh_formulas::WolfImageStatistics::empty();
    if (options.method == localthresh_methodWolf) {
        std::array<localThresh_formulas::WolfImageStatistics, localThresh_maxStripThreads * localThresh_stripsPerThread>
            parts;
        assert(std::size_t(strips) <= parts.size());
        auto gather = [&](localThreshStrip s) {
            return runStrip(work, localThreshRowRange{s.first, s.count}, StripTask{true, wolf, &parts[std::size_t(s.index)]});
        };
        const int32_t status = localThresh_runStripsWith(height, strips, threads, gather);
        if (status < 0) {
            return status;
        }
        for (int32_t i = 0; i < strips; ++i) {
            wolf.largestVariance = std::max(wolf.largestVariance, parts[std::size_t(i)].largestVariance);
            wolf.leastPixel = std::min(wolf.leastPixel, parts[std::size_t(i)].leastPixel);
        }
    }
    auto decide = [&](localThreshStrip s) {
        return runStrip(work, localThreshRowRange{s.first, s.count}, StripTask{false, wolf, nullptr});
    };
    return localThresh_runStripsWith(height, strips, threads, decide);
}

int32_t scalarFormulaKernel(const ximg_windowConst& source, const ximg_windowConst* mask,
                            const localthresh_options& options, const ximg_window& destination, int32_t threads) {
    return runKernel(nullptr, source, mask, options, destination, threads);
}

#if defined(LOCALTHRESH_HAVE_AVX2)
int32_t avx2FormulaKernel(const ximg_windowConst& source, const ximg_windowConst* mask,
                          const localthresh_options& options, const ximg_window& destination, int32_t threads) {
    return runKernel(&localThresh_avx2FormulaRows, source, mask, options, destination, threads);
}
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
int32_t avx512FormulaKernel(const ximg_windowConst& source, const ximg_windowConst* mask,
                            const localthresh_options& options, const ximg_window& destination, int32_t threads) {
    return runKernel(&localThresh_avx512FormulaRows, source, mask, options, destination, threads);
}
#endif

}  // namespace

const FormulaKernels scalarFormulaKernels = {scalarFormulaKernel};
#if defined(LOCALTHRESH_HAVE_AVX2)
const FormulaKernels avx2FormulaKernels = {avx2FormulaKernel};
#endif
#if defined(LOCALTHRESH_HAVE_AVX512)
const FormulaKernels avx512FormulaKernels = {avx512FormulaKernel};
#endif

bool vectorFormulaKernelFits(const ximg_windowConst& source, const localthresh_options& options) {
    const int64_t w = localThresh_effectiveWindowSize(options.windowSize.width, source.width);
    const int64_t h = localThresh_effectiveWindowSize(options.windowSize.height, source.height);
    if (decidedInIntegers(options.method)) {
        return localThresh_formulas::integerWordsFit(w * h);
    }
    return localThresh_formulas::vectorMomentsFit(w * h);
}

}  // namespace localThresh_methods
