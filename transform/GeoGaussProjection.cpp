#include "transform/GeoGaussProjection.h"

#include <cmath>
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

/// The step's formula on given sine values, in the same order of operations.
inline double FootpointStepOf(const GeoGaussProjection::Series& s, double B0, double s2, double s4, double s6,
                              double s8, double s10) {
    return B0 + (s.h2 * s2 - s.h4 * s4 + s.h6 * s6 - s.h8 * s8 + s.h10 * s10) / s.A;
}

/// Largest |B| (radians) for which the step is decided from bracketed sines (10B within SineBounds' range).
constexpr double BRACKETED_STEP_MAX_B = 2.0;

/// The footpoint step from B decided without the library's sines where that can be proven: sin 2B and
/// cos 2B from SineBounds, sin 4B … sin 10B from them by the double- and sum-angle formulas. With u = 2⁻⁵³
/// and |B| ≤ 2, these lie within 25u, 73u, 93u and 213u of the library's sin 4B … sin 10B (errors of the
/// formulas on sin 2B and cos 2B within 5u of the truth, the rounding of 6B and 10B, the library's 2 ulp);
/// the brackets below allow 64u, 512u, 1024u and 2048u. The step is monotone in every sine (all
/// coefficients positive): increasing in sin 2B, 6B, 10B, decreasing in sin 4B, 8B. Evaluated at the two
/// extreme corners of the brackets, equal results are the step's result with the library's sines; `next`
/// receives it and true is returned. When the corners differ, sin 2B, which carries nearly all the
/// weight, is taken from the library and the corners tried once more; false when they still differ.
inline bool BracketedFootpointStep(const GeoGaussProjection::Series& s, double B0, double B, double& next) {
    constexpr double u = SineBounds::UNIT_ROUNDOFF;
    if (!(std::fabs(B) <= BRACKETED_STEP_MAX_B)) return false;
    double s2 = 0.0, c2 = 0.0;
    SineBounds::SinCos(2.0 * B, s2, c2);
    const double s4 = 2.0 * s2 * c2;
    const double c4 = 1.0 - 2.0 * (s2 * s2);
    const double s6 = s4 * c2 + c4 * s2;
    const double s8 = 2.0 * s4 * c4;
    const double c8 = 1.0 - 2.0 * (s4 * s4);
    const double s10 = s8 * c2 + c8 * s2;
    const double e2 = SineBounds::Bound(s2), e4 = 64.0 * u, e6 = 512.0 * u, e8 = 1024.0 * u, e10 = 2048.0 * u;
    const double lo4 = s4 - e4, hi4 = s4 + e4, lo6 = s6 - e6, hi6 = s6 + e6;
    const double lo8 = s8 - e8, hi8 = s8 + e8, lo10 = s10 - e10, hi10 = s10 + e10;
    const double low = FootpointStepOf(s, B0, s2 - e2, hi4, lo6, hi8, lo10);
    if (low == FootpointStepOf(s, B0, s2 + e2, lo4, hi6, lo8, hi10)) {
        next = low;
        return true;
    }
    const double libS2 = std::sin(2.0 * B);
    const double low2 = FootpointStepOf(s, B0, libS2, hi4, lo6, hi8, lo10);
    if (low2 == FootpointStepOf(s, B0, libS2, lo4, hi6, lo8, hi10)) {
        next = low2;
        return true;
    }
    return false;
}

/// Footpoint latitude (radians) of the meridian arc x (metres). Every step gives the double the step
/// with the library's five sines gives: decided from brackets where possible, else computed so.
inline double Footpoint(const GeoGaussProjection::Series& s, double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const double B0 = x / (s.arcFactor * s.A);
    double B = B0;
    for (int k = 0; k < GeoGaussProjection::MAX_BF_ITERATIONS; ++k) {
        double next;
        if (!s.positiveTerms || !BracketedFootpointStep(s, B0, B, next)) next = FootpointStep(s, B0, B);
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) return next;
        B = next;
    }
    return B;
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
    const double X = Arc(s, B);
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

    // Gauss-Krüger forward series: northing to l⁶, easting to l⁵.
    x = X + N * sinB * cosB * l2 / (2.0 * r2) +
        N * sinB * cos3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) * l4 / (24.0 * r4) +
        N * sinB * cos5 * (61.0 - 58.0 * t2 + t4) * l6 / (720.0 * r6);
    y = N * cosB * l / rho + N * cos3 * (1.0 - t2 + eta2) * l3 / (6.0 * r3) +
        N * cos5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * eta2 * t2) * l5 / (120.0 * r5);
}

void GeoGaussProjection::Inverse(const Series& s, double x, double y, double& lat, double& lng) const {
    const double Bf = Footpoint(s, x);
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
    lat = Angle::RADToDegree(latitude);
    lng = Angle::RADToDegree(dl) + CenterMeridian;
}

}  // namespace Quenor_Engine
