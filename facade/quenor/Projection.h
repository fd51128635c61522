// Namespace Quenor: the transverse Mercator grid beside the stated MGaussProjection: the stated Gauss
// series or Krüger's series, zones, false easting, zone prefix, meridian convergence and point scale, and
// a stated range. MGaussProjection keeps its figures and its "always written, never refused" behaviour;
// this class gives, for a point in range with the Gauss series, no false easting and no prefix, the same
// doubles as MGaussProjection.
//
// The rule for points out of range (transform/ZonedProjection.h states the range): the conversion
// returns false and writes NaN to every output; the array conversions write NaN pairs for such points and
// return their count. Nothing is raised for a point. Bad construction arguments (a non-finite central
// meridian or false easting, a zone width other than 3 or 6, a zone number outside the width's zones)
// raise Host::ArgumentError; null arrays Host::NullReferenceError, arrays of different lengths
// Host::ArgumentError.
#pragma once

#include <cstddef>
#include <cstdint>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/quenor/Transform.h"
#include "transform/ZonedProjection.h"

namespace Quenor {

/// The series of MTransverseMercator; values as the engine's ProjectionSeries.
enum class MProjectionSeries : std::int32_t {
    MGaussSeries = 0,   ///< the stated Gauss-Krüger series (about 1 cm at 6° from the central meridian)
    MKrugerSeries = 1,  ///< Krüger's series to n⁶ (nanometres within 35°)
};

class MTransverseMercator : public Quenor_Base::EngineFacade<Quenor_Engine::ZonedProjection> {
public:
    /// About a central meridian (degrees, finite); false easting in metres (finite, 0 as the stated grid).
    MTransverseMercator(MEllipsoidType type, double centerMeridian, MProjectionSeries series = MProjectionSeries::MGaussSeries,
                        double falseEasting = 0.0);
    /// About the central meridian of zone `zone` of width `zoneWidth` (3 or 6 degrees); with `zonePrefix`
    /// the zone number is written before the easting (easting + zone·1 000 000 m).
    MTransverseMercator(MEllipsoidType type, int zoneWidth, int zone, MProjectionSeries series, double falseEasting,
                        bool zonePrefix);

    /// The zone of width 3 or 6 that holds the longitude (degrees). Host::ArgumentError for another width
    /// or a longitude that is not finite.
    static int ZoneOf(int zoneWidth, double lng);
    /// Central meridian (degrees, in (−180, 180]) of a zone. Host::ArgumentError for a bad width or zone.
    static double ZoneCenterMeridian(int zoneWidth, int zone);

    /// Central meridian (degrees).
    double get_CenterMeridian() const;
    /// The series that gives the coordinates (the stated Gauss series, or Krüger's).
    MProjectionSeries get_Series() const;
    /// Metres.
    double get_FalseEasting() const;
    /// The zone number, 0 when built from a central meridian.
    int get_Zone() const;
    /// Whether the zone number is prefixed to the easting (easting + zone × 1 000 000 m).
    bool get_ZonePrefix() const;
    /// Degrees from the central meridian the forward conversion accepts (6 Gauss, 35 Krüger).
    double get_LongitudeLimit() const;
    /// Largest |x| (metres) the inverse accepts: the meridian quadrant.
    double get_NorthingLimit() const;
    /// Largest |y| (metres, before false easting and prefix) the inverse accepts.
    double get_EastingLimit() const;

    /// Latitude, longitude (degrees) to x northing, y easting (metres). False, NaN outputs, out of range.
    bool BLToXY(double lat, double lng, double& x, double& y);
    /// x, y (metres) to latitude, longitude (degrees). False, NaN outputs, out of range.
    bool XYToBL(double x, double y, double& lat, double& lng);
    /// As BLToXY, with the meridian convergence (degrees, grid north clockwise from true north) and the
    /// point scale at the point.
    bool BLToXYWithScale(double lat, double lng, double& x, double& y, double& convergence, double& scale);
    /// As XYToBL, with the meridian convergence and the point scale.
    bool XYToBLWithScale(double x, double y, double& lat, double& lng, double& convergence, double& scale);

    /// BLToXY over two arrays of the same length: x and y become new arrays of that length; returns the
    /// number of points out of range (NaN pairs in x and y).
    std::int64_t BLToXYArray(const Host::Array<double>& lat, const Host::Array<double>& lng, Host::Array<double>& x,
                             Host::Array<double>& y);
    /// XYToBL over two arrays of the same length, as BLToXYArray.
    std::int64_t XYToBLArray(const Host::Array<double>& x, const Host::Array<double>& y, Host::Array<double>& lat,
                             Host::Array<double>& lng);
};

}  // namespace Quenor
