// Small plane networks made from true coordinates: every station reads its targets on a circle whose
// zero is turned by a per-station offset, and measures the exact distances.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Angle.h"
#include "foundation/Point2D.h"
#include "foundation/SurveyBaseAlogorithm.h"
#include "plane/AdjustInitDataInfo.h"

namespace PlaneFixtures {

using Quenor_Engine::AdjustInitDataInfo;
using Quenor_Engine::Point2D;
using Quenor_Engine::SurveyDirectData;
using Quenor_Engine::SurveySideData;
using Quenor_Engine::SurveyStationDataInfo;

using Truth = std::map<std::string, std::pair<double, double>>;

struct StationPlan {
    std::string station;
    std::vector<std::string> targets;  // directions and distances to each, in this order
};

inline std::unique_ptr<SurveyDirectData> Dir(const std::string& st, const std::string& to, double dms) {
    auto d = std::make_unique<SurveyDirectData>();
    d->StationName = st;
    d->TargetName = to;
    d->DirValue = dms;
    d->MSErr = 2.0;
    return d;
}

inline std::unique_ptr<SurveySideData> Side(const std::string& st, const std::string& to, double s) {
    auto d = std::make_unique<SurveySideData>();
    d->StationName = st;
    d->TargetName = to;
    d->SideValue = s;
    d->FixedErr = 2.0;
    d->ScaledErr = 2.0;
    return d;
}

/// Reading (ddd.mmss) of the azimuth station -> target on a circle turned by `offset` radians.
inline double Reading(const Truth& truth, const std::string& st, const std::string& to, double offset) {
    const auto& a = truth.at(st);
    const auto& b = truth.at(to);
    double az = Quenor_Engine::SurveyBaseAlogorithm::CalculteAzimuth(a.first, a.second, b.first, b.second) - offset;
    while (az < 0) az += Quenor_Engine::TWO_PI;
    return Quenor_Engine::Angle::RAD2DMS(az);
}

inline double Distance(const Truth& truth, const std::string& st, const std::string& to) {
    const auto& a = truth.at(st);
    const auto& b = truth.at(to);
    return std::hypot(b.first - a.first, b.second - a.second);
}

inline std::unique_ptr<SurveyStationDataInfo> Station(const Truth& truth, const StationPlan& plan, double offset) {
    auto st = std::make_unique<SurveyStationDataInfo>();
    st->StationName = plan.station;
    for (const auto& t : plan.targets) {
        st->DirValues.push_back(Dir(plan.station, t, Reading(truth, plan.station, t, offset)));
        st->SideValus.push_back(Side(plan.station, t, Distance(truth, plan.station, t)));
    }
    return st;
}

/// prefix followed by the number (e.g. "S12").
inline std::string Numbered(const char* prefix, int i) {
    std::string name(prefix);
    name.append(std::to_string(i));
    return name;
}

inline std::unique_ptr<Point2D> Pt(const std::string& name, double x, double y) {
    auto p = std::make_unique<Point2D>();
    p->PointName = name;
    p->X = x;
    p->Y = y;
    return p;
}

/// A bundle from the plans (station i's circle turned by 0.3·(i+1) rad) and the named known points.
inline std::unique_ptr<AdjustInitDataInfo> Network(const Truth& truth, const std::vector<StationPlan>& plans,
                                                   const std::vector<std::string>& known) {
    auto data = std::make_unique<AdjustInitDataInfo>();
    for (std::size_t i = 0; i < plans.size(); ++i)
        data->ObserverValues.push_back(Station(truth, plans[i], 0.3 * static_cast<double>(i + 1)));
    for (const auto& k : known) data->KnownPoints.push_back(Pt(k, truth.at(k).first, truth.at(k).second));
    data->MSError = 2.0;
    data->FixedError = 2.0;
    data->ScaledError = 2.0;
    return data;
}

/// True coordinates carried into the local frame of `station` whose first target is `first`
/// (station at the origin, X towards the first target).
inline std::pair<double, double> InLocalFrame(const Truth& truth, const std::string& station, const std::string& first,
                                              const std::string& name) {
    const auto& o = truth.at(station);
    const auto& f = truth.at(first);
    const auto& p = truth.at(name);
    const double az0 = std::atan2(f.second - o.second, f.first - o.first);
    const double dx = p.first - o.first;
    const double dy = p.second - o.second;
    return {dx * std::cos(az0) + dy * std::sin(az0), -dx * std::sin(az0) + dy * std::cos(az0)};
}

/// A 3×3 block of points near (1000, 2000); the usual test network. No two first directions differ by an
/// exact multiple of 90°.
inline Truth Block() {
    return {{"A", {1000.0, 2000.0}},   {"B", {1003.7, 2350.2}}, {"C", {1020.4, 2710.9}},
            {"D", {1340.6, 2010.3}},   {"E", {1330.1, 2380.8}}, {"F", {1360.5, 2700.2}},
            {"G", {1700.3, 1990.7}},   {"H", {1690.9, 2360.4}}, {"K", {1710.2, 2720.6}}};
}

}  // namespace PlaneFixtures
