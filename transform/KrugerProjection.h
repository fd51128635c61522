// Transverse Mercator by Krüger's series in the third flattening n = (a − b)/(a + b), carried to n⁶
// (Karney 2011, "Transverse Mercator with an accuracy of a few nanometers", J. Geodesy 85(8)): geodetic
// latitude to conformal latitude, the spherical transverse Mercator (Gauss-Schreiber) of the conformal
// sphere, then the series ζ = ζ' + Σ αⱼ sin 2jζ' in the complex variable ζ = ξ + iη (and its reverse with
// βⱼ), summed by Clenshaw's recurrence; its derivative gives the meridian convergence and the point scale.
// The conformal latitude and its inverse are sine series whose coefficients the constructor takes from
// the exact relation (Karney's eq. 7) by a discrete sine transform, so a point costs no iteration.
//
// Same plane as GeoGaussProjection: scale 1 on the central meridian, x the northing from the equator,
// y the easting from the central meridian (no false easting, no zones here). Against the exact transverse
// Mercator the series' truncation error is below 5 nm within 3900 km of the central meridian (Karney),
// so what remains is rounding: measured 1e-9 m forward and 1e-14° inverse within 9° of the central
// meridian (tests/transform/KrugerProjection_test.cpp).
//
// Domain. Forward: |lat| ≤ 90° and |lng − CenterMeridian| ≤ MAX_LONGITUDE_OFFSET after the difference
// is brought into [−180°, 180°): 35° is where Karney's 5 nm bound ends (3900 km on the equator); beyond it
// the truncated series loses accuracy quickly and the projection's scale grows without bound towards 90°.
// Inverse: |x| up to the meridian quadrant (the pole), |y| up to the easting of the 35° meridian on the
// equator (the farthest easting of the forward domain), and a result within that domain. Outside the
// domain, and for NaN or infinite input, the conversion returns false and writes NaN to every output.
#pragma once

#include "transform/EllipsoidParam.h"

namespace Quenor_Engine {

class KrugerProjection {
public:
    /// Largest distance of a longitude from the central meridian (degrees) the projection accepts.
    static constexpr double MAX_LONGITUDE_OFFSET = 35.0;
    /// Order of the series in n.
    static constexpr int ORDER = 6;

    /// The ellipsoid of `type` (a value outside 0…3 selects CGCS2000) and the central meridian (degrees).
    KrugerProjection(EllipsoidType type, double centerMeridian);
    /// An oblate ellipsoid given by its axes (metres, 0 < shortAxis ≤ longAxis) and the central meridian.
    /// Other axes (prolate, zero, not finite) give a projection that refuses every point.
    KrugerProjection(double longAxis, double shortAxis, double centerMeridian);

    /// Latitude, longitude (degrees) to x northing, y easting (metres). False, and NaN outputs, outside the
    /// domain above.
    bool BLToXY(double lat, double lng, double& x, double& y) const;
    /// As BLToXY, with the meridian convergence gamma (degrees: the bearing of grid north clockwise from
    /// true north, positive east of the central meridian in the northern hemisphere) and the point scale k.
    bool BLToXY(double lat, double lng, double& x, double& y, double& gamma, double& k) const;
    /// x, y (metres) to latitude, longitude (degrees). False, and NaN outputs, outside the domain.
    bool XYToBL(double x, double y, double& lat, double& lng) const;
    /// As XYToBL, with the meridian convergence (degrees) and the point scale at the point.
    bool XYToBL(double x, double y, double& lat, double& lng, double& gamma, double& k) const;

    /// The meridian quadrant (metres): the northing of the pole.
    double Quadrant() const { return m_quadrant; }
    /// The largest easting of the forward domain (metres): the 35° meridian on the equator.
    double EastingLimit() const { return m_eastingLimit; }

    /// Longitude of the central meridian, decimal degrees.
    double CenterMeridian = 0.0;
    /// The ellipsoid in use.
    EllipsoidParam Ellipsoid;

private:
    /// Terms of the conformal-latitude sine series and the samples that give their coefficients.
    static constexpr int CONFORMAL_TERMS = 8, CONFORMAL_SAMPLES = 32;

    void Init();
    /// Conformal latitude of φ and geodetic latitude of χ (radians) by the closed form and Newton's method.
    double ConformalOf(double phi) const;
    double GeodeticOf(double chi) const;
    template <bool Full>
    bool Forward(double lat, double lng, double& x, double& y, double& gamma, double& k) const;
    template <bool Full>
    bool Inverse(double x, double y, double& lat, double& lng, double& gamma, double& k) const;

    bool m_valid = true;
    double m_a = 0, m_e = 0, m_e2 = 0, m_e2m = 0, m_rectifying = 0, m_quadrant = 0, m_eastingLimit = 0;
    /// αⱼ and βⱼ, j = 1 … 6 (index 0 unused).
    double m_alpha[ORDER + 1] = {}, m_beta[ORDER + 1] = {};
    /// χ − φ = Σ m_toConformal[j]·sin 2jφ and φ − χ = Σ m_fromConformal[j]·sin 2jχ (index 0 unused).
    double m_toConformal[CONFORMAL_TERMS + 1] = {}, m_fromConformal[CONFORMAL_TERMS + 1] = {};
};

}  // namespace Quenor_Engine
