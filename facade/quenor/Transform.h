// Namespace Quenor: the plane transformations, the Gauss projection and the web-map conversions for the
// host. Each class owns one engine object; any call but Dispose() after Dispose() raises
// Host::InvalidOperationError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/adjust/Point2D.h"
#include "transform/CoordFourParamTransfer.h"
#include "transform/CoordThreeParamTransfer.h"
#include "transform/GeoCoordTransfer.h"
#include "transform/GeoGaussProjection.h"

namespace Quenor {

/// The reference ellipsoids; values as the engine's EllipsoidType (any other value selects CGCS2000).
enum class MEllipsoidType : std::int32_t {
    MWGS84 = 0,
    MBEIJIN54 = 1,
    MXIAN80 = 2,
    MCGCS2000 = 3,
};

// Bad and degenerate common points. Input that is not a number is refused: a NaN or infinite coordinate
// in either array (or a NaN or infinite parameter), or one beyond ±1e8 m (the bound of the plane data
// files; beyond it the spacing of doubles swallows a survey's geometry), raises Host::ArgumentError from
// the constructor, and
// a null element Host::NullReferenceError, whatever the lengths of the arrays. Common points that are
// numbers but cannot fix the transformation are not an error of the host's call and raise nothing:
// arrays null or of different lengths, fewer than two pairs, all old points at one place, a singular or
// non-converging estimation. The object is then the identity (every parameter 0, Sigma = PVV = 0) and
// VX and VY are empty arrays. So after the array constructor, VX holds one residual per common point
// exactly when the estimation succeeded; an empty VX signals degenerate common points.

/// Three-parameter (rigid: two translations, one rotation) plane transformation.
class MCoordThreeParamTransfer : public Quenor_Base::EngineFacade<Quenor_Engine::CoordThreeParamTransfer> {
public:
    /// Exactly these parameters (metres, metres, radians), no common points. A NaN or infinite
    /// parameter raises Host::ArgumentError.
    MCoordThreeParamTransfer(double deltX, double deltY, double alfa);
    /// Estimated at once from common points: element i of both arrays forms common point i (copies are
    /// kept). A null array, or arrays of different lengths, give no common points: all parameters 0 and
    /// TransferCoord returns its input; so do common points that fix no rotation (see above). A null
    /// element raises Host::NullReferenceError, a NaN or infinite coordinate Host::ArgumentError.
    MCoordThreeParamTransfer(const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>& oldPointLS,
                             const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>& newPointLS);

    /// Translations, metres.
    double get_DeltX() const;
    double get_DeltY() const;
    /// Rotation, radians.
    double get_Alfa() const;
    /// Standard error of unit weight, metres (0 for two common points or none).
    double get_Sigma() const;
    /// Sum of the squared residuals, m².
    double get_PVV() const;
    /// New arrays of the residuals of the common points in list order (metres); empty when none (built
    /// from parameters, or degenerate common points).
    Host::Array<double> get_VX() const;
    Host::Array<double> get_VY() const;
    /// A new point carrying oldPoint's name, transformed and refined by the interpolated residuals.
    /// A null oldPoint raises Host::NullReferenceError.
    Host::Ref<Quenor_Adjust::MPoint2D> TransferCoord(const Host::Ref<Quenor_Adjust::MPoint2D>& oldPoint);
};

/// Four-parameter (similarity: two translations, rotation, scale) plane transformation.
class MCoordFourParamTransfer : public Quenor_Base::EngineFacade<Quenor_Engine::CoordFourParamTransfer> {
public:
    /// As the array constructor of MCoordThreeParamTransfer: null arrays or different lengths give no
    /// common points (all parameters 0, empty residuals, TransferCoord returns its input); so do common
    /// points all at one place. A null element raises Host::NullReferenceError, a NaN or infinite
    /// coordinate Host::ArgumentError.
    MCoordFourParamTransfer(const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>& oldPointLS,
                            const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>& newPointLS);

    double get_DeltX() const;
    double get_DeltY() const;
    /// Scale factor minus 1 (dimensionless).
    double get_Scale() const;
    double get_Alfa() const;
    double get_Sigma() const;
    double get_PVV() const;
    Host::Array<double> get_VX() const;
    Host::Array<double> get_VY() const;
    Host::Ref<Quenor_Adjust::MPoint2D> TransferCoord(const Host::Ref<Quenor_Adjust::MPoint2D>& oldPoint);
};

/// Gauss-Krüger projection about a chosen central meridian (no zones, no false easting).
class MGaussProjection : public Quenor_Base::EngineFacade<Quenor_Engine::GeoGaussProjection> {
public:
    /// The ellipsoid and the central meridian in decimal degrees.
    MGaussProjection(MEllipsoidType type, double centerMeridian);

    /// Latitude, longitude (degrees) to x northing, y easting (metres); outputs always written.
    void BLToXY(double lat, double lng, double& x, double& y);
    /// x, y (metres) to latitude, longitude (degrees); outputs always written.
    void XYToBL(double x, double y, double& lat, double& lng);
    /// XYToBL over n points given by raw arrays (outputs not overlapping the inputs): each element the
    /// doubles XYToBL gives, computed by the engine's array form (two points in lockstep). For hosts
    /// that hold their coordinates in contiguous buffers; n = 0 touches nothing.
    void XYToBLArray(const double* x, const double* y, double* lat, double* lng, std::size_t n);
};

/// WGS84 / GCJ-02 / BD-09 conversions (decimal degrees). Each returns true and always writes both outputs.
class GeoCoordTransferConverter : public Quenor_Base::EngineFacade<Quenor_Engine::GeoCoordTransfer> {
public:
    GeoCoordTransferConverter();

    bool WGSToGCJ(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng);
    /// One-step approximation (about 1e-5°).
    bool GCJToWGS(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng);
    /// Inverse of WGSToGCJ to 1e-9° inside the China rectangle.
    bool GCJToWGSExact(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng);
    bool GCJToBaidu(double gcjLat, double gcjLng, double& bdLat, double& bdLng);
    /// Approximate inverse of GCJToBaidu (about 1e-6°).
    bool BaiduToGCJ(double bdLat, double bdLng, double& gcjLat, double& gcjLng);
};

}  // namespace Quenor
