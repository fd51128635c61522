#include "transform/GeoGaussProjection.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/Angle.h"
#include "transform/SineBounds.h"

namespace Quenor_Engine {

namespace {
/// Successive footpoint latitudes closer than this (radians) end the iteration.
constexpr double FOOTPOINT_TOLERANCE = 1e-15;
}  // namespace

GeoGaussProjection::Series GeoGaussProjection::Series::Of(double longAxis, double shortAxis) {
    Series s;
    s.a = longAxis;
    s.b = shortAxis;
    const double a2 = longAxis * longAxis;
    const double b2 = shortAxis * shortAxis;
    s.e2 = (a2 - b2) / a2;
    s.ep2 = (a2 - b2) / b2;
    const double e2 = s.e2;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e6 * e2;
    const double e10 = e8 * e2;
    // Meridian arc series in powers of e² (all fractions have power-of-two denominators: exact).
    s.A = 1.0 + 3.0 / 4.0 * e2 + 45.0 / 64.0 * e4 + 175.0 / 256.0 * e6 + 11025.0 / 16384.0 * e8 +
          43659.0 / 65536.0 * e10;
    const double B2 = 3.0 / 4.0 * e2 + 15.0 / 16.0 * e4 + 525.0 / 512.0 * e6 + 2205.0 / 2048.0 * e8 +
                      72765.0 / 65536.0 * e10;
    const double B4 = 15.0 / 64.0 * e4 + 105.0 / 256.0 * e6 + 2205.0 / 4096.0 * e8 + 10395.0 / 16384.0 * e10;
    const double B6 = 35.0 / 512.0 * e6 + 315.0 / 2048.0 * e8 + 31185.0 / 131072.0 * e10;
    const double B8 = 315.0 / 16384.0 * e8 + 3465.0 / 65536.0 * e10;
    const double B10 = 693.0 / 131072.0 * e10;
    s.h2 = B2 / 2.0;
    s.h4 = B4 / 4.0;
    s.h6 = B6 / 6.0;
    s.h8 = B8 / 8.0;
    s.h10 = B10 / 10.0;
    s.arcFactor = longAxis * (1.0 - e2);
    s.positiveTerms = std::isfinite(s.A) && s.A > 0.0 && std::isfinite(s.h2) && s.h2 > 0.0 && s.h4 > 0.0 &&
                      s.h6 > 0.0 && s.h8 > 0.0 && s.h10 > 0.0;
    s.q[0] = (s.h2 - s.h6 + s.h10) / s.A;
    s.q[1] = (4.0 * s.h8 - 2.0 * s.h4) / s.A;
    s.q[2] = (4.0 * s.h6 - 12.0 * s.h10) / s.A;
    s.q[3] = -8.0 * s.h8 / s.A;
    s.q[4] = 16.0 * s.h10 / s.A;
    if (s.positiveTerms) {
        constexpr double u = SineBounds::UNIT_ROUNDOFF;
        const double h[5] = {s.h2, -s.h4, s.h6, -s.h8, s.h10};
        s.H = (s.h2 + s.h4 + s.h6 + s.h8 + s.h10) / s.A * (1.0 + 16.0 * u);
        s.L = (2.0 * s.h2 + 4.0 * s.h4 + 6.0 * s.h6 + 8.0 * s.h8 + 10.0 * s.h10) / s.A * (1.0 + 16.0 * u);
        s.stepError = 32.0 * u * s.H;
        // Distances of the computed sines and cosines of 2B₀ … 10B₀ from the true ones (SinCos and the
        // multiple-angle formulas), as for the brackets of the footpoint steps.
        const double sineError[5] = {8.0 * u, 64.0 * u, 512.0 * u, 1024.0 * u, 2048.0 * u};
        const double reach = 1.005 * s.H;  // largest |B − B₀| of the trajectories
        double factorial = 1.0, power = 1.0, coefficientError = 0.0, truncation = 0.0;
        for (int j = 0; j < 6; ++j) {
            if (j > 0) factorial *= j;
            const double sign = (j % 4 == 2 || j % 4 == 3) ? -1.0 : 1.0;
            double weightError = 0.0;
            for (int m = 0; m < 5; ++m) {
                s.taylor[j][m] = sign * h[m] * std::pow(2.0 * (m + 1), j) / factorial / s.A;
                // The coefficient's inputs' errors, plus 24u for the weight's own rounding, the dot product
                // and the polynomial's evaluation.
                weightError += std::fabs(s.taylor[j][m]) * (sineError[m] + 24.0 * u);
            }
            coefficientError += weightError * power;
            power *= reach;
        }
        // Taylor's remainder of each sine of degree 5: |2(m+1)Δ|⁶/6!.
        for (int m = 0; m < 5; ++m) truncation += std::fabs(h[m]) / s.A * std::pow(2.0 * (m + 1) * reach, 6) / 720.0;
        s.taylorError = (coefficientError + truncation) * (1.0 + 1e-6) + 1e-300;
        s.contraction = 1.0 / (1.0 - s.L) * (1.0 + 0x1p-40);
        s.enclosed = std::isfinite(s.taylorError) && s.H < 0.004 && s.L < 0.02;
    }
    return s;
}

GeoGaussProjection::GeoGaussProjection(EllipsoidType type, double centerMeridian)
    : CenterMeridian(centerMeridian), Ellipsoid(type),
      m_series(Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis)) {}

GeoGaussProjection::GeoGaussProjection(double longAxis, double shortAxis, double alfa, double centerMeridian)
    : CenterMeridian(centerMeridian), Ellipsoid(longAxis, shortAxis, alfa),
      m_series(Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis)) {}

namespace {

/// Meridian arc length (metres) to latitude B (radians).
inline double Arc(const GeoGaussProjection::Series& s, double B) {
    return s.arcFactor * (s.A * B - s.h2 * std::sin(2.0 * B) + s.h4 * std::sin(4.0 * B) -
                          s.h6 * std::sin(6.0 * B) + s.h8 * std::sin(8.0 * B) - s.h10 * std::sin(10.0 * B));
}

/// One step of the footpoint iteration from B, the five sines taken from the C library.
inline double FootpointStep(const GeoGaussProjection::Series& s, double B0, double B) {
    return B0 + (s.h2 * std::sin(2.0 * B) - s.h4 * std::sin(4.0 * B) + s.h6 * std::sin(6.0 * B) -
                 s.h8 * std::sin(8.0 * B) + s.h10 * std::sin(10.0 * B)) /
                    s.A;
}

/// The step's sum h2·sin 2B − h4·sin 4B + h6·sin 6B − h8·sin 8B + h10·sin 10B on given sine values, in the
/// same order of operations.
inline double FootpointSum(const GeoGaussProjection::Series& s, double s2, double s4, double s6, double s8,
                           double s10) {
    return s.h2 * s2 - s.h4 * s4 + s.h6 * s6 - s.h8 * s8 + s.h10 * s10;
}

/// The footpoint steps decided without the library's sines where that can be proven.
///
/// Each step needs the library's sin 2B … sin 10B. sin 2B and cos 2B are carried from step to step with
/// bounds on their distance from the true values: computed afresh by SineBounds, or advanced from the
/// previous step's angle by the rotation through h = 2B' − 2B (|h| ≤ 2⁻⁶, short Taylor series of sin h
/// and cos h − 1), which costs a fraction of a fresh evaluation. sin 4B … sin 10B follow by the double- and
/// sum-angle formulas. While sin 2B and cos 2B lie within δ ≤ 12u of the truth (u = 2⁻⁵³) and |B| ≤ 2,
/// these lie within 4δ + 6u, 10δ + 25u, 16δ + 16u and 34δ + 50u of the library's sin 4B … sin 10B (the
/// formulas' errors, the rounding of 6B and 10B, the library's 2 ulp, the rounding of the bracket ends):
/// below the 64u, 512u, 1024u and 2048u the brackets allow.
///
/// The step is monotone in every sine (all coefficients positive): increasing in sin 2B, 6B, 10B,
/// decreasing in sin 4B, 8B. Evaluated in the step's own order of operations at the two extreme corners
/// of the brackets, equal results are the step's result with the library's sines. When the corners
/// differ, sin 2B, which carries nearly all the weight, is taken from the library and the corners tried
/// once more; when they still differ the step is computed with the library's five sines.
///
/// The next angle is started from a speculative value of the step, the same sum at the middle of the
/// brackets multiplied by 1/A, which is nearly always the decided value; it is checked against that and
/// replaced when it is not, so only the check, not the next step, waits for the decision.
/// Half-widths of the brackets about sin 4B … sin 10B from the multiple-angle formulas (see above).
constexpr double BRACKET_E4 = 64.0 * SineBounds::UNIT_ROUNDOFF, BRACKET_E6 = 512.0 * SineBounds::UNIT_ROUNDOFF,
                 BRACKET_E8 = 1024.0 * SineBounds::UNIT_ROUNDOFF, BRACKET_E10 = 2048.0 * SineBounds::UNIT_ROUNDOFF;
/// Largest |B| (radians) for which the brackets hold (10B well inside SineBounds' range, the rounding of
/// 6B and 10B within the budget).
constexpr double BRACKET_MAX_B = 2.0;

class BracketedFootpoint {
public:
    BracketedFootpoint(const GeoGaussProjection::Series& s, double B0) : m_s(s), m_B0(B0) {}

    /// What one step left: the iteration goes on, ended with its result, or hands back to the plain
    /// iteration at the current B and k.
    enum class StepEnd { Continue, Done, Plain };

    /// Starts at B (the first step's argument). False when the plain iteration must take it from here.
    QUENOR_ALWAYS_INLINE bool Start(double B) { return std::fabs(B) <= MAX_B && Fresh(B); }

    /// One step of the iteration from B at step k (k < MAX_BF_ITERATIONS): Done with `result` when the
    /// tolerance is met, Plain with B and k at the first step the plain iteration takes, else Continue with
    /// B the next argument and k counted on.
    QUENOR_ALWAYS_INLINE StepEnd Step(double& B, int& k, double& result) {
        const double s2 = m_sin, c2 = m_cos;
        const double s4 = 2.0 * s2 * c2;
        const double c4 = 1.0 - 2.0 * (s2 * s2);
        const double s6 = s4 * c2 + c4 * s2;
        const double s8 = 2.0 * s4 * c4;
        const double c8 = 1.0 - 2.0 * (s4 * s4);
        const double s10 = s8 * c2 + c8 * s2;
        // The speculative next angle by the shortest chain: sin 2jB = sin 2B·U_{j−1}(cos 2B) (Chebyshev
        // polynomials of the second kind), so the step's sum is sin 2B·Q(cos 2B) with Q of degree 4,
        // evaluated by Estrin's scheme while the multiples and the brackets are formed beside it (Q's
        // coefficients come with the series, computed once per ellipsoid).
        const double* q = m_s.q;
        const double c2c2 = c2 * c2;
        const double speculative = m_B0 + s2 * ((q[0] + c2 * q[1]) + c2c2 * ((q[2] + c2 * q[3]) + c2c2 * q[4]));

        const double e2 = SineBounds::LibraryBound(s2, m_sinBound);
        const double lo4 = s4 - E4, hi4 = s4 + E4, lo6 = s6 - E6, hi6 = s6 + E6;
        const double lo8 = s8 - E8, hi8 = s8 + E8, lo10 = s10 - E10, hi10 = s10 + E10;
        const double low = m_B0 + FootpointSum(m_s, s2 - e2, hi4, lo6, hi8, lo10) / m_s.A;
        const double high = m_B0 + FootpointSum(m_s, s2 + e2, lo4, hi6, lo8, hi10) / m_s.A;
        double next = speculative;
        if (!(low == high && low == speculative)) [[unlikely]] {
            if (low == high) {
                next = low;
            } else {
                const double libS2 = std::sin(2.0 * B);
                const double low2 = m_B0 + FootpointSum(m_s, libS2, hi4, lo6, hi8, lo10) / m_s.A;
                const double high2 = m_B0 + FootpointSum(m_s, libS2, lo4, hi6, lo8, hi10) / m_s.A;
                next = low2 == high2 ? low2 : FootpointStep(m_s, m_B0, B);
            }
        }
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) {
            result = next;
            return StepEnd::Done;
        }
        const double previous = B;
        B = next;
        ++k;
        if (!(std::fabs(next) <= MAX_B)) return StepEnd::Plain;
        if (!Advance(2.0 * next - 2.0 * previous) && !Fresh(next)) return StepEnd::Plain;
        if (k >= GeoGaussProjection::MAX_BF_ITERATIONS) {
            result = B;
            return StepEnd::Done;
        }
        return StepEnd::Continue;
    }

    /// Runs the iteration from B at step k. True with `result` when it ended (tolerance met or step
    /// limit); false with B and k at the first step it hands back to the plain iteration.
    QUENOR_ALWAYS_INLINE bool Run(double& B, int& k, double& result) {
        if (!Start(B)) return false;
        for (;;) {
            const StepEnd end = Step(B, k, result);
            if (end == StepEnd::Done) return true;
            if (end == StepEnd::Plain) return false;
        }
    }

private:
    static constexpr double u = SineBounds::UNIT_ROUNDOFF;
    static constexpr double MAX_B = BRACKET_MAX_B;
    /// Largest distance of the carried sin 2B, cos 2B from the true values for the brackets of 4B … 10B.
    static constexpr double MAX_CARRIED_BOUND = 12.0 * u;
    /// Largest rotation for the short series of Advance.
    static constexpr double MAX_ROTATION = 0x1p-6;
    /// Largest rotation for the shortest series (the terms dropped are below 1e-21 relative).
    static constexpr double SHORT_ROTATION = 0x1p-16;
    /// Largest rotation for the first-order form (the terms dropped are below u/4).
    static constexpr double TINY_ROTATION = 0x1p-27;
    /// Absolute floor added to the carried bounds at every rotation.
    static constexpr double CARRY_FLOOR = 1e-30;
    static constexpr double E4 = BRACKET_E4, E6 = BRACKET_E6, E8 = BRACKET_E8, E10 = BRACKET_E10;

    /// sin 2B and cos 2B afresh.
    QUENOR_ALWAYS_INLINE bool Fresh(double B) {
        if (!SineBounds::SinCos(2.0 * B, m_sin, m_cos)) return false;
        m_sinBound = SineBounds::TRUE_BOUND_REL * std::fabs(m_sin) + SineBounds::TRUE_BOUND_ABS;
        m_cosBound = SineBounds::TRUE_BOUND_REL * std::fabs(m_cos) + SineBounds::TRUE_BOUND_ABS;
        return true;
    }

    /// Rotates (sin 2B, cos 2B) through the angle h (the computed 2B' − 2B; its rounding, at most u·|h|, is
    /// part of the bounds). sin h = h + h³·P(h²) and cos h − 1 = h²·Q(h²) to h⁷ and h⁸, or to h³ and h⁴ when
    /// |h| ≤ 2⁻¹⁶: truncation below 1e-20·|h| and 1e-23·h², evaluation within 2u·|h| and 3u·h². With σ, γ
    /// the bounds of sin 2B, cos 2B:
    ///   σ' ≤ σ(1 + h²/2) + γ|h| + 4u|h|(|c| + γ) + 5u·h²(|s| + σ) + u|s'| + u|h|, and γ' alike.
    /// With σ, γ ≤ 12u, |s|, |c| ≤ 1 + 12u and h² ≤ |h|/64 all but σ + u|s'| stays below 18.1u·|h|, so
    /// σ' = σ + u(|s'| + 19|h|) + CARRY_FLOOR bounds it, the floor covering the rounding of this sum
    /// (below 3u·σ' ≤ 5e-31). When |h| ≤ 2⁻²⁷ the rotation is s' = s + c·h, c' = c − s·h: dropping
    /// h³/6 and h²/2·(|s| + σ) ≤ u/4·(|s'| + |h| + σ) adds at most 0.26u|s'| + 0.3u|h| + 4e-32 to the same
    /// sum, covered by σ' = σ + u(1.5|s'| + 19|h|) + CARRY_FLOOR. False (nothing changed) when the rotation
    /// is too large or the bounds would exceed MAX_CARRIED_BOUND.
    QUENOR_ALWAYS_INLINE bool Advance(double h) {
        const double ah = std::fabs(h);
        if (!(ah <= MAX_ROTATION)) return false;
        const double s = m_sin, c = m_cos;
        if (ah <= TINY_ROTATION) {
            // sin h = h and cos h = 1 to within |h|³/6 and h²/2 ≤ u/4: the rotation's first-order form.
            const double s1 = s + c * h;
            const double c1 = c - s * h;
            return Carry(s1, c1, 1.5, ah);
        }
        const double z = h * h;
        double sinH, cosH1;
        if (ah <= SHORT_ROTATION) {
            sinH = h + (h * z) * (-1.0 / 6.0);
            cosH1 = z * (-0.5 + z * (1.0 / 24.0));
        } else {
            const double z2 = z * z;
            sinH = h + (h * z) * ((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0));
            cosH1 = z * ((-0.5 + z * (1.0 / 24.0)) + z2 * (-1.0 / 720.0 + z * (1.0 / 40320.0)));
        }
        const double s1 = s + (c * sinH + s * cosH1);
        const double c1 = c + (c * cosH1 - s * sinH);
        return Carry(s1, c1, 1.0, ah);
    }

    /// Takes the rotated values with their bounds σ + u(lead·|s'| + 19|h|) + CARRY_FLOOR (and for the
    /// cosine alike); false, nothing changed, when a bound would exceed MAX_CARRIED_BOUND.
    QUENOR_ALWAYS_INLINE bool Carry(double s1, double c1, double lead, double ah) {
        const double sinBound = m_sinBound + (u * (lead * std::fabs(s1) + 19.0 * ah) + CARRY_FLOOR);
        const double cosBound = m_cosBound + (u * (lead * std::fabs(c1) + 19.0 * ah) + CARRY_FLOOR);
        if (!(sinBound <= MAX_CARRIED_BOUND && cosBound <= MAX_CARRIED_BOUND)) return false;
        m_sin = s1;
        m_cos = c1;
        m_sinBound = sinBound;
        m_cosBound = cosBound;
        return true;
    }

    const GeoGaussProjection::Series& m_s;
    const double m_B0;
    double m_sin = 0.0, m_cos = 0.0, m_sinBound = 0.0, m_cosBound = 0.0;
};

/// The meridian arc to B as two brackets [low, high] that hold Arc(s, B), its five sines from SineBounds
/// (sin 2B, cos 2B afresh, within 5u of the truth; the multiples as in the footpoint steps), or with the
/// library's sin 2B when `libSin2B` is given (not NaN). The arc falls with sin 2B, 6B, 10B and rises with
/// sin 4B, 8B (positive coefficients and a(1 − e²)), so the extreme corners, evaluated in Arc's own order
/// of operations, bound it. False for |B| > BRACKET_MAX_B, NaN, or an ellipsoid without positive
/// coefficients.
inline bool BracketedArc(const GeoGaussProjection::Series& s, double B, double libSin2B, double& low,
                         double& high) {
    if (!s.positiveTerms || !(s.arcFactor > 0.0) || !(std::fabs(B) <= BRACKET_MAX_B)) return false;
    double s2 = 0.0, c2 = 0.0;
    SineBounds::SinCos(2.0 * B, s2, c2);
    const double s4 = 2.0 * s2 * c2;
    const double c4 = 1.0 - 2.0 * (s2 * s2);
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2.0 * s4 * c4;
    const double c8 = 1.0 - 2.0 * (s4 * s4);
    const double s10 = s8 * c2 + c8 * s2;
    const bool given = !std::isnan(libSin2B);
    const double e2 = given ? 0.0 : SineBounds::Bound(s2);
    const double mid2 = given ? libSin2B : s2;
    low = s.arcFactor * (s.A * B - s.h2 * (mid2 + e2) + s.h4 * (s4 - BRACKET_E4) - s.h6 * (s6 + BRACKET_E6) +
                         s.h8 * (s8 - BRACKET_E8) - s.h10 * (s10 + BRACKET_E10));
    high = s.arcFactor * (s.A * B - s.h2 * (mid2 - e2) + s.h4 * (s4 + BRACKET_E4) - s.h6 * (s6 - BRACKET_E6) +
                          s.h8 * (s8 + BRACKET_E8) - s.h10 * (s10 - BRACKET_E10));
    return true;
}

/// The plain iteration from B at step k, as the reference gives it.
inline double PlainFootpoint(const GeoGaussProjection::Series& s, double B0, double B, int k) {
    for (; k < GeoGaussProjection::MAX_BF_ITERATIONS; ++k) {
        const double next = FootpointStep(s, B0, B);
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) return next;
        B = next;
    }
    return B;
}

/// The footpoint iteration decided at its end alone, or false (then the stepwise decision is taken).
///
/// Let Xⱼ be the exact trajectory from X₀ = B₀ (true sines, no rounding) and Bⱼ the iteration's own
/// iterates. A step with the library's sines is within stepError of the exact step and then rounded
/// (half an ulp), and the step contracts distances by L, so |Bⱼ − Xⱼ| ≤ E = (ulp/2 + stepError)/(1 − L),
/// ulp bounding the spacing of doubles at every iterate (|Bⱼ − B₀| ≤ H·(1 + 32u) plus half an ulp). A
/// cheap trajectory B₀ + eⱼ, eⱼ₊₁ the Taylor polynomial of the step about B₀ at eⱼ (not rounded to the
/// grid of the iterates: the chain from one step to the next is the polynomial alone), keeps
/// |B₀ + eⱼ − Xⱼ| ≤ E' = taylorError/(1 − L). Then:
///  - the iteration did not stop before step m when |eⱼ − eⱼ₋₁| ≥ 1e-15 + 2(E + E') for j < m;
///  - the last-but-one iterate lies within ρ = |lo| + E' + E of the double c = B₀ + e − lo nearest
///    B₀ + e; one step bracketed over [c − ρ, c + ρ] (sin 2B and cos 2B of c widened by 2ρ, the multiples
///    as in the stepwise brackets, which hold while the widened bound stays within 12u) gives the
///    iteration's last iterate when both corners agree, or else when the library's sin 2B at each double
///    of the interval gives the same double;
///  - that iterate ends the iteration when it lies within 1e-15 − ρ of c.
/// When the last step or its tolerance test is not decided so (or an earlier test is not clear), the
/// iterate before it is made exact the same way from the enclosure of its predecessor, its own test
/// decided there, and the iteration goes on step by step from it (BracketedFootpoint). Points the
/// enclosure does not serve (|B₀| below 1e-3 or near the poles, ellipsoids far flatter than the Earth's)
/// take the stepwise decision from the start. Every path gives the double the plain iteration gives.
class EnclosedFootpoint {
public:
    EnclosedFootpoint(const GeoGaussProjection::Series& s, double B0) : m_s(s), m_B0(B0) {}

    /// False when the enclosure does not serve this arc (then the stepwise decision is taken).
    QUENOR_ALWAYS_INLINE bool Start() {
        const GeoGaussProjection::Series& s = m_s;
        const double B0 = m_B0;
        const double a0 = std::fabs(B0);
        if (!s.enclosed || !(a0 >= 1e-3) || !(a0 + 2.0 * s.H <= 1.5)) return false;
        if (!SineBounds::SinCos(2.0 * B0, m_s2, m_c2)) return false;
        const double s2 = m_s2, c2 = m_c2;
        const double s4 = 2.0 * s2 * c2, c4 = 1.0 - 2.0 * (s2 * s2);
        const double s6 = s4 * c2 + c4 * s2, c6 = c4 * c2 - s4 * s2;
        const double s8 = 2.0 * s4 * c4, c8 = 1.0 - 2.0 * (s4 * s4);
        const double s10 = s8 * c2 + c8 * s2, c10 = c8 * c2 - s8 * s2;
        for (int j = 0; j < 6; ++j) {
            const double* w = s.taylor[j];
            m_t[j] = (j % 2 == 0) ? ((w[0] * s2 + w[1] * s4) + (w[2] * s6 + w[3] * s8)) + w[4] * s10
                                  : ((w[0] * c2 + w[1] * c4) + (w[2] * c6 + w[3] * c8)) + w[4] * c10;
        }
        // The spacing of doubles at the largest iterate: 2⁻⁵² times the power of two at or below it.
        const double top = (a0 + 1.005 * s.H) * (1.0 + 0x1p-40);
        const double ulp = 0x1p-52 * std::bit_cast<double>(std::bit_cast<std::uint64_t>(top) & 0x7ff0000000000000ULL);
        m_E = (0.5 * ulp + s.stepError) * s.contraction;
        m_Ec = s.taylorError * s.contraction;
        m_apart = (FOOTPOINT_TOLERANCE + 2.0 * (m_E + m_Ec)) * (1.0 + 0x1p-40);
        m_reach = 1.005 * s.H;
        return true;
    }

    /// One step of the cheap trajectory: true while it goes on; false when it stopped (its own steps met
    /// the tolerance, or a step's tolerance test is not clear) or failed (then Finish fails).
    QUENOR_ALWAYS_INLINE bool Step() {
        const double d = m_e;
        if (!(std::fabs(d) <= m_reach)) return Fail();
        const double d2 = d * d;
        const double* t = m_t;
        const double next = ((t[0] + t[1] * d) + d2 * (t[2] + t[3] * d)) + (d2 * d2) * (t[4] + t[5] * d);
        // Exact or all but (moves of one sign within a factor of two); the margins of `apart` cover a rounding.
        const double moved = std::fabs(next - d);
        if (moved < FOOTPOINT_TOLERANCE) return false;
        if (!(moved >= m_apart)) {
            m_clear = false;
            return false;
        }
        m_ep = m_e;
        m_e = next;
        if (++m_k >= 20) return Fail();
        return true;
    }

    /// After the cheap trajectory stopped: the iteration's result, or false.
    QUENOR_ALWAYS_INLINE bool Finish(double& result) {
        if (m_failed || m_k == 0) return false;  // at B₀ itself: the stepwise decision
        double last, rho;
        double c, lo;
        Centre(m_e, c, lo);
        if (m_clear && StepOver(c, lo, last, rho) &&
            (std::fabs(last - c) + rho) * (1.0 + 0x1p-40) < FOOTPOINT_TOLERANCE) {
            result = last;
            return true;
        }
        // Step k + 1's tolerance test undecided (or the step itself): iterate k made exact from the
        // enclosure of iterate k − 1, its own test decided there, and the stepwise decision from it on.
        double Bk;
        Centre(m_ep, c, lo);
        if (!StepOver(c, lo, Bk, rho)) return false;
        const double moved = std::fabs(Bk - c);
        if ((moved + rho) * (1.0 + 0x1p-40) < FOOTPOINT_TOLERANCE) {
            result = Bk;
            return true;
        }
        if (!((moved - rho) * (1.0 - 0x1p-40) >= FOOTPOINT_TOLERANCE)) return false;
        double B = Bk;
        int k = m_k;
        if (BracketedFootpoint(m_s, m_B0).Run(B, k, result)) return true;
        result = PlainFootpoint(m_s, m_B0, B, k);
        return true;
    }

private:
    static constexpr double u = SineBounds::UNIT_ROUNDOFF;

    QUENOR_ALWAYS_INLINE bool Fail() {
        m_failed = true;
        return false;
    }

    /// The double nearest B₀ + e and its distance from B₀ + e (TwoSum, exact).
    QUENOR_ALWAYS_INLINE void Centre(double e, double& c, double& lo) const {
        c = m_B0 + e;
        const double bv = c - m_B0;
        lo = (m_B0 - (c - bv)) + (e - bv);
    }

    /// The step from every B within ρ of the cheap iterate `center` (its TwoSum error `err`): false when
    /// it is not one double, else true with that double in `value` and ρ in `radius`.
    QUENOR_ALWAYS_INLINE bool StepOver(double center, double err, double& value, double& radius) const {
        const GeoGaussProjection::Series& s = m_s;
        const double B0 = m_B0, s2 = m_s2, c2 = m_c2, E = m_E, Ec = m_Ec;
        const double rho = (std::fabs(err) + s.taylorError + s.L * Ec + E) * (1.0 + 0x1p-40);
        radius = rho;
        // sin 2B and cos 2B at the centre: those of 2B₀ rotated through h = 2(center − B₀) (exact,
        // |h| ≤ 2·reach < 2⁻⁶) by the short series, with the bounds of BracketedFootpoint::Advance, widened
        // by 2ρ for the distance of B from the centre.
        const double h = 2.0 * (center - B0);
        const double ah = std::fabs(h);
        if (!(ah <= 0x1p-6)) return false;
        const double z = h * h, z2 = z * z;
        const double sinH = h + (h * z) * ((-1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * (-1.0 / 5040.0));
        const double cosH1 = z * ((-0.5 + z * (1.0 / 24.0)) + z2 * (-1.0 / 720.0 + z * (1.0 / 40320.0)));
        const double bs2 = s2 + (c2 * sinH + s2 * cosH1);
        const double bc2 = c2 + (c2 * cosH1 - s2 * sinH);
        const double sinTrue = ((SineBounds::TRUE_BOUND_REL * std::fabs(s2) + SineBounds::TRUE_BOUND_ABS) +
                                (u * (std::fabs(bs2) + 19.0 * ah) + 1e-30) + 2.0 * rho) * (1.0 + 0x1p-40);
        const double cosTrue = ((SineBounds::TRUE_BOUND_REL * std::fabs(c2) + SineBounds::TRUE_BOUND_ABS) +
                                (u * (std::fabs(bc2) + 19.0 * ah) + 1e-30) + 2.0 * rho) * (1.0 + 0x1p-40);
        if (!(sinTrue <= 11.0 * u && cosTrue <= 11.0 * u)) return false;
        const double bs4 = 2.0 * bs2 * bc2;
        const double bc4 = 1.0 - 2.0 * (bs2 * bs2);
        const double bs6 = bs4 * bc2 + bc4 * bs2;
        const double bs8 = 2.0 * bs4 * bc4;
        const double bc8 = 1.0 - 2.0 * (bs4 * bs4);
        const double bs10 = bs8 * bc2 + bc8 * bs2;
        const double lo4 = bs4 - BRACKET_E4, hi4 = bs4 + BRACKET_E4, lo6 = bs6 - BRACKET_E6, hi6 = bs6 + BRACKET_E6;
        const double lo8 = bs8 - BRACKET_E8, hi8 = bs8 + BRACKET_E8, lo10 = bs10 - BRACKET_E10,
                     hi10 = bs10 + BRACKET_E10;
        const double e2 = SineBounds::LibraryBound(bs2, sinTrue);
        const double low = B0 + FootpointSum(s, bs2 - e2, hi4, lo6, hi8, lo10) / s.A;
        const double high = B0 + FootpointSum(s, bs2 + e2, lo4, hi6, lo8, hi10) / s.A;
        value = low;
        if (low == high) return true;
        // Undecided over the whole interval: the library's sin 2B at each double B of it (a few), the
        // other sines still bracketed; decided when every one of them gives the same double.
        auto decided = [&](double B, double& v) {
            const double libS2 = std::sin(2.0 * B);
            v = B0 + FootpointSum(s, libS2, hi4, lo6, hi8, lo10) / s.A;
            return v == B0 + FootpointSum(s, libS2, lo4, hi6, lo8, hi10) / s.A;
        };
        if (!decided(center, value)) return false;
        double v;
        int count = 0;
        // The differences below are exact (doubles of one sign within a factor of two).
        for (double B = std::nextafter(center, -INFINITY); center - B <= rho; B = std::nextafter(B, -INFINITY))
            if (++count > 4 || !decided(B, v) || v != value) return false;
        for (double B = std::nextafter(center, INFINITY); B - center <= rho; B = std::nextafter(B, INFINITY))
            if (++count > 8 || !decided(B, v) || v != value) return false;
        return true;
    }

    const GeoGaussProjection::Series& m_s;
    const double m_B0;
    /// sin 2B₀, cos 2B₀ (SinCos) and the Taylor coefficients of the step about B₀.
    double m_s2 = 0.0, m_c2 = 0.0, m_t[6] = {};
    /// E, E', the clear distance of successive iterates, and the largest |B − B₀|.
    double m_E = 0.0, m_Ec = 0.0, m_apart = 0.0, m_reach = 0.0;
    /// The cheap iterates k and k − 1 less B₀ (unrounded to the grid of the iterates).
    double m_e = 0.0, m_ep = 0.0;
    int m_k = 0;
    bool m_clear = true, m_failed = false;
};

/// The enclosed footpoint of one arc (B₀ its first argument), or false.
QUENOR_ALWAYS_INLINE bool Enclosed(const GeoGaussProjection::Series& s, double B0, double& result) {
    EnclosedFootpoint f(s, B0);
    if (!f.Start()) return false;
    while (f.Step()) {
    }
    return f.Finish(result);
}

/// Footpoint latitude (radians) of the meridian arc x (metres), step by step: every step gives the double
/// the step with the library's five sines gives, decided from brackets where possible, else computed so.
inline double SteppedFootpoint(const GeoGaussProjection::Series& s, double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const double B0 = x / (s.arcFactor * s.A);
    double B = B0;
    int k = 0;
    if (s.positiveTerms) {
        double result;
        if (BracketedFootpoint(s, B0).Run(B, k, result)) return result;
    }
    for (; k < GeoGaussProjection::MAX_BF_ITERATIONS; ++k) {
        const double next = FootpointStep(s, B0, B);
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) return next;
        B = next;
    }
    return B;
}

/// Footpoint latitude (radians) of the meridian arc x (metres): the iteration's own result, decided at its
/// end where the enclosure allows, else step by step.
inline double Footpoint(const GeoGaussProjection::Series& s, double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const double B0 = x / (s.arcFactor * s.A);
    double B = B0;
    int k = 0;
    if (s.positiveTerms) {
        double result;
        if (Enclosed(s, B0, result)) return result;
        if (BracketedFootpoint(s, B0).Run(B, k, result)) return result;
    }
    for (; k < GeoGaussProjection::MAX_BF_ITERATIONS; ++k) {
        const double next = FootpointStep(s, B0, B);
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) return next;
        B = next;
    }
    return B;
}


/// Footpoint latitudes of two arcs at once: the two iterations advance in lockstep, so that the processor
/// overlaps their dependency chains; each lane performs exactly the operations Footpoint performs (the same
/// doubles).
inline void Footpoint2(const GeoGaussProjection::Series& s, double xa, double xb, double& ra, double& rb) {
    if (!s.positiveTerms || !std::isfinite(xa) || !std::isfinite(xb)) {
        ra = Footpoint(s, xa);
        rb = Footpoint(s, xb);
        return;
    }
    {
        // Both decided at their ends (the two computations overlap in the processor), else the stepwise
        // decision for the one left, or both in lockstep.
        EnclosedFootpoint fa(s, xa / (s.arcFactor * s.A)), fb(s, xb / (s.arcFactor * s.A));
        const bool startA = fa.Start(), startB = fb.Start();
        bool onA = startA, onB = startB;
        while (onA && onB) {
            onA = fa.Step();
            onB = fb.Step();
        }
        while (onA) onA = fa.Step();
        while (onB) onB = fb.Step();
        const bool doneA = startA && fa.Finish(ra);
        const bool doneB = startB && fb.Finish(rb);
        if (doneA && doneB) return;
        if (doneA || doneB) {
            if (!doneA) ra = SteppedFootpoint(s, xa);
            if (!doneB) rb = SteppedFootpoint(s, xb);
            return;
        }
    }
    using End = BracketedFootpoint::StepEnd;
    const double B0a = xa / (s.arcFactor * s.A), B0b = xb / (s.arcFactor * s.A);
    BracketedFootpoint fa(s, B0a), fb(s, B0b);
    double Ba = B0a, Bb = B0b;
    int ka = 0, kb = 0;
    End ea = fa.Start(Ba) ? End::Continue : End::Plain;
    End eb = fb.Start(Bb) ? End::Continue : End::Plain;
    while (ea == End::Continue && eb == End::Continue) {
        ea = fa.Step(Ba, ka, ra);
        eb = fb.Step(Bb, kb, rb);
    }
    while (ea == End::Continue) ea = fa.Step(Ba, ka, ra);
    while (eb == End::Continue) eb = fb.Step(Bb, kb, rb);
    if (ea == End::Plain) ra = PlainFootpoint(s, B0a, Ba, ka);
    if (eb == End::Plain) rb = PlainFootpoint(s, B0b, Bb, kb);
}

}  // namespace

double GeoGaussProjection::CalCenterMeridian(double lng) const {
    return Arc(CacheValid() ? m_series : Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis), lng);
}

double GeoGaussProjection::CalCulateBf(double x) const {
    return Footpoint(CacheValid() ? m_series : Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis), x);
}

void GeoGaussProjection::BLToXY(double lat, double lng, double& x, double& y) const {
    if (CacheValid()) Forward(m_series, lat, lng, x, y);
    else Forward(Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis), lat, lng, x, y);
}

void GeoGaussProjection::XYToBL(double x, double y, double& lat, double& lng) const {
    if (CacheValid()) Inverse(m_series, x, y, lat, lng);
    else Inverse(Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis), x, y, lat, lng);
}

void GeoGaussProjection::Forward(const Series& s, double lat, double lng, double& x, double& y) const {
    const double l = (lng - CenterMeridian) * 3600.0;  // arc seconds from the central meridian
    const double B = lat * 2.0 * Pi / 360.0;
    // Gauss-Krüger forward formulae in the arc-second form of the Chinese geodetic texts: X the meridian
    // arc to B, N the prime-vertical radius a/√(1 − e²sin²B), t = tan B, η² = e'²cos²B, l in seconds
    // of arc and ρ″ = 206264.8062471.
    const double t = std::tan(B);
    const double sinB = std::sin(B);
    const double cosB = std::cos(B);
    const double N = s.a / std::sqrt(1.0 - s.e2 * sinB * sinB);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double eta2 = s.ep2 * cosB * cosB;
    const double rho = Rho;

    const double cos3 = cosB * cosB * cosB;
    const double cos5 = cos3 * cosB * cosB;
    const double l2 = l * l, l3 = l2 * l, l4 = l3 * l, l5 = l4 * l, l6 = l5 * l;
    const double r2 = rho * rho, r3 = r2 * rho, r4 = r3 * rho, r5 = r4 * rho, r6 = r5 * rho;

    // Gauss-Krüger forward series: northing to l⁶, easting to l⁵. The northing is X + x2 + x4 + x6, added
    // in that order.
    const double x2 = N * sinB * cosB * l2 / (2.0 * r2);
    const double x4 = N * sinB * cos3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) * l4 / (24.0 * r4);
    const double x6 = N * sinB * cos5 * (61.0 - 58.0 * t2 + t4) * l6 / (720.0 * r6);
    // X comes from the bracketed arc when both of its ends give the same northing, at a second try with
    // the library's sin 2B, else from the library's five sines.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    double arcLow, arcHigh;
    if (BracketedArc(s, B, none, arcLow, arcHigh)) {
        if (arcLow + x2 + x4 + x6 != arcHigh + x2 + x4 + x6)
            BracketedArc(s, B, std::sin(2.0 * B), arcLow, arcHigh);
        if (arcLow + x2 + x4 + x6 == arcHigh + x2 + x4 + x6) {
            x = arcLow + x2 + x4 + x6;
        } else {
            x = Arc(s, B) + x2 + x4 + x6;
        }
    } else {
        x = Arc(s, B) + x2 + x4 + x6;
    }
    y = N * cosB * l / rho + N * cos3 * (1.0 - t2 + eta2) * l3 / (6.0 * r3) +
        N * cos5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * eta2 * t2) * l5 / (120.0 * r5);
}

void GeoGaussProjection::Inverse(const Series& s, double x, double y, double& lat, double& lng) const {
    FromFootpoint(s, Footpoint(s, x), y, lat, lng);
}

void GeoGaussProjection::XYToBLArray(const double* x, const double* y, double* lat, double* lng, std::size_t n) const {
    const Series local = CacheValid() ? Series{} : Series::Of(Ellipsoid.LongAxis, Ellipsoid.ShortAxis);
    const Series& s = CacheValid() ? m_series : local;
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        double Bfa = 0.0, Bfb = 0.0;
        Footpoint2(s, x[i], x[i + 1], Bfa, Bfb);
        FromFootpoint(s, Bfa, y[i], lat[i], lng[i]);
        FromFootpoint(s, Bfb, y[i + 1], lat[i + 1], lng[i + 1]);
    }
    if (i < n) Inverse(s, x[i], y[i], lat[i], lng[i]);
}

void GeoGaussProjection::FromFootpoint(const Series& s, double Bf, double y, double& lat, double& lng) const {
    const double sinB = std::sin(Bf);
    const double cosB = std::cos(Bf);
    const double t = std::tan(Bf);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta2 = s.ep2 * cosB * cosB;
    const double V2 = 1.0 + eta2;
    const double Nf = s.a / std::sqrt(1.0 - s.e2 * sinB * sinB);
    const double u = y / Nf;
    const double u2 = u * u, u3 = u2 * u, u4 = u3 * u, u5 = u4 * u, u6 = u5 * u, u7 = u6 * u, u8 = u7 * u;

    // Gauss-Krüger inverse series (Redfearn's form with u = y/Nf and V² = 1 + η²f): latitude to u⁸,
    // longitude difference to u⁷.
    //
    // The u⁸ term follows this system's own definition, not the textbook: it is ADDED inside the bracket
    // as  + u⁸·(1385 + 7266t² + 10920t⁴ + 5040t⁶)/20160.  Redfearn's series subtracts it there,
    //   − u⁸·(1385 + 3633t² + 4095t⁴ + 1575t⁶)/20160,
    // i.e. B = … + t/(40320·Mf·Nf⁷)·(1385 + 3633t² + 4095t⁴ + 1575t⁶)·y⁸. Within 3° of the central
    // meridian the two differ by less than 1e-11 rad (under 0.1 mm); results must agree with the
    // system's to the last bit, so keep the term as it stands.
    const double latitude =
        Bf - (V2 * t / 2.0) *
                 (u2 - u4 * (5.0 + 3.0 * t2 + eta2 - 9.0 * eta2 * t2) / 12.0 +
                  u6 * (61.0 + 90.0 * t2 + 45.0 * t4 + 46.0 * eta2 - 252.0 * eta2 * t2 - 90.0 * eta2 * t4) / 360.0 +
                  u8 * (1385.0 + 7266.0 * t2 + 10920.0 * t4 + 5040.0 * t6) / 20160.0);
    const double dl = (u - u3 * (1.0 + 2.0 * t2 + eta2) / 6.0 +
                       u5 * (5.0 + 28.0 * t2 + 24.0 * t4 + 6.0 * eta2 + 8.0 * eta2 * t2) / 120.0 -
                       u7 * (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6) / 5040.0) /
                      cosB;
    // RADToDegree's own expression, written out so that it is inlined (the same two operations).
    lat = latitude * 180.0 / PI_12;
    lng = dl * 180.0 / PI_12 + CenterMeridian;
}

}  // namespace Quenor_Engine
