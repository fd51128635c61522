#include "transform/GeoCoordTransfer.h"

#include <cmath>

#include "transform/SineBounds.h"

namespace Quenor_Engine {

namespace {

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

/// A value known to lie in [lo, hi].
struct Bracket {
    double lo, hi;
};

/// [v − e, v + e].
inline Bracket Around(double v, double e) { return {v - e, v + e}; }

/// The library's sine of an argument, bracketed about SineBounds::Sin's value.
inline Bracket AroundSin(double v) { return Around(v, SineBounds::SinBound(v)); }

/// (20·sin a + 20·sin b)·2/3 and the like: (p·sin a + q·sin b)·2/3 as the offset polynomials write it.
inline double Pair(double p, double sinA, double q, double sinB) { return (p * sinA + q * sinB) * 2.0 / 3.0; }

/// n/d over n ∈ [nLo, nHi], d ∈ [dLo, dHi] with d > 0, rounded as one division: the least and the
/// greatest result (the quotient rises with n and moves with d against the sign of n).
inline Bracket Quotient(double nLo, double nHi, double dLo, double dHi) {
    return {nLo < 0.0 ? nLo / dLo : nLo / dHi, nHi < 0.0 ? nHi / dHi : nHi / dLo};
}

/// The GCJ-02 offset at a point of the China rectangle as two brackets that hold the offset Delta
/// computes. Its ten sines (SineBounds::SinArray) and the sine and cosine of the latitude
/// (SineBounds::SinCos) come from SineBounds instead of the library, each bracketed about its value;
/// Delta's own formulas are evaluated at the ends of the brackets with the same rounded operations in
/// the same order. Every operation is monotone in each
/// operand: both polynomials rise with each of their sines (all coefficients positive), the meridian and
/// parallel radii rise with sin B (positive inside the rectangle) and cos B, and the quotients are
/// bounded by the corners of numerator and denominator. False when an argument is out of SineBounds'
/// range or sin B, cos B are not positive.
inline bool BracketedDelta(double lat, double lng, Bracket& dLat, Bracket& dLng) {
    const double radLat = lat / 180.0 * GCJ_PI;
    const double x = lng - 105.0;
    const double y = lat - 35.0;
    double sinLat, cosLat;
    const double args[10] = {6.0 * x * GCJ_PI,  2.0 * x * GCJ_PI,  y * GCJ_PI,        y / 3.0 * GCJ_PI,
                             y / 12.0 * GCJ_PI, y * GCJ_PI / 30.0, x * GCJ_PI,        x / 3.0 * GCJ_PI,
                             x / 12.0 * GCJ_PI, x / 30.0 * GCJ_PI};
    double sines[10];
    if (!SineBounds::SinCos(radLat, sinLat, cosLat) || !SineBounds::SinArray(args, sines)) return false;
    const Bracket bSin = Around(sinLat, SineBounds::Bound(sinLat));
    const Bracket bCos = Around(cosLat, SineBounds::Bound(cosLat));
    if (!(bSin.lo > 0.0 && bCos.lo > 0.0)) return false;
    const Bracket b6x = AroundSin(sines[0]), b2x = AroundSin(sines[1]), by = AroundSin(sines[2]),
                  by3 = AroundSin(sines[3]), by12 = AroundSin(sines[4]), by30 = AroundSin(sines[5]),
                  bx = AroundSin(sines[6]), bx3 = AroundSin(sines[7]), bx12 = AroundSin(sines[8]),
                  bx30 = AroundSin(sines[9]);

    // The polynomials' sine-free parts, as LatTerms and LngTerms begin.
    const double root = std::sqrt(std::fabs(x));
    const double latStart = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * root;
    const double lngStart = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * root;
    auto latTerms = [&](double c6, double c2, double a, double a3, double a12, double a30) {
        double ret = latStart;
        ret += Pair(20.0, c6, 20.0, c2);
        ret += Pair(20.0, a, 40.0, a3);
        ret += Pair(160.0, a12, 320.0, a30);
        return ret;
    };
    auto lngTerms = [&](double c6, double c2, double a, double a3, double a12, double a30) {
        double ret = lngStart;
        ret += Pair(20.0, c6, 20.0, c2);
        ret += Pair(20.0, a, 40.0, a3);
        ret += Pair(150.0, a12, 300.0, a30);
        return ret;
    };
    const double latLo = latTerms(b6x.lo, b2x.lo, by.lo, by3.lo, by12.lo, by30.lo);
    const double latHi = latTerms(b6x.hi, b2x.hi, by.hi, by3.hi, by12.hi, by30.hi);
    const double lngLo = lngTerms(b6x.lo, b2x.lo, bx.lo, bx3.lo, bx12.lo, bx30.lo);
    const double lngHi = lngTerms(b6x.hi, b2x.hi, bx.hi, bx3.hi, bx12.hi, bx30.hi);

    // The radii: 1 − e²·sin²B falls as sin B rises.
    const double magicLo = 1.0 - KRASSOVSKY_EE * bSin.hi * bSin.hi;
    const double magicHi = 1.0 - KRASSOVSKY_EE * bSin.lo * bSin.lo;
    const double rootLo = std::sqrt(magicLo), rootHi = std::sqrt(magicHi);
    const double meridianLo = (KRASSOVSKY_A1EE / (magicHi * rootHi)) * GCJ_PI;
    const double meridianHi = (KRASSOVSKY_A1EE / (magicLo * rootLo)) * GCJ_PI;
    const double parallelLo = KRASSOVSKY_A / rootHi * bCos.lo * GCJ_PI;
    const double parallelHi = KRASSOVSKY_A / rootLo * bCos.hi * GCJ_PI;
    dLat = Quotient(latLo * 180.0, latHi * 180.0, meridianLo, meridianHi);
    dLng = Quotient(lngLo * 180.0, lngHi * 180.0, parallelLo, parallelHi);
    return true;
}

/// base + offset (sign +1) or base − offset (sign −1) for the offset at (lat, lng): decided from
/// BracketedDelta when both ends of each bracket give the same double, else with Delta.
inline void ApplyOffset(double lat, double lng, double baseLat, double baseLng, double sign, double& outLat,
                        double& outLng) {
    Bracket dLat, dLng;
    if (BracketedDelta(lat, lng, dLat, dLng)) {
        const double latA = sign > 0.0 ? baseLat + dLat.lo : baseLat - dLat.lo;
        const double latB = sign > 0.0 ? baseLat + dLat.hi : baseLat - dLat.hi;
        const double lngA = sign > 0.0 ? baseLng + dLng.lo : baseLng - dLng.lo;
        const double lngB = sign > 0.0 ? baseLng + dLng.hi : baseLng - dLng.hi;
        if (latA == latB && lngA == lngB) {
            outLat = latA;
            outLng = lngA;
            return;
        }
    }
    double d1, d2;
    Delta(lat, lng, d1, d2);
    outLat = sign > 0.0 ? baseLat + d1 : baseLat - d1;
    outLng = sign > 0.0 ? baseLng + d2 : baseLng - d2;
}

inline void Forward(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng) {
    if (Outside(wgsLat, wgsLng)) {
        gcjLat = wgsLat;
        gcjLng = wgsLng;
        return;
    }
    ApplyOffset(wgsLat, wgsLng, wgsLat, wgsLng, 1.0, gcjLat, gcjLng);
}

}  // namespace

double GeoCoordTransfer::TransformLat(double x, double y) const { return LatTerms(x, y, CommonX(x)); }

double GeoCoordTransfer::TransformLng(double x, double y) const { return LngTerms(x, y, CommonX(x)); }

bool GeoCoordTransfer::OutOfChina(double lat, double lng) const { return Outside(lat, lng); }

void GeoCoordTransfer::TranserDelta(double lat, double lng, double& newLat, double& newLng) const {
    Delta(lat, lng, newLat, newLng);
}

void GeoCoordTransfer::WGSToGCJ(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng) const {
    Forward(wgsLat, wgsLng, gcjLat, gcjLng);
}

void GeoCoordTransfer::GCJToWGS(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) const {
    if (Outside(gcjLat, gcjLng)) {
        wgsLat = gcjLat;
        wgsLng = gcjLng;
        return;
    }
    ApplyOffset(gcjLat, gcjLng, gcjLat, gcjLng, -1.0, wgsLat, wgsLng);
}

bool GeoCoordTransfer::Bisect(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng, double& bestLat,
                              double& bestLng, double& bestMisfit) const {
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
        if (++i > MAX_BISECTION_STEPS) return false;
    }
}

void GeoCoordTransfer::GCJToWGSExact(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) const {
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
    for (int k = 0; k < MAX_FIXED_POINT_STEPS; ++k) {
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

void GeoCoordTransfer::GCJToBaidu(double gcjLat, double gcjLng, double& bdLat, double& bdLng) const {
    const double x = gcjLng;
    const double y = gcjLat;
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * XPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * XPi);
    bdLng = z * std::cos(theta) + 0.0065;
    bdLat = z * std::sin(theta) + 0.006;
}

void GeoCoordTransfer::BaiduToGCJ(double bdLat, double bdLng, double& gcjLat, double& gcjLng) const {
    const double x = bdLng - 0.0065;
    const double y = bdLat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * XPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * XPi);
    gcjLng = z * std::cos(theta);
    gcjLat = z * std::sin(theta);
}

}  // namespace Quenor_Engine
