// Baarda's blunder test and reliability of one observation, shared by the leveling and the plane
// adjusters: the normal quantile, the critical value of the two-sided w-test, the non-centrality
// parameter δ₀ of the alternative hypothesis, and the per-observation quantities that follow from the
// residual, its cofactor and the observation's weight.
//
// Notation (one observation i after a least-squares adjustment with weights p):
//   q_ll = 1/p            cofactor of the observation
//   q_l̂l̂ = b·Qxx·bᵀ      cofactor of the adjusted observation (b its row of the design matrix)
//   q_vv = q_ll − q_l̂l̂    cofactor of the residual
//   r    = p·q_vv          redundancy number, 0 ≤ r ≤ 1 (Σ r = redundancy of the adjustment)
//   w    = v / (σ·√q_vv)   Baarda's normalized residual, σ the a-priori unit-weight standard error
//   ∇    = σ·δ₀/√(p·r)     minimal detectable bias (= σ·δ₀/(p·√q_vv))
//   δ₀   = z(1 − α/2) + z(power)
// Under the null hypothesis (no blunder, σ right) w is standard normal; the observation is flagged when
// |w| > z(1 − α/2).
#pragma once

namespace Quenor_Engine {

class ObservationTest {
public:
    /// Significance level used when none is given: α = 0.001 (two-sided).
    static constexpr double DefaultAlpha = 0.001;
    /// Power of the test used when none is given: 0.80.
    static constexpr double DefaultPower = 0.80;
    /// Accepted range of α: 1e-10 to 0.5 (z(1 − α/2) from 0.674 to 6.47).
    static constexpr double MinAlpha = 1e-10;
    static constexpr double MaxAlpha = 0.5;
    /// Accepted range of the power: 0.5 to 0.9999999999 (z(power) from 0 to 6.36), so δ₀ > 0 always.
    static constexpr double MinPower = 0.5;
    static constexpr double MaxPower = 0.9999999999;
    /// An observation whose redundancy number is below this is uncontrolled: its residual is (nearly)
    /// zero whatever its error, so neither w nor ∇ is computed for it (a bridge line of a leveling net,
    /// a single sight to a hanging point). 0.001 is a thousandth of a fully controlled observation; at
    /// that level q_vv = q_ll − q_l̂l̂ still carries about 13 correct digits, and ∇ is already 32 times
    /// the observation's own standard error times δ₀.
    static constexpr double UncontrolledRedundancy = 1e-3;

    /// Inverse of the standard normal distribution function: z with Φ(z) = p, for 0 < p < 1.
    /// Acklam's rational approximation (relative error 1.15e-9), refined by one Halley step on
    /// Φ(z) − p with Φ computed as erfc(−z/√2)/2, which brings it to about 1e-15 relative.
    /// −∞ for p = 0, +∞ for p = 1, NaN for p outside [0, 1] or NaN.
    static double NormalQuantile(double p);
    /// The standard normal distribution function Φ(z) = erfc(−z/√2)/2.
    static double NormalCdf(double z);
    /// Critical value of the two-sided test at level α: z(1 − α/2), computed as −z(α/2) (no rounding
    /// of 1 − α/2). 3.2905267314919 for α = 0.001.
    static double CriticalValue(double alpha);
    /// Non-centrality δ₀ = z(1 − α/2) + z(power); 4.1321479650648 for α = 0.001, power 0.80.
    static double NonCentrality(double alpha, double power);
    /// True when α lies in [MinAlpha, MaxAlpha] (NaN is refused).
    static bool ValidAlpha(double alpha);
    /// True when the power lies in [MinPower, MaxPower] (NaN is refused).
    static bool ValidPower(double power);
    /// True when σ is positive and finite.
    static bool ValidSigma(double sigma);

    /// The quantities of one observation from its weight p, its residual v, the cofactor of its adjusted
    /// value q_l̂l̂ (units: v and σ in one unit u, p in 1/u² per unit-weight variance), and the test's
    /// critical value and δ₀.
    struct Result {
        /// Cofactor of the residual q_vv = 1/p − q_l̂l̂ (clamped to [0, 1/p] against rounding).
        double Qvv = 0.0;
        /// Redundancy number r = p·q_vv, 0 … 1.
        double Ri = 0.0;
        /// True when r < UncontrolledRedundancy; W and MDB are then 0 and the observation is never
        /// flagged.
        bool Uncontrolled = true;
        /// Normalized residual w = v/(σ·√q_vv).
        double W = 0.0;
        /// |w| > critical value (never for an uncontrolled observation).
        bool Flagged = false;
        /// Minimal detectable bias ∇ = σ·δ₀/√(p·r), unit u.
        double MDB = 0.0;
    };
    static Result Evaluate(double p, double v, double qll_hat, double sigma, double critical, double delta0);
};

}  // namespace Quenor_Engine
