#include "facade/quenor/Projection.h"

#include <cmath>
#include <memory>
#include <string>

namespace Quenor {

using Quenor_Engine::GaussZones;
using Quenor_Engine::ProjectionSeries;
using Quenor_Engine::ZonedProjection;

namespace {

Quenor_Engine::EllipsoidType EngineType(MEllipsoidType type) {
    return static_cast<Quenor_Engine::EllipsoidType>(static_cast<std::int32_t>(type));
}

ProjectionSeries EngineSeries(MProjectionSeries series) {
    if (series != MProjectionSeries::MGaussSeries && series != MProjectionSeries::MKrugerSeries)
        throw Host::ArgumentError("unknown projection series " + std::to_string(static_cast<std::int32_t>(series)));
    return static_cast<ProjectionSeries>(static_cast<std::int32_t>(series));
}

void CheckFinite(double v, const char* what) {
    if (!std::isfinite(v)) throw Host::ArgumentError(std::string(what) + " is not a finite number");
}

void CheckZone(int zoneWidth, int zone) {
    if (!GaussZones::ValidWidth(zoneWidth))
        throw Host::ArgumentError("zone width " + std::to_string(zoneWidth) + " (3 or 6 degrees)");
    if (zone < 1 || zone > GaussZones::ZoneCount(zoneWidth))
        throw Host::ArgumentError("zone " + std::to_string(zone) + " of the " + std::to_string(zoneWidth) +
                                  "-degree zones (1 to " + std::to_string(GaussZones::ZoneCount(zoneWidth)) + ")");
}

const std::vector<double>& NotNull(const Host::Array<double>& a, const char* name) {
    if (!a) throw Host::NullReferenceError(std::string(name) + " is null");
    return *a;
}

template <class Fn>
std::int64_t OverArrays(const Host::Array<double>& a, const Host::Array<double>& b, const char* na, const char* nb,
                        Host::Array<double>& outA, Host::Array<double>& outB, Fn&& fn) {
    const auto& va = NotNull(a, na);
    const auto& vb = NotNull(b, nb);
    if (va.size() != vb.size())
        throw Host::ArgumentError(std::string(na) + " and " + nb + " differ in length (" + std::to_string(va.size()) +
                                  " and " + std::to_string(vb.size()) + ")");
    std::vector<double> ra(va.size()), rb(va.size());
    const std::size_t refused = fn(va.data(), vb.data(), ra.data(), rb.data(), va.size());
    outA = std::move(ra);
    outB = std::move(rb);
    return static_cast<std::int64_t>(refused);
}

}  // namespace

MTransverseMercator::MTransverseMercator(MEllipsoidType type, double centerMeridian, MProjectionSeries series,
                                         double falseEasting) {
    CheckFinite(centerMeridian, "the central meridian");
    CheckFinite(falseEasting, "the false easting");
    Adopt(std::make_unique<ZonedProjection>(EngineType(type), centerMeridian, EngineSeries(series), falseEasting, 0,
                                            false));
}

MTransverseMercator::MTransverseMercator(MEllipsoidType type, int zoneWidth, int zone, MProjectionSeries series,
                                         double falseEasting, bool zonePrefix) {
    CheckZone(zoneWidth, zone);
    CheckFinite(falseEasting, "the false easting");
    Adopt(std::make_unique<ZonedProjection>(EngineType(type), GaussZones::CenterMeridianOf(zoneWidth, zone),
                                            EngineSeries(series), falseEasting, zone, zonePrefix));
}

int MTransverseMercator::ZoneOf(int zoneWidth, double lng) {
    if (!GaussZones::ValidWidth(zoneWidth))
        throw Host::ArgumentError("zone width " + std::to_string(zoneWidth) + " (3 or 6 degrees)");
    CheckFinite(lng, "the longitude");
    return GaussZones::ZoneOf(zoneWidth, lng);
}

double MTransverseMercator::ZoneCenterMeridian(int zoneWidth, int zone) {
    CheckZone(zoneWidth, zone);
    return GaussZones::CenterMeridianOf(zoneWidth, zone);
}

double MTransverseMercator::get_CenterMeridian() const { return Live().CenterMeridian; }
MProjectionSeries MTransverseMercator::get_Series() const {
    return static_cast<MProjectionSeries>(static_cast<std::int32_t>(Live().Series));
}
double MTransverseMercator::get_FalseEasting() const { return Live().FalseEasting; }
int MTransverseMercator::get_Zone() const { return Live().Zone; }
bool MTransverseMercator::get_ZonePrefix() const { return Live().ZonePrefix; }
double MTransverseMercator::get_LongitudeLimit() const { return Live().LongitudeLimit(); }
double MTransverseMercator::get_NorthingLimit() const { return Live().NorthingLimit(); }
double MTransverseMercator::get_EastingLimit() const { return Live().EastingLimit(); }

bool MTransverseMercator::BLToXY(double lat, double lng, double& x, double& y) { return Live().BLToXY(lat, lng, x, y); }
bool MTransverseMercator::XYToBL(double x, double y, double& lat, double& lng) { return Live().XYToBL(x, y, lat, lng); }
bool MTransverseMercator::BLToXYWithScale(double lat, double lng, double& x, double& y, double& convergence,
                                          double& scale) {
    return Live().BLToXY(lat, lng, x, y, convergence, scale);
}
bool MTransverseMercator::XYToBLWithScale(double x, double y, double& lat, double& lng, double& convergence,
                                          double& scale) {
    return Live().XYToBL(x, y, lat, lng, convergence, scale);
}

std::int64_t MTransverseMercator::BLToXYArray(const Host::Array<double>& lat, const Host::Array<double>& lng,
                                              Host::Array<double>& x, Host::Array<double>& y) {
    const ZonedProjection& p = Live();
    return OverArrays(lat, lng, "lat", "lng", x, y, [&p](const double* a, const double* b, double* c, double* d, std::size_t n) {
        return p.BLToXYArray(a, b, c, d, n);
    });
}

std::int64_t MTransverseMercator::XYToBLArray(const Host::Array<double>& x, const Host::Array<double>& y,
                                              Host::Array<double>& lat, Host::Array<double>& lng) {
    const ZonedProjection& p = Live();
    return OverArrays(x, y, "x", "y", lat, lng, [&p](const double* a, const double* b, double* c, double* d, std::size_t n) {
        return p.XYToBLArray(a, b, c, d, n);
    });
}

}  // namespace Quenor
