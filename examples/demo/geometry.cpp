// Demo section: the basic geometry of the trade through the facade — distances and azimuths between
// named points, the third side of a triangle from a station, and a point set out by polar coordinates.
#include <cstdio>
#include <memory>

#include "Demo.h"
#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Base.h"
#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"

namespace {

std::shared_ptr<Quenor_Adjust::MPoint2D> MakePoint(const char16_t* name, double x, double y) {
    auto p = std::make_shared<Quenor_Adjust::MPoint2D>();
    p->set_PointName(std::u16string(name));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

bool Run(const std::filesystem::path&) {
    using Quenor_Engine::Angle;
    Quenor_Base::MSurveyBaseAlogorithm geo;
    auto a = MakePoint(u"GPS01", 3378412.316, 512604.882);
    auto b = MakePoint(u"GPS02", 3379105.740, 513377.105);
    auto c = MakePoint(u"导线03", 3378250.004, 513911.637);

    std::printf("%-8s %-8s %14s %16s\n", "from", "to", "distance (m)", "azimuth (dms)");
    const std::shared_ptr<Quenor_Adjust::MPoint2D> pts[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const auto& s = pts[i];
        const auto& e = pts[(i + 1) % 3];
        const double dist = geo.CalDistance(s->get_X(), s->get_Y(), e->get_X(), e->get_Y());
        const double az = geo.CalculteAzimuth(e->get_X() - s->get_X(), e->get_Y() - s->get_Y());
        std::printf("%-8s %-8s %14.3f %16.6f\n", Demo::Utf8(*s->get_PointName()).c_str(),
                    Demo::Utf8(*e->get_PointName()).c_str(), dist, Angle::RAD2DMS(az));
    }

    // From station GPS01: readings 0°00'00" to GPS02 and the measured angle to 导线03, both distances.
    const double sAB = geo.CalDistance(a->get_X(), a->get_Y(), b->get_X(), b->get_Y());
    const double sAC = geo.CalDistance(a->get_X(), a->get_Y(), c->get_X(), c->get_Y());
    const double azAB = geo.CalculteAzimuth(b->get_X() - a->get_X(), b->get_Y() - a->get_Y());
    const double azAC = geo.CalculteAzimuth(c->get_X() - a->get_X(), c->get_Y() - a->get_Y());
    double angle = azAC - azAB;
    if (angle < 0) angle += Quenor_Engine::TWO_PI;
    const double hz2 = Angle::RAD2DMS(angle);
    const double side = geo.CosineTheoremCaclute(sAB, sAC, 0.0, hz2);
    const double truth = geo.CalDistance(b->get_X(), b->get_Y(), c->get_X(), c->get_Y());
    std::printf("cosine theorem at GPS01: reading %.6f -> side GPS02-导线03 %.4f m (from coordinates %.4f m)\n",
                hz2, side, truth);

    // Set out a point 250 m from GPS01, turned 45°30' from the line to GPS02.
    auto p = Quenor_Engine::SurveyBaseAlogorithm::Polarpositioning(a->GetData(), b->GetData(), 250.0,
                                                                   Angle::DMS2RAD(45.30));
    std::printf("polar point from GPS01 (S = 250 m, angle 45°30'00\"): X = %.4f  Y = %.4f\n", p->X, p->Y);

    for (const auto& pt : pts) pt->Dispose();
    return side > 0;
}

const Demo::DemoSection section("10-geometry", "Survey geometry", Run);

}  // namespace
