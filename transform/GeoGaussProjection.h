// Gauss-Krüger (transverse Mercator) projection between geodetic latitude/longitude and Gauss plane
// coordinates about a chosen central meridian: scale 1 on the central meridian, no zones, no false
// easting or northing. x is the northing from the equator along the central meridian, y the easting
// from the central meridian (negative to the west). Forward series to l⁶, inverse to u⁸.
//
// Accuracy of the series, against an exact transverse Mercator on the same axes (PROJ's tmerc): within
// 3° of the central meridian and up to 60° of latitude on every ellipsoid of the library, x and y
// agree to 0.2 mm (measured: 0.07 mm in x, 0.1 mm in y, largest at 3° near the equator), and the
// inverse returns latitude and longitude to 1e-9° (about 0.1 mm). Farther from the central meridian
// the truncated series lose accuracy quickly (about 5 mm in y at 6° and latitude 30°).
#pragma once

#include <cstddef>

#include "transform/EllipsoidParam.h"

namespace Quenor_Engine {

class GeoGaussProjection {
public:
    /// Bound on the footpoint-latitude iteration of CalCulateBf. Footpoints of realistic x meet the
    /// 1e-15 rad test in about six steps; far outside ±90° (x of many Earth sizes) successive values
    /// may keep alternating between neighbouring doubles, and the iteration then ends here.
    static constexpr int MAX_BF_ITERATIONS = 100;

    /// The ellipsoid of `type` (a value outside 0…3 selects CGCS2000) and the central meridian in
    /// decimal degrees.
    GeoGaussProjection(EllipsoidType type, double centerMeridian);
    /// An ellipsoid given by its axes (metres) and flattening, and the central meridian in degrees.
    GeoGaussProjection(double longAxis, double shortAxis, double alfa, double centerMeridian);

    /// Geodetic latitude and longitude (decimal degrees) to Gauss plane x (northing) and y (easting),
    /// metres; both outputs always written. Meant for |lat| well below 90° and longitudes within a few
    /// degrees of the central meridian (the truncated series loses accuracy beyond); NaN or infinite
    /// input gives NaN output.
    void BLToXY(double lat, double lng, double& x, double& y) const;
    /// Gauss plane x, y (metres) to geodetic latitude and longitude (decimal degrees); both outputs
    /// always written. Radians are turned into degrees with RADToDegree (π = 3.141592653589), so a
    /// forward and inverse conversion returns the start to about 1e-10°. NaN or infinite input gives
    /// NaN output.
    void XYToBL(double x, double y, double& lat, double& lng) const;
    /// XYToBL over n points (arrays of n doubles; the outputs may not overlap the inputs): each element the
    /// doubles XYToBL gives, two points computed in lockstep so that their iterations overlap.
    void XYToBLArray(const double* x, const double* y, double* lat, double* lng, std::size_t n) const;
    /// Meridian arc length from the equator (metres, signed) to the latitude `lng`, which is a latitude
    /// in radians despite its name.
    double CalCenterMeridian(double lng) const;
    /// Footpoint latitude (radians) of the meridian arc length x (metres): the latitude whose arc is x,
    /// iterated until two successive values differ by less than 1e-15, at most MAX_BF_ITERATIONS
    /// times (the last value is returned). NaN or infinite x gives NaN at once.
    double CalCulateBf(double x) const;

    /// Seconds of arc per radian as the series use it (seven decimals).
    double Rho = 206264.8062471;
    /// π for the degree-to-radian conversion of the forward projection.
    double Pi = 3.141592653589793;
    /// Longitude of the central meridian, decimal degrees.
    double CenterMeridian = 0.0;
    /// The ellipsoid in use (only its two axes enter the projection).
    EllipsoidParam Ellipsoid;

    /// Quantities derived from the two axes: e², e'², a(1 − e²) and the meridian-arc coefficients
    /// A, B₂/2, B₄/4, B₆/6, B₈/8, B₁₀/10. positiveTerms: A and the five coefficients are finite and
    /// positive (every oblate ellipsoid), so a footpoint step is monotone in each of its five sines.
    struct Series {
        double a = 0, b = 0, e2 = 0, ep2 = 0, arcFactor = 0, A = 0, h2 = 0, h4 = 0, h6 = 0, h8 = 0, h10 = 0;
        bool positiveTerms = false;
        /// Q(c) = q[0] + q[1]·c + … + q[4]·c⁴ = (h2·U0 − h4·U1 + h6·U2 − h8·U3 + h10·U4)(c)/A, so
        /// that the footpoint step's sum over A is sin 2B·Q(cos 2B) (Chebyshev polynomials of the second
        /// kind): the footpoint iteration's guess of its next angle.
        double q[5] = {};
        /// The enclosed trajectory of the footpoint iteration (see Footpoint): H = (h2 + … + h10)/A bounds
        /// every step's move |B − B₀|; L = (2h2 + 4h4 + … + 10h10)/A is a Lipschitz constant of the step;
        /// stepError = 32u·H bounds the distance of a step computed with the library's sines from the exact
        /// step; taylor[j][m] are the weights of the step's Taylor polynomial of degree 5 about B₀
        /// (tⱼ = Σₘ taylor[j][m]·(sin or cos of 2(m+1)B₀), the j-th derivative of the step's sum over j!·A,
        /// signs folded in) and taylorError bounds its distance from the exact step for |B − B₀| ≤ 1.005H.
        /// enclosed: all of these are usable (positive terms, H < 0.004).
        double H = 0, L = 0, stepError = 0, taylorError = 0;
        /// 1/(1 − L), rounded up.
        double contraction = 0;
        double taylor[6][5] = {};
        bool enclosed = false;
        static Series Of(double longAxis, double shortAxis);
    };

private:
    /// True when the series cached at construction belongs to the current Ellipsoid axes (they are
    /// public and may have been changed since).
    bool CacheValid() const { return Ellipsoid.LongAxis == m_series.a && Ellipsoid.ShortAxis == m_series.b; }
    void Forward(const Series& s, double lat, double lng, double& x, double& y) const;
    void Inverse(const Series& s, double x, double y, double& lat, double& lng) const;
    /// The inverse series from the footpoint latitude Bf (radians) and y.
    void FromFootpoint(const Series& s, double Bf, double y, double& lat, double& lng) const;

    Series m_series;
};

}  // namespace Quenor_Engine
