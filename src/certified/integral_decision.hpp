// The certified decision of the threshold kernels (binarizing from integral
// images): most pixels decided without a division or a square root, each
// verdict proven to be the one the exact double steps of
// threshold/decision.hpp reach, and the few lanes too near their boundary,
// or whose statistics lie outside the premises below, flagged unsure for
// the caller to decide with those exact steps. Written once over a double
// lanes type L (OneLane, Avx2Lanes, Avx512Lanes in frame/lanes_<target>.hpp).
//
// Unlike the direct road's exact decision (certified_decision.hpp), whose
// comparisons of squares are exact but for a few final roundings, the exact
// steps here round as they go: mean m = S / n, var = (Q - S m) / (n - 1)
// cancels, and s = sqrt(var) then errs by up to about 2^-25.5 m in absolute
// terms however small the deviation. The bound below therefore has an
// absolute part (alpha, a) beside a relative slack, and it bounds
// the exact steps' threshold T against the real one T* rather than two
// rounded sides against each other.
//
// Inputs per lane, as the exact steps see them: S the 32-bit window sum
// read as unsigned (exact as a double), Q the double that the chain
// ((br - bl) - tr) + tl of the caller's square-sum view gives, n the count
// (the clipped area, or the mask count: caller data too), p the pixel. The
// views are caller data and may hold anything, so nothing is assumed of
// S, Q or n beyond the premises, tested per lane.
//
// ---- Range (coversIntegral, per call) ------------------------------------------
//   mode, k and minOffset as coversParameters (2^-16 <= |k| <= 2^16, Niblack
//   minOffset 0 .. 255); every unmasked neighbourhood of 2 .. N pixels
//   (a window other than 1 x 1 whose area is at most N); under a mask a
//   window of at most N pixels. N = 263,172, the largest n with 255 n < 2^26
//   (windows up to 513 x 513). Outside it the exact kernels decide the call.
//
// ---- Premises (premise, per lane; a lane failing them is unsure) ----------------
//   P1  Q is a whole number (NaN fails);
//   P2  Q <= 65025 n (an infinity or a huge Q fails);
//   P3  n <= N (a count view may hold any count; unmasked, the range holds);
//   P4  V = fl(fl(n Q) - fl(S S)) >= 0.
//   Then V is exact: n Q <= 65025 N^2 < 2^53 is an exact whole number; if
//   S^2 >= 2^53 then fl(S S) >= 2^53 > n Q and P4 fails; otherwise S^2 is
//   exact and so is the difference. So V = n Q - S^2 >= 0 exactly, hence
//   S^2 <= n Q <= 65025 n^2: S <= 255 n < 2^26, mu = S / n <= 255, Q >= 0,
//   V <= 65025 n^2. And d = fl(fl(n p) - S) = n p - S exactly (all whole
//   numbers below 2^33). Wrapped sums, negative or non-integer square sums,
//   NaN, sums inconsistent with one another (S^2 > n Q) or with n all fail.
//
// ---- Proof of the bound ---------------------------------------------------------------
// e = 2^-53; each double operation gives exact (1 + t), |t| <= e, on the
// normal values it meets here (|k| >= 2^-16 keeps every non-zero product
// above 2^-80; every side stays below 2^125). K = |k|; mu = S / n,
// sigma = sqrt(V / (n (n - 1))) (real), T* the real threshold of the exact
// steps' branch.
//  1. Flat (V = 0). With d = 0, S = n p and Q = n p^2 exactly, so m = p,
//     S m = n p^2 and var = 0 exactly: s = +0 and off = +-0. Niblack: T = p
//     if minOffset = 0 (high), else p + sign(k) minOffset (high iff k < 0).
//     Sauvola: T = fl(fl(1 - k) p): high if k > 0 (fl(1 - k) <= 1) or p = 0,
//     low if k < 0 and p > 0 (fl(1 - k) >= 1 + 2^-17). With d != 0 (no
//     real neighbourhood, since V = 0 means all pixels equal, p among them)
//     var may round below 0: unsure.
//  2. V >= 1: var > 0. fl(S m) = (S^2 / n)(1 + t12), |t12| <= 2e + e^2, so
//     Q - fl(S m) = (V - S^2 t12) / n > 0 since S^2 (2e + e^2) < 1 (S < 2^26).
//     So var > 0, s > 0, and no NaN arises.
//  3. s against sigma. var = (sigma^2 - eta)(1 + theta), eta = n mu^2 t12 /
//     (n - 1), |eta| <= H = (4e + 2e^2) mu^2, |theta| <= 2e + e^2; with
//     |sqrt(x) - sqrt(y)| <= sqrt(|x - y|): |s - sigma| <= Es = h mu +
//     2.0003 e sigma, h = sqrt(4e + 2e^2)(1 + 2.0002e) < 1.4143 * 2^-26.
//  4. Niblack, formula branch (|off| >= minOffset): T = fl(fl(s k) + m),
//     |T - (k sigma + mu)| <= K (1 + 2.0001e) Es + 2.0001e (K sigma + mu)
//     <= alpha mu + beta K sigma with alpha = K alpha0 + 2^-51, alpha0 =
//     1.5 * 2^-26, beta = 2^-50. Since n (p - T*) = d - k n sigma, a pixel is
//     high if d - alpha S >= (k + beta K) n sigma, low if d + alpha S <
//     (k - beta K) n sigma. With a = d for k > 0 and a = -d for k < 0 (a < 0
//     is left to steps 5 and 6: far < 0 there), x = fl(alpha+ S) >= alpha S
//     (alpha+ = alpha (1 + 2^-49) rounded, never below alpha), far =
//     fl(a - x), near = fl(a + x): a - alpha S >= far / (1 + e) when far >= 0,
//     a + alpha S <= near / (1 - e), and (n sigma)^2 = V n / (n - 1), so
//       beyond: far >= 0 and far^2 >= B+ V n / (n - 1)  gives a - alpha S >= K (1 + beta) n sigma,
//       within: near^2 <  B- V n / (n - 1)             gives a + alpha S <  K (1 - beta) n sigma,
//     with B+ >= K^2 (1 + beta)^2 (1 + e)^2 and B- <= K^2 (1 - beta)^2 (1 - e)^2
//     (step 8 for the roundings of these sides).
//     k > 0: beyond is high, within low; k < 0: within is high, beyond low.
//  5. Niblack's minimum offset (mo > 0), decided by one exact comparison.
//     With V >= 1, s > 0, so off = s k has the sign of k and the kept
//     offset is max(off, mo) for k > 0 (off kept where off >= mo, raised to
//     mo below) and min(off, -mo) for k < 0. Let r = sign(k) mo: p >=
//     fl(r + m) iff d >= r n, exactly (where d - r n is a non-zero whole
//     number, |p - (r + mu)| >= 1/n > 2^-19, far above |fl(r + m) - (r + mu)|
//     <= e (mu + |r + m|) < 2^-43; where it is 0, mu = p - r is whole, m =
//     mu exactly and fl(r + m) = p). By monotone rounding:
//       k > 0: T >= fl(mo + m), so d < mo n gives low; with d >= mo n, T =
//         fl(mo + m) <= p (high) where off <= mo, and T = fl(off + m) where
//         off > mo, which step 4's beyond shows p reaches; within shows p <
//         fl(off + m) and also K (1 - beta) sigma - alpha mu > p - mu >= mo,
//         so off > mo there (|off - K sigma| <= alpha mu + beta K sigma):
//         high = beyond and d >= mo n, low = within or d < mo n;
//       k < 0: T <= fl(-mo + m), so d >= -mo n gives high; with d < -mo n,
//         T = fl(-mo + m) > p (low) where off >= -mo, and T = fl(off + m)
//         where off < -mo, which beyond shows p is below; within shows p >=
//         fl(off + m) and K (1 - beta) sigma - alpha mu > mu - p > mo, so
//         off < -mo there: high = within or d >= -mo n, low = beyond.
//  6. Niblack's signs (minOffset 0): k > 0 and d < 0 give T >= m > p (off
//     >= 0, and S / n - p >= 1/n keeps m above p): low; k < 0 and d >= 0
//     give T <= m <= p: high. Exact, whatever the bound.
//  7. Sauvola: T = fl(fl(fl(fl(s / 128 - 1) k) + 1) m); with tau = 1 +
//     k (sigma / 128 - 1) and T* = tau mu, rounding by rounding
//     |T - T*| <= mu ((1 + 5.0004e) K Es / 128 + 5.0004e K (sigma / 128 + 1)
//     + 3.0002e), so (mu <= 255) n |T - T*| <= S a' + 7.2e K S sigma / 128,
//     a' = K (1.9922 h (1 + 5.0004e) + 5.0004e) + 3.0002e. And n (p - T*) =
//     L - k S sigma / 128 with L = d + k S, which Ld = fl(fl(S k) + d) gives
//     within 2.001e K S + e |d|. With a = K * 1.5 * 2^-25 + 2^-50 (>= a' +
//     2.001e K) and rho = fl(fl(S A) + fl(2^-52 |d|)) >= S a + e |d| (A = a
//     (1 + 2^-49) as computed, never below a): L - S a' >= Ld - rho and
//     L + S a' <= Ld + rho. A pixel is high if L - S a' >= (k + 7.2e K) S
//     sigma / 128, low if L + S a' < (k - 7.2e K) S sigma / 128, and
//     (S sigma)^2 = S^2 V / P, P = n (n - 1) (exact). So with Lm = fl(Ld -
//     rho), Lp = fl(Ld + rho) (Lm >= 0 gives Ld - rho >= Lm / (1 + e), Lp >= 0
//     gives Ld + rho <= Lp / (1 - e), and symmetrically below 0), G = S^2 V,
//     C+ >= K^2 (1 + 7.2e)^2 (1 + e)^2 / 2^14, C- <= K^2 (1 - 7.2e)^2 (1 - e)^2
//     / 2^14:
//       k > 0: high if Lm >= 0 and Lm^2 >= C+ G / P;  low if Lp < 0 or Lp^2 < C- G / P;
//       k < 0: high if Lm >= 0 or Lm^2 <= C- G / P;   low if Lp < 0 and Lp^2 > C+ G / P.
//  8. The sides' own roundings. The distance sides far^2, near^2, Lm^2,
//     Lp^2 take one rounding after their inputs; the deviation
//     sides fl(fl(Bh fl(n / (n - 1))) V) and fl(fl(Ch / P) fl(S^2 V)) three,
//     from the call constants Bh = fl(fl(k k)(1 + 2^-44)) and Ch =
//     fl(fl(k k) 2^-14 (1 + 2^-44)) (and Bl, Cl with 1 - 2^-44), each within
//     two roundings of its exact value. So a test Z1f >= Z2f of a
//     distance side against a deviation side implies, for the real values,
//     Z1 >= (1 + 2^-44)(1 - e)^6 / (1 + e) Z2', Z2' the deviation side with
//     the exact K^2 (or K^2 / 2^14) in place of Bh (Ch); that factor exceeds
//     1 + 2^-45, above the (1 + beta)^2 (1 + e)^2 and (1 + 7.2e)^2 (1 + e)^2
//     (both below 1 + 2^-48) that B+ and C+ need in steps 4 and 7; and
//     symmetrically with Bl, Cl for B-, C-. Where Z2f = 0, Z1 >= 0 = Z2. A
//     low verdict, which must be strict, is tested with >.
#pragma once

#include <cmath>
#include <cstdint>

#include "certified/certified_decision.hpp"
#include "frame/kernel_target.hpp"

namespace localThresh_certified {
inline namespace LOCALTHRESH_KERNEL_TAG {

// N of the range: the largest neighbourhood the integral road's certified
// decision covers (255 N < 2^26).
constexpr int64_t largestIntegralNeighbourhood = 263172;

// The verdicts are forced inline (always_inline): called out of line, each
// step would spill and reload every live vector register around the call.
//
// Whether the certified decision covers a call of this mode, k and
// minOffset whose neighbourhoods hold smallestN .. largestN pixels (masked:
// largestN the window's area).
inline bool coversIntegral(uint32_t mode, double k, int32_t minOffset, int64_t smallestN,
                           int64_t largestN) {
    return coversParameters(mode, k, minOffset) && smallestN >= 2 &&
           largestN <= largestIntegralNeighbourhood;
}

// Per lane: whether the pixel is high, and whether that verdict is unproven.
template <class L>
struct IntegralVerdict {
    typename L::DoubleMask high;
    typename L::DoubleMask unsure;
};

// One lane's statistics as the exact steps take them (S, Q, n, p as
// doubles) and what every verdict forms from them: V = n Q - S^2 and
// d = n p - S, exact where the premises hold. Counted: n comes from a count
// view (caller data), so P3 is tested; otherwise the range ensures it.
template <class L, bool Counted>
struct IntegralStats {
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;
    D S, n, p;
    D squareS;  // S^2
    D V;
    D d;
    M premise;      // P1 .. P4
    M noDeviation;  // V = 0 (step 1)
    M onMean;       // d = 0

    [[gnu::always_inline]] IntegralStats(D sum, D Q, D count, D pixel) : S(sum), n(count), p(pixel) {
        squareS = L::mul(S, S);
        V = L::sub(L::mul(n, Q), squareS);
        d = L::sub(L::mul(n, p), S);
        const D zero = L::doubles(0.0);
        premise = L::both(L::both(L::whole(Q), L::greaterEqual(L::mul(n, L::doubles(65025.0)), Q)),
                          L::greaterEqual(V, zero));
        if constexpr (Counted) {
            premise = L::both(premise, L::greaterEqual(L::doubles(double(largestIntegralNeighbourhood)), n));
        }
        noDeviation = L::equal(V, zero);
        onMean = L::equal(d, zero);
    }
};

// The verdict from the high lanes and the sure ones of the formula (V >= 1),
// with step 1 and the premises applied last: where V = 0 the lane is sure
// only on its mean (flat), and high there where flatHigh is (FlatHigh: in
// every flat lane); a lane outside the premises is unsure. The high bit of
// an unsure lane is left as it falls.
template <class L, bool FlatHigh, bool Counted>
[[gnu::always_inline]] inline IntegralVerdict<L> finish(typename L::DoubleMask high, typename L::DoubleMask sure,
                                                        const IntegralStats<L, Counted>& st,
                                                        typename L::DoubleMask flatHigh = L::all(FlatHigh)) {
    using M = typename L::DoubleMask;
    const M flat = L::both(st.noDeviation, st.onMean);
    const M proven = L::both(st.premise, L::either(flat, L::butNot(sure, st.noDeviation)));
    const M decided = FlatHigh ? L::either(high, flat)
                               : L::either(L::butNot(high, st.noDeviation), L::both(flat, flatHigh));
    return IntegralVerdict<L>{decided, L::butNot(L::all(true), proven)};
}

// The bound's relative slack (step 8): the call constants Bh, Bl, Ch, Cl
// carry 1 +- 2^-44, far more than the roundings of the sides take.
constexpr double integralSlack = 0x1p-44;

// Mode 0: as localThreshNiblack (threshold/decision.hpp). Offset: whether
// minOffset > 0 (with 0 the offset test never decides and is left out);
// Positive: whether k > 0 (else k < 0).
template <class L, bool Offset, bool Positive>
class IntegralNiblack {
public:
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;

    // Requires coversIntegral(), minOffset > 0 == Offset and k > 0 == Positive.
    IntegralNiblack(double k, int32_t minOffset)
        : // r of step 5: the replacement offset, sign(k) minOffset.
          replaced_(L::doubles(Positive ? double(minOffset) : -double(minOffset))),
          alpha_(L::doubles((std::fabs(k) * 0x1.8p-26 + 0x1p-51) * (1.0 + 0x1p-49))),
          bHigh_(L::doubles(k * k * (1.0 + integralSlack))), bLow_(L::doubles(k * k * (1.0 - integralSlack))) {}

    template <bool Counted>
    [[gnu::always_inline]] IntegralVerdict<L> decide(const IntegralStats<L, Counted>& st) const {
        // B+- n V / (n - 1) (step 4), the count's part once per count.
        const D ratio = L::div(st.n, L::sub(st.n, L::doubles(1.0)));
        const D devHigh = L::mul(L::mul(bHigh_, ratio), st.V);
        const D devLow = L::mul(L::mul(bLow_, ratio), st.V);
        const D zero = L::doubles(0.0);
        // Step 4, with a = d for k > 0 and -d for k < 0 (where a < 0, far < 0:
        // beyond is false there, and within agrees with steps 5 and 6).
        const D a = Positive ? st.d : L::sub(zero, st.d);
        const D x = L::mul(alpha_, st.S);
        const D far = L::sub(a, x);
        const D near = L::add(a, x);
        const M beyond = L::both(L::greaterEqual(far, zero), L::greaterEqual(L::mul(far, far), devHigh));
        const M within = L::greater(devLow, L::mul(near, near));
        // The flat lanes' verdict (step 1): high unless minOffset > 0 and k > 0.
        constexpr bool flatHigh = !(Offset && Positive);
        if constexpr (Offset) {
            // Step 5 (which also covers step 6's signs).
            const M atOffset = L::greaterEqual(st.d, L::mul(replaced_, st.n));
            if constexpr (Positive) {
                return finish<L, flatHigh>(L::both(beyond, atOffset),
                                           L::either(L::either(beyond, within), L::butNot(L::all(true), atOffset)),
                                           st);
            } else {
                const M high = L::either(within, atOffset);
                return finish<L, flatHigh>(high, L::either(high, beyond), st);
            }
        } else if constexpr (Positive) {
            // Step 6: d < 0 is low (beyond is false there).
            return finish<L, flatHigh>(beyond, L::either(L::either(beyond, within), L::greater(zero, st.d)), st);
        } else {
            // Step 6: d >= 0 is high.
            const M high = L::either(within, L::greaterEqual(st.d, zero));
            return finish<L, flatHigh>(high, L::either(high, beyond), st);
        }
    }

private:
    D replaced_;
    D alpha_;
    D bHigh_;
    D bLow_;
};

// Mode 1: as localThreshSauvola (threshold/decision.hpp); Positive: whether
// k > 0 (else k < 0).
template <class L, bool Positive>
class IntegralSauvola {
public:
    using D = typename L::Doubles;
    using M = typename L::DoubleMask;

    // Requires coversIntegral() and k > 0 == Positive.
    explicit IntegralSauvola(double k)
        : k_(L::doubles(k)), a_(L::doubles((std::fabs(k) * 0x1.8p-25 + 0x1p-50) * (1.0 + 0x1p-49))),
          cHigh_(L::doubles(k * k * (0x1p-14 * (1.0 + integralSlack)))),
          cLow_(L::doubles(k * k * (0x1p-14 * (1.0 - integralSlack)))) {}

    template <bool Counted>
    [[gnu::always_inline]] IntegralVerdict<L> decide(const IntegralStats<L, Counted>& st) const {
        // Step 7: C+- S^2 V / P, the count's part once per count.
        const D pairs = L::mul(st.n, L::sub(st.n, L::doubles(1.0)));
        const D g = L::mul(st.squareS, st.V);
        const D gHigh = L::mul(L::div(cHigh_, pairs), g);
        const D gLow = L::mul(L::div(cLow_, pairs), g);
        const D l = L::add(L::mul(st.S, k_), st.d);
        const D radius = L::add(L::mul(st.S, a_), L::mul(L::abs(st.d), L::doubles(0x1p-52)));
        const D lMinus = L::sub(l, radius);
        const D lPlus = L::add(l, radius);
        const D minusSide = L::mul(lMinus, lMinus);
        const D plusSide = L::mul(lPlus, lPlus);
        const D zero = L::doubles(0.0);
        const M minusNonNegative = L::greaterEqual(lMinus, zero);
        const M plusNegative = L::greater(zero, lPlus);
        if constexpr (Positive) {
            // Step 1: a flat neighbourhood is high for k > 0.
            const M high = L::both(minusNonNegative, L::greaterEqual(minusSide, gHigh));
            const M low = L::either(plusNegative, L::greater(gLow, plusSide));
            return finish<L, true>(high, L::either(high, low), st);
        } else {
            // Step 1: for k < 0, where p = 0.
            const M high = L::either(minusNonNegative, L::greaterEqual(gLow, minusSide));
            const M low = L::both(plusNegative, L::greater(plusSide, gHigh));
            return finish<L, false>(high, L::either(high, low), st, L::equal(st.p, zero));
        }
    }

private:
    D k_;
    D a_;
    D cHigh_;
    D cLow_;
};

// The final high mask: the verdict where sure, exactLane(lane) (true: high)
// for each unsure lane among wanted, through the cold exactLanes
// (certified_decision.hpp). exactLane should hold its values.
template <class L, class ExactLane>
[[gnu::always_inline]] inline typename L::DoubleMask resolveLanes(const IntegralVerdict<L>& v, typename L::DoubleMask wanted,
                                    const ExactLane& exactLane) {
    const uint32_t unsure = L::bits(L::both(v.unsure, wanted));
    if (__builtin_expect(unsure == 0, 1)) {
        return v.high;
    }
    return L::fromBits(exactLanes(L::bits(v.high) & ~unsure, unsure, exactLane));
}

}  // inline namespace LOCALTHRESH_KERNEL_TAG
}  // namespace localThresh_certified
