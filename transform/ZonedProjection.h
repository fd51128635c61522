// A transverse Mercator grid as surveyors use it: one of two series about a central meridian, the
// central meridian of a numbered 3° or 6° zone, a false easting and the zone number written before the
// easting, and the range in which the series is trusted. GeoGaussProjection stays the bare stated
// mapping; this class adds to it and never changes its figures: with the Gauss series, no false easting
// and no zone prefix, every point inside the range converts to the same doubles GeoGaussProjection gives.
//
// Zones (the Chinese Gauss-Krüger numbering, counted eastwards from Greenwich):
//  - 6° zones 1 … 60: zone N spans 6(N − 1)° … 6N° east and has the central meridian 6N − 3;
//  - 3° zones 1 … 120: zone N has the central meridian 3N° and spans 3N − 1.5 … 3N + 1.5.
// Longitudes west of Greenwich count as 360° + λ; central meridians past 180° are given as λ − 360° (zone 60
// of 6° has −3°). A longitude on a zone's edge belongs to the zone east of it.
//
// Easting written = y + false easting + zone·1 000 000 when the zone prefix is asked for. The prefix reads
// back only while y + false easting lies in [0, 1 000 000): with a prefix, a point outside that is out of
// range (with the usual 500 000 m that is 500 km either side of the central meridian, more than any zone).
//
// Range (the rule for every conversion, single points and arrays alike): a point outside it is not
// converted; the conversion returns false and writes NaN to each of its outputs, and an array conversion
// writes NaN pairs for such points and returns how many there were. Nothing is raised.
//  - forward: |lat| ≤ 90° and the longitude within LongitudeLimit() of the central meridian (the
//    difference taken in [−180°, 180°]): 6° for the Gauss series, whose truncation error reaches 1 cm at
//    6° (0.2 m at 9°) and grows as the eighth power of the distance; 35° for Krüger's series, the reach of
//    its 5 nm bound (3900 km on the equator);
//  - inverse: |x| up to the meridian quadrant (the pole), |y − false easting − prefix| up to the easting of
//    the limiting meridian on the equator (the farthest easting of the forward range), and the geodetic
//    result inside the forward range (|lat| ≤ 90°, longitude within the limit). With the zone prefix, an
//    easting whose millions are not this zone's number is out of range too.
//  - NaN or infinite input is out of range.
//
// Meridian convergence (degrees, bearing of grid north clockwise from true north) and point scale come
// from Krüger's series whichever series gives the coordinates: they are properties of the transverse
// Mercator at the point, and the stated Gauss series has none of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transform/GeoGaussProjection.h"
#include "transform/KrugerProjection.h"

namespace Quenor_Engine {

/// The series of a ZonedProjection.
enum class ProjectionSeries : std::int32_t {
    Gauss = 0,   ///< the stated Gauss-Krüger series (GeoGaussProjection)
    Kruger = 1,  ///< Krüger's series in n to n⁶ (KrugerProjection)
};

/// Zone numbers and central meridians of the 3° and 6° zones.
struct GaussZones {
    /// Metres the zone number is scaled by when written before the easting.
    static constexpr double PREFIX_UNIT = 1000000.0;
    /// 3 or 6.
    static bool ValidWidth(int width) { return width == 3 || width == 6; }
    /// Number of zones of the width (120 or 60); 0 for another width.
    static int ZoneCount(int width) { return width == 6 ? 60 : width == 3 ? 120 : 0; }
    /// Central meridian (degrees, in (−180, 180]) of zone `zone` of the width; NaN for an invalid width or
    /// zone.
    static double CenterMeridianOf(int width, int zone);
    /// The zone of the width that holds the longitude (degrees, any finite value, taken modulo 360); 0 for
    /// an invalid width or a NaN or infinite longitude.
    static int ZoneOf(int width, double lng);
};

class ZonedProjection {
public:
    /// Largest longitude difference from the central meridian (degrees) the Gauss series accepts.
    static constexpr double GAUSS_LONGITUDE_LIMIT = 6.0;

    /// `zone` is the zone number written before the easting when `zonePrefix` is true (1 … 120), else
    /// only recorded (0: none). The caller checks its arguments (ZonedProjection takes them as they are;
    /// a prefix with zone 0 writes no prefix).
    ZonedProjection(EllipsoidType type, double centerMeridian, ProjectionSeries series, double falseEasting,
                    int zone, bool zonePrefix);

    /// Latitude, longitude (degrees) to x northing, y easting (metres, false easting and prefix included).
    bool BLToXY(double lat, double lng, double& x, double& y) const;
    /// With the meridian convergence (degrees) and the point scale.
    bool BLToXY(double lat, double lng, double& x, double& y, double& gamma, double& k) const;
    /// x northing, y easting (metres, false easting and prefix included) to latitude, longitude (degrees).
    bool XYToBL(double x, double y, double& lat, double& lng) const;
    bool XYToBL(double x, double y, double& lat, double& lng, double& gamma, double& k) const;

    /// The conversions over n points (arrays of n doubles each; the outputs may not overlap the inputs).
    /// Each element as the single-point call gives it, bit for bit; returns the number of points out of
    /// range (written as NaN pairs).
    std::size_t BLToXYArray(const double* lat, const double* lng, double* x, double* y, std::size_t n) const;
    std::size_t XYToBLArray(const double* x, const double* y, double* lat, double* lng, std::size_t n) const;

    /// Degrees: 6 (Gauss series) or 35 (Krüger's series).
    double LongitudeLimit() const;
    /// Metres: the meridian quadrant of the series.
    double NorthingLimit() const { return m_northingLimit; }
    /// Metres: the largest |y| before false easting and prefix.
    double EastingLimit() const { return m_eastingLimit; }
    /// Metres added to every easting: false easting plus the zone prefix.
    double EastingOffset() const { return m_offset; }

    const ProjectionSeries Series;
    const double CenterMeridian;
    const double FalseEasting;
    const int Zone;
    const bool ZonePrefix;

private:
    bool GaussForward(double lat, double lng, double& x, double& y) const;
    bool GaussInverse(double x, double y, double& lat, double& lng) const;

    GeoGaussProjection m_gauss;
    KrugerProjection m_kruger;
    double m_offset = 0.0, m_northingLimit = 0.0, m_eastingLimit = 0.0;
};

}  // namespace Quenor_Engine
