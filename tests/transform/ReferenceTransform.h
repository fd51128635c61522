// Verbatim copies of the Gauss projection and the web-map conversions as they were before their fast
// paths, every sine taken from the C library: the reference the bit-identity test compares with and the
// "before" of the benchmarks. Not part of the library.
#pragma once

#include <cmath>
#include <limits>

#include "foundation/Angle.h"
#include "transform/GeoGaussProjection.h"

namespace reference {

using Series = Quenor_Engine::GeoGaussProjection::Series;
using Quenor_Engine::Angle;
using Quenor_Engine::GeoGaussProjection;

constexpr double FOOTPOINT_TOLERANCE = 1e-15;

inline double Arc(const Series& s, double B) {
    return s.arcFactor * (s.A * B - s.h2 * std::sin(2.0 * B) + s.h4 * std::sin(4.0 * B) -
                          s.h6 * std::sin(6.0 * B) + s.h8 * std::sin(8.0 * B) - s.h10 * std::sin(10.0 * B));
}

inline double Footpoint(const Series& s, double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const double B0 = x / (s.arcFactor * s.A);
    double B = B0;
    for (int k = 0; k < GeoGaussProjection::MAX_BF_ITERATIONS; ++k) {
        const double next = B0 + (s.h2 * std::sin(2.0 * B) - s.h4 * std::sin(4.0 * B) + s.h6 * std::sin(6.0 * B) -
                                  s.h8 * std::sin(8.0 * B) + s.h10 * std::sin(10.0 * B)) /
                                     s.A;
        if (std::fabs(next - B) < FOOTPOINT_TOLERANCE) return next;
        B = next;
    }
    return B;
}

inline void Forward(const Series& s, double Rho, double Pi, double CenterMeridian, double lat, double lng, double& x,
             double& y) {
    const double l = (lng - CenterMeridian) * 3600.0;
    const double B = lat * 2.0 * Pi / 360.0;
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

    x = X + N * sinB * cosB * l2 / (2.0 * r2) +
        N * sinB * cos3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) * l4 / (24.0 * r4) +
        N * sinB * cos5 * (61.0 - 58.0 * t2 + t4) * l6 / (720.0 * r6);
    y = N * cosB * l / rho + N * cos3 * (1.0 - t2 + eta2) * l3 / (6.0 * r3) +
        N * cos5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * eta2 * t2) * l5 / (120.0 * r5);
}

inline void Inverse(const Series& s, double CenterMeridian, double x, double y, double& lat, double& lng) {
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

}  // namespace reference
