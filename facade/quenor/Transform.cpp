#include "facade/quenor/Transform.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "facade/RecordFacade.h"
#include "transform/CoordFourParamTransfer.h"
#include "transform/CoordThreeParamTransfer.h"
#include "transform/EllipsoidParam.h"
#include "transform/GeoCoordTransfer.h"
#include "transform/GeoGaussProjection.h"
#include "transform/PlaneTransferCommon.h"

namespace Quenor {

using Quenor_Adjust::MPoint2D;
using Quenor_Engine::Point2D;

namespace {

using PointArray = Host::Array<Host::Ref<MPoint2D>>;

/// Copies of the points of a given array; a null element raises Host::NullReferenceError, a coordinate
/// that is NaN or infinite, or beyond ±1e8 m (TransferDetail::MAX_COORDINATE), Host::ArgumentError
/// (naming the array and the index).
std::vector<Point2D> FinitePoints(const PointArray& array, const char* which) {
    std::vector<Point2D> points = Quenor_Base::CopyRecordValues<MPoint2D>(array);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string where = std::string("common point ") + std::to_string(i) + " of " + which;
        if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
            throw Host::ArgumentError(where + " has a coordinate that is not a finite number");
        if (std::fabs(points[i].X) > Quenor_Engine::TransferDetail::MAX_COORDINATE ||
            std::fabs(points[i].Y) > Quenor_Engine::TransferDetail::MAX_COORDINATE)
            throw Host::ArgumentError(where + " has a coordinate beyond 1e8 m");
    }
    return points;
}

/// The two common-point lists: every given array is checked in full first; the lists stay empty unless
/// both arrays are given with the same length.
std::pair<std::vector<Point2D>, std::vector<Point2D>> CommonPoints(const PointArray& oldPointLS,
                                                                   const PointArray& newPointLS) {
    std::vector<Point2D> olds = FinitePoints(oldPointLS, "oldPointLS");
    std::vector<Point2D> news = FinitePoints(newPointLS, "newPointLS");
    if (!oldPointLS || !newPointLS || olds.size() != news.size()) return {};
    return {std::move(olds), std::move(news)};
}

const Point2D& PointOf(const Host::Ref<MPoint2D>& point) {
    if (!point) throw Host::NullReferenceError("the point is null");
    return *point->GetData();
}

Host::Ref<MPoint2D> Wrap(std::unique_ptr<Point2D> point) { return std::make_shared<MPoint2D>(std::move(point)); }

}  // namespace

// --- MCoordThreeParamTransfer ---

MCoordThreeParamTransfer::MCoordThreeParamTransfer(double deltX, double deltY, double alfa) {
    if (!std::isfinite(deltX) || !std::isfinite(deltY) || !std::isfinite(alfa))
        throw Host::ArgumentError("a transformation parameter is not a finite number");
    Adopt(std::make_unique<Quenor_Engine::CoordThreeParamTransfer>(deltX, deltY, alfa));
}

MCoordThreeParamTransfer::MCoordThreeParamTransfer(const PointArray& oldPointLS,
                                                   const PointArray& newPointLS) {
    auto lists = CommonPoints(oldPointLS, newPointLS);
    Adopt(std::make_unique<Quenor_Engine::CoordThreeParamTransfer>(std::move(lists.first),
                                                                   std::move(lists.second)));
}

double MCoordThreeParamTransfer::get_DeltX() const { return Live().DeltX; }
double MCoordThreeParamTransfer::get_DeltY() const { return Live().DeltY; }
double MCoordThreeParamTransfer::get_Alfa() const { return Live().Alfa; }
double MCoordThreeParamTransfer::get_Sigma() const { return Live().Sigma; }
double MCoordThreeParamTransfer::get_PVV() const { return Live().PVV; }
Host::Array<double> MCoordThreeParamTransfer::get_VX() const { return Live().VX; }
Host::Array<double> MCoordThreeParamTransfer::get_VY() const { return Live().VY; }

Host::Ref<MPoint2D> MCoordThreeParamTransfer::TransferCoord(const Host::Ref<MPoint2D>& oldPoint) {
    auto& engine = Live();
    return Wrap(engine.TransferCoord(PointOf(oldPoint)));
}

// --- MCoordFourParamTransfer ---

MCoordFourParamTransfer::MCoordFourParamTransfer(const PointArray& oldPointLS, const PointArray& newPointLS) {
    auto lists = CommonPoints(oldPointLS, newPointLS);
    Adopt(std::make_unique<Quenor_Engine::CoordFourParamTransfer>(std::move(lists.first),
                                                                  std::move(lists.second)));
}

double MCoordFourParamTransfer::get_DeltX() const { return Live().DeltX; }
double MCoordFourParamTransfer::get_DeltY() const { return Live().DeltY; }
double MCoordFourParamTransfer::get_Scale() const { return Live().Scale; }
double MCoordFourParamTransfer::get_Alfa() const { return Live().Alfa; }
double MCoordFourParamTransfer::get_Sigma() const { return Live().Sigma; }
double MCoordFourParamTransfer::get_PVV() const { return Live().PVV; }
Host::Array<double> MCoordFourParamTransfer::get_VX() const { return Live().VX; }
Host::Array<double> MCoordFourParamTransfer::get_VY() const { return Live().VY; }

Host::Ref<MPoint2D> MCoordFourParamTransfer::TransferCoord(const Host::Ref<MPoint2D>& oldPoint) {
    auto& engine = Live();
    return Wrap(engine.TransferCoord(PointOf(oldPoint)));
}

// --- MGaussProjection ---

MGaussProjection::MGaussProjection(MEllipsoidType type, double centerMeridian)
    : EngineFacade(std::make_unique<Quenor_Engine::GeoGaussProjection>(
          static_cast<Quenor_Engine::EllipsoidType>(static_cast<std::int32_t>(type)), centerMeridian)) {}

void MGaussProjection::BLToXY(double lat, double lng, double& x, double& y) { Live().BLToXY(lat, lng, x, y); }

void MGaussProjection::XYToBL(double x, double y, double& lat, double& lng) { Live().XYToBL(x, y, lat, lng); }

void MGaussProjection::XYToBLArray(const double* x, const double* y, double* lat, double* lng, std::size_t n) {
    if (n > 0) Live().XYToBLArray(x, y, lat, lng, n);
}

// --- GeoCoordTransferConverter ---

GeoCoordTransferConverter::GeoCoordTransferConverter()
    : EngineFacade(std::make_unique<Quenor_Engine::GeoCoordTransfer>()) {}

bool GeoCoordTransferConverter::WGSToGCJ(double wgsLat, double wgsLng, double& gcjLat, double& gcjLng) {
    Live().WGSToGCJ(wgsLat, wgsLng, gcjLat, gcjLng);
    return true;
}

bool GeoCoordTransferConverter::GCJToWGS(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) {
    Live().GCJToWGS(gcjLat, gcjLng, wgsLat, wgsLng);
    return true;
}

bool GeoCoordTransferConverter::GCJToWGSExact(double gcjLat, double gcjLng, double& wgsLat, double& wgsLng) {
    Live().GCJToWGSExact(gcjLat, gcjLng, wgsLat, wgsLng);
    return true;
}

bool GeoCoordTransferConverter::GCJToBaidu(double gcjLat, double gcjLng, double& bdLat, double& bdLng) {
    Live().GCJToBaidu(gcjLat, gcjLng, bdLat, bdLng);
    return true;
}

bool GeoCoordTransferConverter::BaiduToGCJ(double bdLat, double bdLng, double& gcjLat, double& gcjLng) {
    Live().BaiduToGCJ(bdLat, bdLng, gcjLat, gcjLng);
    return true;
}

}  // namespace Quenor
