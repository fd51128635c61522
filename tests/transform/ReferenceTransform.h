// Verbatim copies of the Gauss projection and the web-map conversions as they were before their fast
// paths, every sine taken from the C library: the reference the bit-identity test compares with and the
// "before" of the benchmarks. Not part of the library.
#pragma once

#include <cmath>
#include <limits>

#include "foundation/Angle.h"
#include "transform/GeoCoordTransfer.h"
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


/// The web-map conversions as they were: GCJ-02 offset (Delta), WGSToGCJ (Forward), GCJToWGS,
/// GCJToWGSExact.
namespace gcj {

/// π truncated to twelve decimals, as the published formulas use it.
constexpr double GCJ_PI = 3.141592653589;
/// Krassovsky semi-major axis (m), first eccentricity squared and a(1 − e²).
constexpr double KRASSOVSKY_A = 6378245.0;
constexpr double KRASSOVSKY_EE = 0.006693421622965943;
constexpr double KRASSOVSKY_A1EE = 6335552.717000426;
/// Half-width of the first bisection box (degrees) and the agreement sought (degrees).
constexpr double BISECTION_HALF_WIDTH = 0.01;
constexpr double INVERSE_TOLERANCE = 1e-9;

/// Terms shared by both offset polynomials.
inline double CommonX(double x) {
    return (20.0 * std::sin(6.0 * x * GCJ_PI) + 20.0 * std::sin(2.0 * x * GCJ_PI)) * 2.0 / 3.0;
}

inline double LatTerms(double x, double y, double common) {
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    ret += common;
    ret += (20.0 * std::sin(y * GCJ_PI) + 40.0 * std::sin(y / 3.0 * GCJ_PI)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y / 12.0 * GCJ_PI) + 320.0 * std::sin(y * GCJ_PI / 30.0)) * 2.0 / 3.0;
    return ret;
}

inline double LngTerms(double x, double y, double common) {
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    ret += common;
    ret += (20.0 * std::sin(x * GCJ_PI) + 40.0 * std::sin(x / 3.0 * GCJ_PI)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x / 12.0 * GCJ_PI) + 300.0 * std::sin(x / 30.0 * GCJ_PI)) * 2.0 / 3.0;
    return ret;
}

/// The China rectangle, bounds inclusive (degrees).
constexpr double CHINA_MIN_LNG = 72.004;
constexpr double CHINA_MAX_LNG = 137.8347;
constexpr double CHINA_MIN_LAT = 0.8293;
constexpr double CHINA_MAX_LAT = 55.8271;

inline bool Outside(double lat, double lng) {
    return !(lng >= CHINA_MIN_LNG && lng <= CHINA_MAX_LNG && lat >= CHINA_MIN_LAT && lat <= CHINA_MAX_LAT);
}

/// The GCJ-02 offset at (lat, lng), degrees.
inline void Delta(double lat, double lng, double& dLat, double& dLng) {
    // The published GCJ-02 offset: the polynomial offsets (metres) turned into degrees with the radii of
    // the Krassovsky ellipsoid at the point, the meridian radius M = a(1 − e²)/W³ for latitude and the
    // parallel radius N·cos B = a·cos B/W for longitude, W = √(1 − e²·sin²B).
    const double radLat = lat / 180.0 * GCJ_PI;
    double magic = std::sin(radLat);
    const double cosLat = std::cos(radLat);
    magic = 1.0 - KRASSOVSKY_EE * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    const double x = lng - 105.0;
    const double y = lat - 35.0;
    const double common = CommonX(x);
    dLat = LatTerms(x, y, common);
    dLng = LngTerms(x, y, common);
    dLat = (dLat * 180.0) / ((KRASSOVSKY_A1EE / (magic * sqrtMagic)) * GCJ_PI);
    dLng = (dLng * 180.0) / (KRASSOVSKY_A / sqrtMagic * cosLat * GCJ_PI);
}

inline void Forward(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng) {
    if (Outside(wgsLat, wgsLng)) {
        gcjLat = wgsLat;
        gcjLng = wgsLng;
        return;
    }
    double dLat, dLng;
    Delta(wgsLat, wgsLng, dLat, dLng);
    gcjLat = wgsLat + dLat;
    gcjLng = wgsLng + dLng;
}

inline void GCJToWGS(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) {
    if (Outside(gcjLat, gcjLng)) {
        wgsLat = gcjLat;
        wgsLng = gcjLng;
        return;
    }
    double dLat, dLng;
    Delta(gcjLat, gcjLng, dLat, dLng);
    wgsLat = gcjLat - dLat;
    wgsLng = gcjLng - dLng;
}

inline bool Bisect(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng, double& bestLat,
                              double& bestLng, double& bestMisfit) {
    double mLat = gcjLat - BISECTION_HALF_WIDTH;
    double mLng = gcjLng - BISECTION_HALF_WIDTH;
    double pLat = gcjLat + BISECTION_HALF_WIDTH;
    double pLng = gcjLng + BISECTION_HALF_WIDTH;
    for (int i = 0;;) {
        wgsLat = (mLat + pLat) * 0.5;
        wgsLng = (mLng + pLng) * 0.5;
        double tmpLat, tmpLng;
        Forward(wgsLat, wgsLng, tmpLat, tmpLng);
        const double dLat = tmpLat - gcjLat;
        const double dLng = tmpLng - gcjLng;
        if (std::fabs(dLat) < INVERSE_TOLERANCE && std::fabs(dLng) < INVERSE_TOLERANCE) return true;
        const double misfit = std::fmax(std::fabs(dLat), std::fabs(dLng));
        if (misfit < bestMisfit) {
            bestMisfit = misfit;
            bestLat = wgsLat;
            bestLng = wgsLng;
        }
        const double oldMLat = mLat, oldPLat = pLat, oldMLng = mLng, oldPLng = pLng;
        if (dLat > 0) pLat = wgsLat;
        else mLat = wgsLat;
        if (dLng > 0) pLng = wgsLng;
        else mLng = wgsLng;
        // Once both boxes have shrunk to single doubles the bounds stop moving: every further step would
        // repeat this candidate until the step limit, so the outcome is already known.
        if (mLat == oldMLat && pLat == oldPLat && mLng == oldMLng && pLng == oldPLng) return false;
        if (++i > Quenor_Engine::GeoCoordTransfer::MAX_BISECTION_STEPS) return false;
    }
}

inline void GCJToWGSExact(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) {
    if (!std::isfinite(gcjLat) || !std::isfinite(gcjLng)) {
        wgsLat = gcjLat;
        wgsLng = gcjLng;
        return;
    }
    double bestLat = gcjLat, bestLng = gcjLng;
    double bestMisfit = INFINITY;
    if (Bisect(gcjLat, gcjLng, wgsLat, wgsLng, bestLat, bestLng, bestMisfit)) return;

    // Finish from the best candidate: wgs ← gcj − offset(wgs). The offset changes by about 1e-3 of a
    // change of position, so every step gains about three digits. The offset applies inside the
    // rectangle only, so a GCJ-02 point inside it has its offset preimage inside it: an iterate that
    // steps out is brought back onto the rectangle's edge.
    const bool inside = !Outside(gcjLat, gcjLng);
    double lat = bestLat, lng = bestLng;
    for (int k = 0; k < Quenor_Engine::GeoCoordTransfer::MAX_FIXED_POINT_STEPS; ++k) {
        double dLat = 0.0, dLng = 0.0;
        if (!Outside(lat, lng)) Delta(lat, lng, dLat, dLng);
        lat = gcjLat - dLat;
        lng = gcjLng - dLng;
        if (inside) {
            lat = std::fmin(std::fmax(lat, CHINA_MIN_LAT), CHINA_MAX_LAT);
            lng = std::fmin(std::fmax(lng, CHINA_MIN_LNG), CHINA_MAX_LNG);
        }
        double fLat, fLng;
        Forward(lat, lng, fLat, fLng);
        const double misfit = std::fmax(std::fabs(fLat - gcjLat), std::fabs(fLng - gcjLng));
        if (misfit < bestMisfit) {
            bestMisfit = misfit;
            bestLat = lat;
            bestLng = lng;
        }
        if (misfit < INVERSE_TOLERANCE) break;
    }
    wgsLat = bestLat;
    wgsLng = bestLng;
}


}  // namespace gcj

}  // namespace reference
