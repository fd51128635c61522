// Conversions between the web-map coordinate systems used in China: WGS84 (satellite positioning),
// GCJ-02 (WGS84 plus the published non-linear offset, applied only inside a rectangle around China)
// and BD-09 (GCJ-02 plus the Baidu offset, applied everywhere). Decimal degrees throughout. The
// constants, π = 3.141592653589 included, are those of the widely published formulas.
#pragma once

namespace Quenor_Engine {

class GeoCoordTransfer {
public:
    /// Bisection steps after the first candidate of GCJToWGSExact (10001 candidates at most).
    static constexpr int MAX_BISECTION_STEPS = 10000;
    /// Bound on the fixed-point steps with which GCJToWGSExact finishes a bisection that did not meet
    /// its tolerance.
    static constexpr int MAX_FIXED_POINT_STEPS = 100;

    /// WGS84 to GCJ-02: the offset at the WGS84 point added inside the China rectangle, the input
    /// unchanged outside. Both outputs always written (NaN in, NaN out).
    void WGSToGCJ(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng) const;
    /// GCJ-02 to WGS84 in one step: the offset evaluated at the GCJ-02 point subtracted (rectangle test on
    /// the GCJ-02 point). Approximate, to about 1e-5°.
    void GCJToWGS(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) const;
    /// GCJ-02 to WGS84 by inverting WGSToGCJ: the simultaneous bisection in latitude and longitude
    /// (bounds ±0.01° about the GCJ-02 point) until the forward conversion of the candidate agrees with
    /// the GCJ-02 point within 1e-9° in both, as the widely published method does; its results are kept
    /// unchanged wherever it meets that tolerance (a typical point takes a few dozen steps). The
    /// bisection misses it on about 0.6 % of the points of the rectangle (near latitude 54° the offset
    /// exceeds 0.01°; elsewhere the longitude dependence of the latitude offset moves a bound the wrong
    /// way) and, left to itself, would return a point up to hundreds of metres wrong. Those points are
    /// finished from the bisection's best candidate by the fixed-point iteration wgs ← gcj − offset(wgs),
    /// at most MAX_FIXED_POINT_STEPS steps, which meets the 1e-9° tolerance for every WGS84 point of
    /// the rectangle; the candidate with the smallest forward misfit found is returned. Outside the
    /// rectangle the first candidate, the input up to rounding, is returned. Both outputs always
    /// written; a NaN or infinite input is returned unchanged.
    void GCJToWGSExact(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) const;
    /// GCJ-02 to BD-09. Both outputs always written.
    void GCJToBaidu(double gcjLat, double gcjLng, double& bdLat, double& bdLng) const;
    /// BD-09 to GCJ-02 (the published approximate inverse of GCJToBaidu, good to about 1e-6°).
    void BaiduToGCJ(double bdLat, double bdLng, double& gcjLat, double& gcjLng) const;
    /// True when the point lies outside the China rectangle: longitude 72.004…137.8347, latitude
    /// 0.8293…55.8271, bounds inclusive (inside). NaN counts as outside.
    bool OutOfChina(double lat, double lng) const;
    /// The GCJ-02 offset (degrees) at a point: newLat, newLng receive the latitude and longitude offsets.
    void TranserDelta(double lat, double lng, double& newLat, double& newLng) const;
    /// The raw latitude offset polynomial at x = longitude − 105, y = latitude − 35 (degrees).
    double TransformLat(double x, double y) const;
    /// The raw longitude offset polynomial at x = longitude − 105, y = latitude − 35 (degrees).
    double TransformLng(double x, double y) const;

    /// 3000·π/180 with π = 3.141592653589 (the Baidu offset's angular factor).
    double XPi = 52.35987755981667;

private:
    /// Bisection as published; true when it met the tolerance. best*, bestMisfit: its candidate with the
    /// smallest forward misfit.
    bool Bisect(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng, double& bestLat, double& bestLng,
                double& bestMisfit) const;
};

}  // namespace Quenor_Engine
