#include "transform/KrugerProjection.h"

#include <cmath>
#include <limits>

namespace Quenor_Engine {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A complex number as two doubles (std::complex multiplies through a library call that handles
/// infinities; every value here is finite).
struct Cx {
    double re, im;
};
inline Cx Mul(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

/// Σⱼ c[j]·sin 2jζ and (when Full) Σⱼ 2j·c[j]·cos 2jζ (j = 1 … 6) by Clenshaw's recurrence for the
/// multiple angles of θ = 2ζ, given sin θ and cos θ: b_j = c_j + 2cos θ·b_{j+1} − b_{j+2}, Σ = b₁·sin θ
/// for the sines and Σ = d₁·cos θ − d₂ for the cosines.
template <bool Full>
inline void Clenshaw(const double (&c)[KrugerProjection::ORDER + 1], Cx sinT, Cx cosT, Cx& sum, Cx& derivative) {
    const Cx y{2.0 * cosT.re, 2.0 * cosT.im};
    Cx b1{0, 0}, b2{0, 0}, d1{0, 0}, d2{0, 0};
    for (int j = KrugerProjection::ORDER; j >= 1; --j) {
        const Cx yb = Mul(y, b1);
        const Cx b0{c[j] + yb.re - b2.re, yb.im - b2.im};
        b2 = b1;
        b1 = b0;
        if constexpr (Full) {
            const Cx yd = Mul(y, d1);
            const Cx d0{2.0 * j * c[j] + yd.re - d2.re, yd.im - d2.im};
            d2 = d1;
            d1 = d0;
        }
    }
    sum = Mul(b1, sinT);
    if constexpr (Full) {
        const Cx dc = Mul(d1, cosT);
        derivative = {dc.re - d2.re, dc.im - d2.im};
    } else {
        derivative = {0.0, 0.0};
    }
}

/// Σⱼ c[j]·sin 2jφ (j = 1 … N − 1) by Clenshaw's recurrence, given sin 2φ and cos 2φ.
template <int N>
inline double RealClenshaw(const double (&c)[N], double s2, double c2) {
    const double y = 2.0 * c2;
    double b1 = 0.0, b2 = 0.0;
    for (int j = N - 1; j >= 1; --j) {
        const double b0 = c[j] + y * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return b1 * s2;
}

/// Longitude difference brought into [−180°, 180°].
inline double Wrapped(double d) { return std::fabs(d) <= 180.0 ? d : std::remainder(d, 360.0); }

}  // namespace

KrugerProjection::KrugerProjection(EllipsoidType type, double centerMeridian)
    : CenterMeridian(centerMeridian), Ellipsoid(type) {
    Init();
}

KrugerProjection::KrugerProjection(double longAxis, double shortAxis, double centerMeridian)
    : CenterMeridian(centerMeridian), Ellipsoid(longAxis, shortAxis, (longAxis - shortAxis) / longAxis) {
    Init();
}

double KrugerProjection::ConformalOf(double phi) const {
    // τ' = τ·√(1 + σ²) − σ·√(1 + τ²), σ = sinh(e·atanh(e·sin φ)) (Karney 2011, eq. 7).
    const double tau = std::tan(phi);
    const double sigma = std::sinh(m_e * std::atanh(m_e * std::sin(phi)));
    return std::atan(tau * std::sqrt(1.0 + sigma * sigma) - sigma * std::sqrt(1.0 + tau * tau));
}

double KrugerProjection::GeodeticOf(double chi) const {
    // τ from τ' = tan χ by Newton's method (Karney 2011, eqs. 19-21), started from τ'/(1 − e²); two steps
    // give full precision for the Earth, eight bound the loop.
    const double taup = std::tan(chi);
    double tau = taup / m_e2m;
    const double stol = 1.4901161193847656e-09 * std::fmax(1.0, std::fabs(taup));  // 0.1·√ε
    for (int i = 0; i < 8; ++i) {
        const double t1 = std::sqrt(1.0 + tau * tau);
        const double sig = std::sinh(m_e * std::atanh(m_e * tau / t1));
        const double taupi = tau * std::sqrt(1.0 + sig * sig) - sig * t1;
        const double dtau = (taup - taupi) / std::sqrt(1.0 + taupi * taupi) * (1.0 + m_e2m * tau * tau) / (m_e2m * t1);
        tau += dtau;
        if (!(std::fabs(dtau) >= stol)) break;
    }
    return std::atan(tau);
}

void KrugerProjection::Init() {
    const double a = Ellipsoid.LongAxis, b = Ellipsoid.ShortAxis;
    m_a = a;
    if (!(std::isfinite(a) && b > 0.0 && b <= a)) {  // not an oblate ellipsoid (or a sphere): nothing converts
        m_quadrant = m_eastingLimit = kNaN;
        m_valid = false;
        return;
    }
    const double n = (a - b) / (a + b);  // third flattening
    m_e2 = (a * a - b * b) / (a * a);
    m_e = std::sqrt(m_e2);
    m_e2m = 1.0 - m_e2;
    const double n2 = n * n;
    // Rectifying radius A = a/(1 + n)·(1 + n²/4 + n⁴/64 + n⁶/256) (Karney 2011, eq. 14).
    m_rectifying = a / (1.0 + n) * (1.0 + n2 * (1.0 / 4.0 + n2 * (1.0 / 64.0 + n2 * (1.0 / 256.0))));
    // Krüger's coefficients to n⁶ (Karney 2011, eqs. 35 and 36), each in Horner's form.
    m_alpha[1] = n * (1.0 / 2.0 + n * (-2.0 / 3.0 + n * (5.0 / 16.0 + n * (41.0 / 180.0 + n * (-127.0 / 288.0 + n * (7891.0 / 37800.0))))));
    m_alpha[2] = n2 * (13.0 / 48.0 + n * (-3.0 / 5.0 + n * (557.0 / 1440.0 + n * (281.0 / 630.0 + n * (-1983433.0 / 1935360.0)))));
    m_alpha[3] = n2 * n * (61.0 / 240.0 + n * (-103.0 / 140.0 + n * (15061.0 / 26880.0 + n * (167603.0 / 181440.0))));
    m_alpha[4] = n2 * n2 * (49561.0 / 161280.0 + n * (-179.0 / 168.0 + n * (6601661.0 / 7257600.0)));
    m_alpha[5] = n2 * n2 * n * (34729.0 / 80640.0 + n * (-3418889.0 / 1995840.0));
    m_alpha[6] = n2 * n2 * n2 * (212378941.0 / 319334400.0);
    m_beta[1] = n * (1.0 / 2.0 + n * (-2.0 / 3.0 + n * (37.0 / 96.0 + n * (-1.0 / 360.0 + n * (-81.0 / 512.0 + n * (96199.0 / 604800.0))))));
    m_beta[2] = n2 * (1.0 / 48.0 + n * (1.0 / 15.0 + n * (-437.0 / 1440.0 + n * (46.0 / 105.0 + n * (-1118711.0 / 3870720.0)))));
    m_beta[3] = n2 * n * (17.0 / 480.0 + n * (-37.0 / 840.0 + n * (-209.0 / 4480.0 + n * (5569.0 / 90720.0))));
    m_beta[4] = n2 * n2 * (4397.0 / 161280.0 + n * (-11.0 / 504.0 + n * (-830251.0 / 7257600.0)));
    m_beta[5] = n2 * n2 * n * (4583.0 / 161280.0 + n * (-108847.0 / 3991680.0));
    m_beta[6] = n2 * n2 * n2 * (20648693.0 / 638668800.0);
    // The conformal latitude and its inverse as sine series in 2φ and 2χ: χ − φ and φ − χ are odd,
    // π-periodic and analytic, so a discrete sine transform of CONFORMAL_SAMPLES exact values gives their
    // coefficients (aliasing of order n^(2·CONFORMAL_SAMPLES), nothing for the Earth); CONFORMAL_TERMS
    // terms leave n⁹ ≈ 1e-22 out. One sine series replaces the per-point atanh and sinh of Karney's
    // eq. 7 forward and its Newton iteration backward.
    constexpr int N = CONFORMAL_SAMPLES;
    for (int j = 1; j <= CONFORMAL_TERMS; ++j) m_toConformal[j] = m_fromConformal[j] = 0.0;
    for (int k = 1; k < N; ++k) {
        const double theta = kPi * k / N;  // 2φ or 2χ
        const double toC = ConformalOf(theta / 2.0) - theta / 2.0;
        const double fromC = GeodeticOf(theta / 2.0) - theta / 2.0;
        for (int j = 1; j <= CONFORMAL_TERMS; ++j) {
            const double w = 2.0 / N * std::sin(j * theta);
            m_toConformal[j] += w * toC;
            m_fromConformal[j] += w * fromC;
        }
    }
    m_quadrant = m_rectifying * (kPi / 2.0);
    // The farthest easting of the forward domain: the limiting meridian on the equator.
    m_eastingLimit = std::numeric_limits<double>::infinity();
    double x = 0, y = 0, g = 0, k = 0;
    const double saved = CenterMeridian;
    CenterMeridian = 0.0;
    Forward<false>(0.0, MAX_LONGITUDE_OFFSET, x, y, g, k);
    CenterMeridian = saved;
    m_eastingLimit = y;
}

template <bool Full>
bool KrugerProjection::Forward(double lat, double lng, double& x, double& y, double& gamma, double& k) const {
    const double d = Wrapped(lng - CenterMeridian);
    if (!m_valid || !(std::fabs(lat) <= 90.0) || !(std::fabs(d) <= MAX_LONGITUDE_OFFSET) || !std::isfinite(lng)) {
        x = y = gamma = k = kNaN;
        return false;
    }
    const double phi = lat * kDegree, lam = d * kDegree;
    // Conformal latitude χ from its sine series.
    const double s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
    const double chi = phi + RealClenshaw(m_toConformal, s2, c2);
    const double sinChi = std::sin(chi), cosChi = std::fabs(lat) == 90.0 ? 0.0 : std::cos(chi);
    const double sinLam = std::sin(lam), cosLam = std::cos(lam);
    // Gauss-Schreiber on the conformal sphere (Karney eq. 8): tan ξ' = tan χ / cos λ, tanh η' = cos χ·sin λ.
    const double p = sinChi, q = cosChi * cosLam;
    const double r2 = p * p + q * q;  // r² of Gauss-Schreiber's sin ξ' = p/r, cos ξ' = q/r
    const double xip = std::atan2(p, q);
    const double t = cosChi * sinLam;
    const double etap = std::atanh(t);
    // sin, cos of 2ξ' from p, q; cosh, sinh of 2η' from tanh η'.
    const double sin2xi = 2.0 * p * q / r2, cos2xi = (q - p) * (q + p) / r2;
    const double u = 1.0 / ((1.0 - t) * (1.0 + t));
    const double cosh2eta = (1.0 + t * t) * u, sinh2eta = 2.0 * t * u;
    const Cx sinT{sin2xi * cosh2eta, cos2xi * sinh2eta}, cosT{cos2xi * cosh2eta, -sin2xi * sinh2eta};
    Cx sum, der;
    Clenshaw<Full>(m_alpha, sinT, cosT, sum, der);
    x = m_rectifying * (xip + sum.re);
    y = m_rectifying * (etap + sum.im);
    if constexpr (Full) {
        const Cx w{1.0 + der.re, der.im};  // dζ/dζ'
        if (cosChi == 0.0) {
            // The pole lies on the central meridian: scale 1; grid north turned by the longitude.
            gamma = std::copysign(d, lat);
            k = 1.0;
        } else {
            // Convergence and scale of the spherical step (Karney eq. 10), then of the series (eqs. 27-28).
            // τ = tan φ and τ' in closed form here: near the poles cos χ/cos φ from the series' χ loses digits.
            const double sinPhi = std::sin(phi), tau = std::tan(phi);
            const double sigma = std::sinh(m_e * std::atanh(m_e * sinPhi));
            const double taup = tau * std::sqrt(1.0 + sigma * sigma) - sigma * std::sqrt(1.0 + tau * tau);
            const double gammaP = std::atan2(taup * sinLam, std::sqrt(1.0 + taup * taup) * cosLam);
            const double kP = std::sqrt(1.0 - m_e2 * sinPhi * sinPhi) * std::sqrt(1.0 + tau * tau) / std::hypot(taup, cosLam);
            gamma = (gammaP - std::atan2(w.im, w.re)) / kDegree;
            k = kP * (m_rectifying / m_a) * std::hypot(w.re, w.im);
        }
    }
    return true;
}

template <bool Full>
bool KrugerProjection::Inverse(double x, double y, double& lat, double& lng, double& gamma, double& k) const {
    if (!(std::fabs(x) <= m_quadrant) || !(std::fabs(y) <= m_eastingLimit)) {
        lat = lng = gamma = k = kNaN;
        return false;
    }
    const double xi = x / m_rectifying, eta = y / m_rectifying;
    const double s2 = std::sin(2.0 * xi), c2 = std::cos(2.0 * xi);
    // sinh and cosh of 2η from one expm1 (no cancellation for small η).
    const double m2 = std::expm1(2.0 * eta), e2 = 1.0 + m2;
    const double sh2 = 0.5 * (m2 + m2 / e2), ch2 = 0.5 * (e2 + 1.0 / e2);
    const Cx sinT{s2 * ch2, c2 * sh2}, cosT{c2 * ch2, -s2 * sh2};
    Cx sum, der;
    Clenshaw<Full>(m_beta, sinT, cosT, sum, der);
    const double xip = xi - sum.re, etap = eta - sum.im;
    const double sinXi = std::sin(xip), cosXi = std::fmax(0.0, std::cos(xip));
    const double m1 = std::expm1(etap), e1 = 1.0 + m1;
    const double sh = 0.5 * (m1 + m1 / e1), ch = 0.5 * (e1 + 1.0 / e1);
    const double r = std::sqrt(sh * sh + cosXi * cosXi);
    // Back from the conformal sphere: χ = atan2(sin ξ', r), λ = atan2(sinh η', cos ξ'); then φ from χ by
    // its sine series, sin 2χ and cos 2χ from sin χ = sin ξ'/cosh η', cos χ = r/cosh η'.
    const double chi = std::atan2(sinXi, r);
    const double lam = std::atan2(sh, cosXi);
    const double sc = sinXi / ch, cc = r / ch;
    const double phi = chi + RealClenshaw(m_fromConformal, 2.0 * sc * cc, (cc - sc) * (cc + sc));
    const double dl = lam / kDegree;
    if (!(std::fabs(dl) <= MAX_LONGITUDE_OFFSET * (1.0 + 1e-12))) {
        lat = lng = gamma = k = kNaN;
        return false;
    }
    lat = std::fmax(-90.0, std::fmin(90.0, phi / kDegree));
    lng = CenterMeridian + dl;
    if constexpr (Full) {
        const Cx w{1.0 - der.re, -der.im};  // dζ'/dζ
        if (r == 0.0) {
            gamma = 0.0;  // the pole, taken on the central meridian
            k = 1.0;
        } else {
            // The spherical step's convergence and scale at (φ, λ) as the forward takes them (eq. 10):
            // r/cos φ from the series' φ would lose digits near the poles.
            const double sinPhi = std::sin(phi), tau = std::tan(phi);
            const double sinLam = std::sin(lam), cosLam = std::cos(lam);
            const double sigma = std::sinh(m_e * std::atanh(m_e * sinPhi));
            const double taup = tau * std::sqrt(1.0 + sigma * sigma) - sigma * std::sqrt(1.0 + tau * tau);
            const double gammaP = std::atan2(taup * sinLam, std::sqrt(1.0 + taup * taup) * cosLam);
            const double kP = std::sqrt(1.0 - m_e2 * sinPhi * sinPhi) * std::sqrt(1.0 + tau * tau) / std::hypot(taup, cosLam);
            gamma = (gammaP + std::atan2(w.im, w.re)) / kDegree;
            k = kP * (m_rectifying / m_a) / std::hypot(w.re, w.im);
        }
    }
    return true;
}

bool KrugerProjection::BLToXY(double lat, double lng, double& x, double& y) const {
    double g, k;
    return Forward<false>(lat, lng, x, y, g, k);
}

bool KrugerProjection::BLToXY(double lat, double lng, double& x, double& y, double& gamma, double& k) const {
    return Forward<true>(lat, lng, x, y, gamma, k);
}

bool KrugerProjection::XYToBL(double x, double y, double& lat, double& lng) const {
    double g, k;
    return Inverse<false>(x, y, lat, lng, g, k);
}

bool KrugerProjection::XYToBL(double x, double y, double& lat, double& lng, double& gamma, double& k) const {
    return Inverse<true>(x, y, lat, lng, gamma, k);
}

}  // namespace Quenor_Engine
