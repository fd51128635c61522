#include "foundation/ObservationTest.h"

#include <cmath>
#include <limits>

namespace Quenor_Engine {

namespace {

/// √2 and √(2π).
constexpr double SQRT2 = 1.41421356237309504880;
constexpr double SQRT_2PI = 2.50662827463100050242;

/// Acklam's rational approximation of the normal quantile, for 0 < p ≤ 0.5 (the lower half; the upper
/// half follows by symmetry). Relative error below 1.15e-9.
double AcklamLowerHalf(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double pLow = 0.02425;  // break between the tail and the central region
    if (p < pLow) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

}  // namespace

double ObservationTest::NormalCdf(double z) { return 0.5 * std::erfc(-z / SQRT2); }

double ObservationTest::NormalQuantile(double p) {
    if (!(p >= 0.0 && p <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.0) return -std::numeric_limits<double>::infinity();
    if (p == 1.0) return std::numeric_limits<double>::infinity();
    // Upper half by symmetry: 1 − p is exact for p ≥ 0.5 (Sterbenz), and the refinement below is done
    // where Φ − p carries its full relative precision.
    if (p > 0.5) return -NormalQuantile(1.0 - p);
    double x = AcklamLowerHalf(p);
    // One Halley step on f(x) = Φ(x) − p: f' = φ(x), f'' = −x·φ(x); u = f/f' = (Φ(x) − p)·√(2π)·e^(x²/2).
    const double e = NormalCdf(x) - p;
    const double u = e * SQRT_2PI * std::exp(0.5 * x * x);
    // In the last few hundred subnormal binades e^(x²/2) overflows; Acklam's value then stands.
    if (std::isfinite(u)) x = x - u / (1.0 + 0.5 * x * u);
    return x;
}

double ObservationTest::CriticalValue(double alpha) { return -NormalQuantile(0.5 * alpha); }

double ObservationTest::NonCentrality(double alpha, double power) {
    return CriticalValue(alpha) + NormalQuantile(power);
}

bool ObservationTest::ValidAlpha(double alpha) { return alpha >= MinAlpha && alpha <= MaxAlpha; }

bool ObservationTest::ValidPower(double power) { return power >= MinPower && power <= MaxPower; }

bool ObservationTest::ValidSigma(double sigma) { return sigma > 0.0 && std::isfinite(sigma); }

ObservationTest::Result ObservationTest::Evaluate(double p, double v, double qll_hat, double sigma, double critical,
                                                  double delta0) {
    Result r;
    if (!(p > 0.0) || !std::isfinite(p) || !std::isfinite(v) || !std::isfinite(qll_hat)) return r;
    const double qll = 1.0 / p;
    double qvv = qll - qll_hat;
    // Rounding may push the difference a little outside [0, q_ll].
    if (!(qvv > 0.0)) qvv = 0.0;
    if (qvv > qll) qvv = qll;
    r.Qvv = qvv;
    r.Ri = p * qvv;
    if (r.Ri > 1.0) r.Ri = 1.0;
    r.Uncontrolled = !(r.Ri >= UncontrolledRedundancy);
    if (r.Uncontrolled) return r;  // never divide by a redundancy near zero
    // Baarda's w-test: w = v / (σ·√q_vv).
    r.W = v / (sigma * std::sqrt(qvv));
    r.Flagged = std::fabs(r.W) > critical;
    // Minimal detectable bias ∇ = σ·δ₀/√(p·r).
    r.MDB = sigma * delta0 / std::sqrt(p * r.Ri);
    return r;
}

}  // namespace Quenor_Engine
