// Demo section: plane transformations fitted to common points, the Gauss projection on two ellipsoids,
// and the web-map conversions WGS84 -> GCJ-02 -> BD-09 and back, all through the public classes.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Demo.h"
#include "facade/Quenor.h"
#include "foundation/Angle.h"

namespace {

using Quenor_Adjust::MPoint2D;

Host::Ref<MPoint2D> MakePoint(const char16_t* name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(std::u16string(name));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

template <class Transfer>
void PrintResiduals(const Transfer& t, const std::vector<Host::Ref<MPoint2D>>& points) {
    const auto vx = t.get_VX();
    const auto vy = t.get_VY();
    for (std::size_t i = 0; i < points.size() && i < vx->size(); ++i)
        std::printf("    %s\tvx %7.1f mm  vy %7.1f mm\n", Demo::Utf8(*points[i]->get_PointName()).c_str(),
                    (*vx)[i] * 1000.0, (*vy)[i] * 1000.0);
}

bool FitTransformations() {
    // Five control points known in a local site grid (old) and in the Gauss grid (new).
    std::vector<Host::Ref<MPoint2D>> olds{
        MakePoint(u"K1", 1000.000, 1000.000), MakePoint(u"K2", 1412.337, 1088.520),
        MakePoint(u"K3", 1350.861, 1525.004), MakePoint(u"K4", 962.115, 1480.772),
        MakePoint(u"控5", 1180.440, 1260.318)};
    std::vector<Host::Ref<MPoint2D>> news{
        MakePoint(u"K1", 3378410.842, 512602.462), MakePoint(u"K2", 3378798.712, 512768.043),
        MakePoint(u"K3", 3378655.084, 513184.791), MakePoint(u"K4", 3378281.913, 513067.183),
        MakePoint(u"控5", 3378538.293, 512892.438)};

    Quenor::MCoordFourParamTransfer four(olds, news);
    Quenor::MCoordThreeParamTransfer three(olds, news);
    std::printf("four-parameter: dX %.4f m  dY %.4f m  rotation %.6f (dms)  scale %.2f ppm  sigma %.1f mm\n",
                four.get_DeltX(), four.get_DeltY(), Quenor_Engine::Angle::RAD2DMS(four.get_Alfa()),
                four.get_Scale() * 1e6, four.get_Sigma() * 1000.0);
    PrintResiduals(four, olds);
    std::printf("three-parameter: dX %.4f m  dY %.4f m  rotation %.6f (dms)  sigma %.1f mm\n", three.get_DeltX(),
                three.get_DeltY(), Quenor_Engine::Angle::RAD2DMS(three.get_Alfa()), three.get_Sigma() * 1000.0);
    PrintResiduals(three, olds);

    auto site = MakePoint(u"P9", 1200.000, 1400.000);
    auto p4 = four.TransferCoord(site);
    auto p3 = three.TransferCoord(site);
    std::printf("site point P9 (1200.000, 1400.000) -> four-parameter (%.4f, %.4f), three-parameter (%.4f, %.4f)\n",
                p4->get_X(), p4->get_Y(), p3->get_X(), p3->get_Y());
    const bool ok = four.get_Sigma() > 0 && four.get_Sigma() < 0.02 && three.get_Sigma() < 0.1;
    for (auto& p : olds) p->Dispose();
    for (auto& p : news) p->Dispose();
    return ok;
}

bool ProjectOnTwoEllipsoids() {
    const double lat = 31.2304, lng = 121.4737;  // a point in Shanghai, central meridian 120°
    bool ok = true;
    const struct {
        Quenor::MEllipsoidType type;
        const char* name;
    } ellipsoids[] = {{Quenor::MEllipsoidType::MCGCS2000, "CGCS2000"}, {Quenor::MEllipsoidType::MBEIJIN54, "Beijing 1954"}};
    for (const auto& e : ellipsoids) {
        Quenor::MGaussProjection gauss(e.type, 120.0);
        double x, y, lat2, lng2;
        gauss.BLToXY(lat, lng, x, y);
        gauss.XYToBL(x, y, lat2, lng2);
        std::printf("%-12s B %.4f L %.4f -> x %.4f m  y %.4f m -> back B %.10f L %.10f\n", e.name, lat, lng, x, y,
                    lat2, lng2);
        ok = ok && std::fabs(lat2 - lat) < 1e-9 && std::fabs(lng2 - lng) < 1e-9;
        gauss.Dispose();
    }
    return ok;
}

bool WebMapRoundTrip() {
    Quenor::GeoCoordTransferConverter web;
    const double wLat = 39.9087, wLng = 116.3975;  // WGS84, Beijing
    double gLat, gLng, bLat, bLng, g2Lat, g2Lng, w2Lat, w2Lng;
    web.WGSToGCJ(wLat, wLng, gLat, gLng);
    web.GCJToBaidu(gLat, gLng, bLat, bLng);
    web.BaiduToGCJ(bLat, bLng, g2Lat, g2Lng);
    web.GCJToWGSExact(g2Lat, g2Lng, w2Lat, w2Lng);
    std::printf("WGS84  %.7f %.7f\nGCJ-02 %.7f %.7f\nBD-09  %.7f %.7f\n", wLat, wLng, gLat, gLng, bLat, bLng);
    std::printf("back: GCJ-02 %.7f %.7f, WGS84 %.7f %.7f (off by %.1e°, %.1e°)\n", g2Lat, g2Lng, w2Lat, w2Lng,
                w2Lat - wLat, w2Lng - wLng);
    // The far north, where the offset exceeds the first bisection box.
    web.WGSToGCJ(55.5, 131.75, gLat, gLng);
    web.GCJToWGSExact(gLat, gLng, w2Lat, w2Lng);
    std::printf("WGS84 55.5 131.75 -> GCJ-02 %.7f %.7f -> WGS84 %.10f %.10f\n", gLat, gLng, w2Lat, w2Lng);
    return std::fabs(w2Lat - 55.5) < 1e-8 && std::fabs(w2Lng - 131.75) < 1e-8;
}

bool Run(const std::filesystem::path&) {
    std::printf("-- plane transformations from common points\n");
    const bool fit = FitTransformations();
    std::printf("-- Gauss projection\n");
    const bool gauss = ProjectOnTwoEllipsoids();
    std::printf("-- web-map coordinates\n");
    const bool web = WebMapRoundTrip();
    return fit && gauss && web;
}

const Demo::DemoSection section("40-transform", "Transformations, Gauss projection, web-map coordinates", Run);

}  // namespace
