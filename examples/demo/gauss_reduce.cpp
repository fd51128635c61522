// Demo section: a small control network 120 km east of the central meridian, at about 400 m above sea
// level, has its distances and directions reduced to the Gauss plane through the public classes. The
// section prints each raw observation next to its corrections and its reduced value.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Gauss.h"
#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"

namespace {

using namespace Quenor_Adjust;
using Quenor_Engine::Angle;
using Quenor_Engine::SurveyBaseAlogorithm;

constexpr double kYConst = 500000.0;  // false easting of the grid
constexpr double kRm = 6371000.0;     // mean radius of curvature of the area, m

struct Mark {
    const char16_t* name;
    double x, y, h;  // grid coordinates (m) and height above sea level (m)
};

const Mark kMarks[] = {
    {u"GPS01", 3380120.000, 620310.000, 412.300},
    {u"GPS02", 3381305.412, 620905.118, 455.870},
    {u"GPS03", 3380840.775, 622120.664, 398.215},
    {u"GPS04", 3379580.230, 621640.902, 387.640},
};

/// Each station reads every other mark; the first target is the zero of the circle.
std::vector<Host::Ref<MSurveyStationDataInfo>> Observe() {
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
    for (const Mark& st : kMarks) {
        std::vector<Host::Ref<MSurveyDirectData>> dirs;
        std::vector<Host::Ref<MSurveySideData>> sides;
        double zero = -1.0;
        for (const Mark& to : kMarks) {
            if (&to == &st) continue;
            double az = SurveyBaseAlogorithm::CalculteAzimuth(st.x, st.y, to.x, to.y);
            if (zero < 0) zero = az;
            az -= zero;
            if (az < 0) az += Quenor_Engine::TWO_PI;
            auto d = std::make_shared<MSurveyDirectData>();
            d->set_StationName(std::u16string(st.name));
            d->set_TargetName(std::u16string(to.name));
            d->set_DirValue(Angle::RAD2DMS(az));
            d->set_MSErr(1.0);
            dirs.push_back(d);
            const double dh = to.h - st.h;
            const double plane = SurveyBaseAlogorithm::CalDistance(st.x, st.y, to.x, to.y);
            auto s = std::make_shared<MSurveySideData>();
            s->set_StationName(std::u16string(st.name));
            s->set_TargetName(std::u16string(to.name));
            s->set_SideValue(std::round(std::sqrt(plane * plane + dh * dh) * 10000.0) / 10000.0);
            s->set_DeltaHVal(dh);
            s->set_FixedErr(1.0);
            s->set_ScaledErr(1.0);
            sides.push_back(s);
        }
        auto station = std::make_shared<MSurveyStationDataInfo>();
        station->set_StationName(std::u16string(st.name));
        station->set_DirValues(dirs);
        station->set_SideValus(sides);
        stations.push_back(station);
    }
    return stations;
}

/// The current distances of every station, keyed "station-target".
std::map<std::u16string, double> Distances(const std::vector<Host::Ref<MSurveyStationDataInfo>>& stations) {
    std::map<std::u16string, double> out;
    for (const auto& st : stations) {
        const auto sides = st->get_SideValus();
        for (const auto& s : *sides) out[*s->get_StationName() + u"-" + *s->get_TargetName()] = s->get_SideValue();
    }
    return out;
}

std::map<std::u16string, double> Directions(const std::vector<Host::Ref<MSurveyStationDataInfo>>& stations) {
    std::map<std::u16string, double> out;
    for (const auto& st : stations) {
        const auto dirs = st->get_DirValues();
        for (const auto& d : *dirs) out[*d->get_StationName() + u"-" + *d->get_TargetName()] = d->get_DirValue();
    }
    return out;
}

bool Run(const std::filesystem::path&) {
    auto stations = Observe();
    auto known = std::make_shared<MKnHeight>();
    known->set_PName(std::u16string(kMarks[0].name));
    known->set_H(kMarks[0].h);
    std::vector<Host::Ref<MPoint2D>> approx;
    for (const Mark& m : kMarks) {
        auto p = std::make_shared<MPoint2D>();
        p->set_PointName(std::u16string(m.name));
        p->set_X(m.x);
        p->set_Y(m.y);
        approx.push_back(p);
    }
    // Reference surface: the ellipsoid (geodetic height 0); height anomaly of the area 12.4 m.
    Quenor_Gauss::MMeasGaussPrjCorrect reduce(stations, std::vector{known}, approx, kYConst, 0.0, 12.4, kRm);
    const auto raw = Distances(stations);
    const auto rawDir = Directions(stations);

    reduce.GetTotalPoint();
    reduce.GetTotalStationPoint();
    bool ok = reduce.CheckGaussPrjData() && reduce.CalApproHeight();
    if (!ok) {
        std::printf("%s\n", Demo::Utf8(reduce.GetErrorMsg().value_or(u"")).c_str());
        return false;
    }
    reduce.CalInstruGeoHeight();
    reduce.CalGaussHeighPrj();
    const auto onSurface = Distances(stations);
    reduce.CalGaussLenghtPrj();
    const auto onPlane = Distances(stations);
    ok = reduce.CalAngularCorrection();
    const auto corrected = Directions(stations);

    std::printf("distances (m): slope, to the ellipsoid, to the Gauss plane (y = 120 km)\n");
    std::printf("  %-13s %12s %12s %12s %12s\n", "line", "measured", "height mm", "scale mm", "reduced");
    for (const auto& [line, s] : raw)
        std::printf("  %-13s %12.4f %12.1f %12.1f %12.4f\n", Demo::Utf8(line).c_str(), s,
                    (onSurface.at(line) - s) * 1000.0, (onPlane.at(line) - onSurface.at(line)) * 1000.0,
                    onPlane.at(line));
    std::printf("directions (ddd.mmss): arc-to-chord correction\n");
    std::printf("  %-13s %16s %10s %16s\n", "line", "measured", "corr \"", "reduced");
    for (const auto& [line, d] : rawDir) {
        const double sec = Angle::RAD2SEC(Angle::DMS2RAD(corrected.at(line)) - Angle::DMS2RAD(d));
        std::printf("  %-13s %16.8f %10.3f %16.8f\n", Demo::Utf8(line).c_str(), d, sec, corrected.at(line));
    }
    if (!ok) std::printf("%s\n", Demo::Utf8(reduce.GetErrorMsg().value_or(u"")).c_str());
    reduce.Dispose();
    return ok;
}

const Demo::DemoSection section("45-gauss-reduce", "Reduction of observations to the Gauss plane", Run);

}  // namespace
