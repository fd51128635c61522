// Sine and cosine with a proven bound on their distance from the values the C library's sin and cos
// return, for code that must reproduce results computed with the library functions to the last bit
// but may decide many of them without calling the library. A caller evaluates its formula twice, at
// the two ends of every bracket [v − bound, v + bound], with the same rounded operations in the same
// order; each rounded operation (+ − × ÷ √) is monotone in each operand, so when both evaluations give
// the same double the library's values give that double too. When they differ the caller calls the
// library and evaluates once more.
//
// The bound is the sum of
//  - this evaluation's own error against the true sine and cosine: reduction by k·π/2 with π/2 split
//    into 33 + 33 + 53 bits (x − k·P1 exact for |k| < 2²⁰, the two further steps rounded, relative
//    error 2u of the reduced argument), Taylor polynomials to r¹⁷ and r¹⁸ (truncation below 2e-19
//    relative for |r| ≤ 0.79) evaluated by Estrin's scheme, sin r = r + r³·P(r²) and
//    cos r = 1 + r²·Q(r²) with P and Q within 3u relative (their leading terms −1/6 and −1/2 dominate):
//    in all below 5u·|value| plus 1e-32, u = 2⁻⁵³;
//  - the library's own error: its documented largest error of sin and cos is 1 ulp; 2 ulp (4u·|value|)
//    are allowed for.
// SINE_BOUND_REL = 12u covers both with room for the rounding of the bracket ends themselves.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

/// Inlining forced where a call would keep the carried values in memory instead of registers.
#if defined(__GNUC__)
#define QUENOR_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define QUENOR_ALWAYS_INLINE inline
#endif

namespace Quenor_Engine::SineBounds {

/// Largest |x| accepted by SinCos (|k| < 2²⁰ keeps k·P1 exact; well inside that).
constexpr double MAX_ARGUMENT = 4096.0;
/// u = 2⁻⁵³, half the spacing of doubles at 1.
constexpr double UNIT_ROUNDOFF = 0x1p-53;
/// SinCos's distance from the true sine and cosine: at most TRUE_BOUND_REL·|value| + TRUE_BOUND_ABS.
constexpr double TRUE_BOUND_REL = 5.0 * UNIT_ROUNDOFF;
constexpr double TRUE_BOUND_ABS = 1e-32;
/// The library's allowed distance from the true sine and cosine, relative to the true value (2 ulp).
constexpr double LIBRARY_BOUND_REL = 4.0 * UNIT_ROUNDOFF;
/// Relative half-width of the bracket about a SinCos value that holds the library's value (12u) and an
/// absolute floor.
constexpr double SINE_BOUND_REL = 12.0 * UNIT_ROUNDOFF;
constexpr double SINE_BOUND_ABS = 1e-30;

namespace detail {
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double ONE_OVER_PI = 0x1.45f306dc9c883p-2;
/// π/2 = P1 + P2 + P3 + 1e-37; P1 and P2 have 33 significant bits.
constexpr double P1 = 0x1.921fb54400000p+0;
constexpr double P2 = 0x1.0b4611a600000p-34;
constexpr double P3 = 0x1.3198a2e037073p-69;
/// 1.5·2⁵²: adding and subtracting it rounds a double of magnitude below 2⁵¹ to an integer.
constexpr double ROUND_TO_INT = 6755399441055744.0;
}  // namespace detail

/// sin x and cos x of |x| ≤ MAX_ARGUMENT (false and nothing written otherwise, NaN included), each
/// within SINE_BOUND_REL·|value| + SINE_BOUND_ABS of the library's sin(x) and cos(x), and within
/// TRUE_BOUND_REL·|value| + TRUE_BOUND_ABS of the true sine and cosine.
QUENOR_ALWAYS_INLINE bool SinCos(double x, double& sinX, double& cosX) {
    using namespace detail;
    if (!(std::fabs(x) <= MAX_ARGUMENT)) return false;
    const double shifted = x * TWO_OVER_PI + ROUND_TO_INT;
    const double k = shifted - ROUND_TO_INT;
    const double r = ((x - k * P1) - k * P2) - k * P3;
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    // Taylor coefficients 1/n! (their rounding is far below the bound), evaluated by Estrin's scheme.
    const double sinPoly = ((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0 + z * (1.0 / 362880.0))) +
                           z4 * ((-1.0 / 39916800.0 + z * (1.0 / 6227020800.0)) +
                                 z2 * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)));
    const double cosPoly =
        ((-0.5 + z * (1.0 / 24.0)) + z2 * (-1.0 / 720.0 + z * (1.0 / 40320.0))) +
        z4 * (((-1.0 / 3628800.0 + z * (1.0 / 479001600.0)) + z2 * (-1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0))) +
              z4 * (-1.0 / 6402373705728000.0));
    const double s = r + (r * z) * sinPoly;
    const double c = 1.0 + z * cosPoly;
    // Quadrant q = k mod 4: sin x = s, c, −s, −c and cos x = c, −s, −c, s. Selected by bit operations,
    // not branches: q is as good as random from one argument to the next.
    const auto q = static_cast<std::uint64_t>(static_cast<std::int64_t>(k));
    const std::uint64_t swap = 0 - (q & 1);  // all ones in the odd quadrants
    const std::uint64_t sBits = std::bit_cast<std::uint64_t>(s), cBits = std::bit_cast<std::uint64_t>(c);
    const std::uint64_t sinBits = ((sBits & ~swap) | (cBits & swap)) ^ (((q >> 1) & 1) << 63);
    const std::uint64_t cosBits = ((cBits & ~swap) | (sBits & swap)) ^ ((((q + 1) >> 1) & 1) << 63);
    sinX = std::bit_cast<double>(sinBits);
    cosX = std::bit_cast<double>(cosBits);
    return true;
}

/// sin x alone of |x| ≤ MAX_ARGUMENT (false and nothing written otherwise): reduction by k·π to
/// |r| ≤ π/2 (π split as 2·P1 + 2·P2 + 2·P3), sin x = (−1)ᵏ·sin r, one Taylor polynomial to r²³
/// (truncation below 6e-21), about half the work of SinCos. sin r = r + r³·P(r²) with P within 3u relative
/// and |r³·P| ≤ 0.41·|r| ≤ 0.65·|sin r|: within 9u·|value| + 1e-32 of the true sine, and within
/// SINE_ONLY_BOUND_REL·|value| + SINE_BOUND_ABS of the library's sin(x).
QUENOR_ALWAYS_INLINE bool Sin(double x, double& sinX) {
    using namespace detail;
    if (!(std::fabs(x) <= MAX_ARGUMENT)) return false;
    const double shifted = x * ONE_OVER_PI + ROUND_TO_INT;
    const double k = shifted - ROUND_TO_INT;
    const double r = ((x - k * (2.0 * P1)) - k * (2.0 * P2)) - k * (2.0 * P3);
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double z8 = z4 * z4;
    const double p =
        (((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0 + z * (1.0 / 362880.0))) +
         z4 * ((-1.0 / 39916800.0 + z * (1.0 / 6227020800.0)) + z2 * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))) +
        z8 * ((-1.0 / 121645100408832000.0 + z * (1.0 / 51090942171709440000.0)) +
              z2 * (-1.0 / 25852016738884976640000.0));
    const double s = r + (r * z) * p;
    const auto odd = static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) & 1;
    sinX = std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) ^ (odd << 63));
    return true;
}

/// Sin of N arguments at once, as one loop the compiler may vectorize (every lane performs the same
/// rounded operations, so the values are Sin's). False, nothing written, when an argument is out of range.
template <int N>
inline bool SinArray(const double (&x)[N], double (&sinX)[N]) {
    using namespace detail;
    bool inRange = true;
    for (int i = 0; i < N; ++i) inRange &= std::fabs(x[i]) <= MAX_ARGUMENT;  // false for NaN
    if (!inRange) return false;
    for (int i = 0; i < N; ++i) {
        const double shifted = x[i] * ONE_OVER_PI + ROUND_TO_INT;
        const double k = shifted - ROUND_TO_INT;
        const double r = ((x[i] - k * (2.0 * P1)) - k * (2.0 * P2)) - k * (2.0 * P3);
        const double z = r * r;
        const double z2 = z * z;
        const double z4 = z2 * z2;
        const double z8 = z4 * z4;
        const double p =
            (((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0 + z * (1.0 / 362880.0))) +
             z4 * ((-1.0 / 39916800.0 + z * (1.0 / 6227020800.0)) +
                   z2 * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))) +
            z8 * ((-1.0 / 121645100408832000.0 + z * (1.0 / 51090942171709440000.0)) +
                  z2 * (-1.0 / 25852016738884976640000.0));
        const double s = r + (r * z) * p;
        // k's parity is the lowest mantissa bit of `shifted` (k = shifted − 1.5·2⁵², |k| < 2⁵¹).
        const std::uint64_t odd = std::bit_cast<std::uint64_t>(shifted) & 1;
        sinX[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) ^ (odd << 63));
    }
    return true;
}

/// Relative half-width of the bracket about a Sin value that holds the library's value: 9u own, 4u the
/// library's, u the rounding of the bracket ends, with room.
constexpr double SINE_ONLY_BOUND_REL = 16.0 * UNIT_ROUNDOFF;

/// Half-width of the bracket about a value v returned by Sin that holds the library's value.
inline double SinBound(double v) { return SINE_ONLY_BOUND_REL * std::fabs(v) + SINE_BOUND_ABS; }

/// Half-width of the bracket about a value v returned by SinCos that holds the library's value.
inline double Bound(double v) { return SINE_BOUND_REL * std::fabs(v) + SINE_BOUND_ABS; }

/// Half-width of the bracket about an approximation v known to lie within `trueBound` of the true sine
/// or cosine that holds the library's value: trueBound + 4u·(|v| + trueBound) for the library's error,
/// u·|v| for the rounding of the bracket ends, and a relative margin for the rounding of this sum.
inline double LibraryBound(double v, double trueBound) {
    return (trueBound + 5.0 * UNIT_ROUNDOFF * std::fabs(v)) * (1.0 + 0x1p-30) + SINE_BOUND_ABS;
}

}  // namespace Quenor_Engine::SineBounds
