// Plane networks for the free-network and Helmert tests: a bundle made from true coordinates (optionally
// with reproducible observation noise), and approximate coordinates (known points first, then the others by
// name) displaced from the truth by a few centimetres. The Net owns the bundle and the points the adjusters
// borrow.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NetworkFixtures.h"
#include "foundation/Angle.h"
#include "foundation/Point2D.h"
#include "plane/AdjustInitDataInfo.h"

namespace DerivedFixtures {

using PlaneFixtures::Truth;
using Quenor_Engine::AdjustInitDataInfo;
using Quenor_Engine::Point2D;

struct Net {
    std::unique_ptr<AdjustInitDataInfo> data;
    std::vector<std::unique_ptr<Point2D>> points;
    std::vector<Point2D*> approx;
    Truth truth;

    /// The approximate point of `name` (null when absent).
    Point2D* Find(const std::string& name) const {
        for (Point2D* p : approx)
            if (p->PointName == name) return p;
        return nullptr;
    }
};

struct Options {
    /// Standard deviation of the reading noise, arc seconds (0: error-free).
    double dirNoise = 0.0;
    /// Standard deviation of the distance noise, mm.
    double sideNoise = 0.0;
    /// Displacement of the approximate coordinates of the unknown points, metres.
    double approxOffset = 0.03;
    /// Also displace the known points' approximate coordinates (free networks move them anyway).
    bool moveKnown = false;
    /// Directions only / distances only.
    bool directions = true;
    bool distances = true;
    unsigned seed = 1;
};

/// Station st observes every target of its plan by direction and distance (as the options say). MSErr 2″,
/// distance errors 2 mm + 2 mm/km; MSError 2″ in the bundle.
inline Net Make(const Truth& truth, const std::vector<PlaneFixtures::StationPlan>& plans,
                const std::vector<std::string>& known, const Options& o = {}) {
    Net net;
    net.truth = truth;
    std::mt19937 rng(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    net.data = std::make_unique<AdjustInitDataInfo>();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        auto st = std::make_unique<Quenor_Engine::SurveyStationDataInfo>();
        st->StationName = plans[i].station;
        const double offset = 0.37 * static_cast<double>(i + 1);
        for (const auto& t : plans[i].targets) {
            if (o.directions) {
                const double a = Quenor_Engine::Angle::DMS2RAD(PlaneFixtures::Reading(truth, plans[i].station, t, offset));
                double noisy = a + Quenor_Engine::Angle::SEC2RAD(o.dirNoise * gauss(rng));
                if (noisy < 0) noisy += Quenor_Engine::TWO_PI;
                st->DirValues.push_back(PlaneFixtures::Dir(plans[i].station, t, Quenor_Engine::Angle::RAD2DMS(noisy)));
            }
            if (o.distances)
                st->SideValus.push_back(PlaneFixtures::Side(
                    plans[i].station, t, PlaneFixtures::Distance(truth, plans[i].station, t) + 0.001 * o.sideNoise * gauss(rng)));
        }
        net.data->ObserverValues.push_back(std::move(st));
    }
    for (const auto& k : known)
        net.data->KnownPoints.push_back(PlaneFixtures::Pt(k, truth.at(k).first, truth.at(k).second));
    net.data->MSError = 2.0;
    net.data->FixedError = 2.0;
    net.data->ScaledError = 2.0;
    // Approximate list: known points first, then the rest by name.
    std::vector<std::string> names;
    for (const auto& k : known) names.push_back(k);
    for (const auto& [name, xy] : truth)
        if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const auto& name : names) {
        const bool isKnown = std::find(known.begin(), known.end(), name) != known.end();
        const double d = (!isKnown || o.moveKnown) ? o.approxOffset : 0.0;
        // One draw after the other (the order of evaluation of function arguments is unspecified).
        const double dx = d * u(rng);
        const double dy = d * u(rng);
        net.points.push_back(PlaneFixtures::Pt(name, truth.at(name).first + dx, truth.at(name).second + dy));
        net.approx.push_back(net.points.back().get());
    }
    return net;
}

/// Every point of the 3×3 block observes every other point closer than 600 m.
inline std::vector<PlaneFixtures::StationPlan> BlockPlans(const Truth& truth, double reach = 600.0) {
    std::vector<PlaneFixtures::StationPlan> plans;
    for (const auto& [name, xy] : truth) {
        PlaneFixtures::StationPlan plan{name, {}};
        for (const auto& [other, oxy] : truth)
            if (other != name && std::hypot(oxy.first - xy.first, oxy.second - xy.second) < reach)
                plan.targets.push_back(other);
        plans.push_back(plan);
    }
    return plans;
}

/// Largest distance (m) of the points from the truth after the least-squares similarity transformation of
/// the points onto the truth (compares the shape of a free network, whose datum is its own). With
/// `rigid`, no scale is fitted.
inline double ShapeError(const std::vector<Point2D*>& pts, const Truth& truth, bool rigid = false) {
    const double n = static_cast<double>(pts.size());
    double ax = 0, ay = 0, tx = 0, ty = 0;
    for (const Point2D* p : pts) {
        ax += p->X / n;
        ay += p->Y / n;
        tx += truth.at(p->PointName).first / n;
        ty += truth.at(p->PointName).second / n;
    }
    double sxx = 0, sc = 0, ss = 0;
    for (const Point2D* p : pts) {
        const double dx = p->X - ax, dy = p->Y - ay;
        const double ex = truth.at(p->PointName).first - tx, ey = truth.at(p->PointName).second - ty;
        sxx += dx * dx + dy * dy;
        sc += dx * ex + dy * ey;
        ss += dx * ey - dy * ex;
    }
    double c = sc / sxx, s = ss / sxx;
    if (rigid) {
        const double k = std::hypot(c, s);
        c /= k;
        s /= k;
    }
    double worst = 0.0;
    for (const Point2D* p : pts) {
        const double dx = p->X - ax, dy = p->Y - ay;
        const double x = tx + c * dx - s * dy, y = ty + s * dx + c * dy;
        worst = std::max(worst, std::hypot(x - truth.at(p->PointName).first, y - truth.at(p->PointName).second));
    }
    return worst;
}

}  // namespace DerivedFixtures
