// Plane networks for the adjuster tests: the true coordinates, a bundle of exact or noisy observations,
// and approximate coordinates (known points first, then the others by name) a few centimetres off.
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

namespace PlaneTestNets {

using namespace Quenor_Engine;
using PlaneFixtures::Truth;

/// A bundle with the approximate coordinates that go with it (the points the adjuster borrows).
struct Net {
    std::unique_ptr<AdjustInitDataInfo> data;
    std::vector<std::unique_ptr<Point2D>> points;
    Truth truth;
    std::vector<Point2D*> Approx() const {
        std::vector<Point2D*> out;
        for (const auto& p : points) out.push_back(p.get());
        return out;
    }
    /// An independent copy of the approximate points (for a second adjuster).
    std::vector<std::unique_ptr<Point2D>> CopyPoints() const {
        std::vector<std::unique_ptr<Point2D>> out;
        for (const auto& p : points) out.push_back(std::make_unique<Point2D>(*p));
        return out;
    }
};

/// Approximate coordinates: the known points exactly, in bundle order, then the rest by name, each moved
/// by up to `offset` metres (deterministic).
inline std::vector<std::unique_ptr<Point2D>> ApproxOf(const Truth& truth, const AdjustInitDataInfo& data, double offset,
                                                      unsigned seed = 1) {
    std::vector<std::unique_ptr<Point2D>> out;
    std::vector<std::string> known;
    for (const auto& k : data.KnownPoints) {
        out.push_back(std::make_unique<Point2D>(*k));
        known.push_back(k->PointName);
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-offset, offset);
    for (const auto& [name, xy] : truth) {  // std::map: ascending byte order
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        auto p = std::make_unique<Point2D>();
        p->PointName = name;
        p->X = xy.first + d(rng);
        p->Y = xy.second + d(rng);
        out.push_back(std::move(p));
    }
    return out;
}

/// Noise on every reading (″) and distance (mm), normally distributed with the given standard errors.
inline void AddNoise(AdjustInitDataInfo& data, double dirSigma, double sideSigmaMm, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> nd(0.0, 1.0);
    for (auto& st : data.ObserverValues) {
        for (auto& d : st->DirValues) {
            double r = Angle::DMS2RAD(d->DirValue) + Angle::SEC2RAD(dirSigma * nd(rng));
            if (r < 0) r += TWO_PI;
            d->DirValue = Angle::RAD2DMS(r);
        }
        for (auto& s : st->SideValus) s->SideValue += sideSigmaMm * 0.001 * nd(rng);
    }
}

/// The 3×3 block of the fixtures with two known points (A, K) and every kind of station: several
/// directions and distances, a single direction (G), distances only (C), a distance between the two known
/// points (A→K is observed from A). Readings turned per station.
inline Net Block(double offset = 0.04) {
    using PlaneFixtures::Dir;
    using PlaneFixtures::Side;
    Net net;
    net.truth = PlaneFixtures::Block();
    const std::vector<PlaneFixtures::StationPlan> plans = {
        {"A", {"B", "D", "E", "K"}},
        {"B", {"A", "C", "E", "F"}},
        {"E", {"B", "F", "H", "D", "A"}},
        {"H", {"E", "G", "K", "F"}},
        {"D", {"A", "E", "G"}},
        {"F", {"C", "E", "K"}},
    };
    net.data = PlaneFixtures::Network(net.truth, plans, {"A", "K"});
    // G: one direction only (to D), plus a distance to H.
    auto g = std::make_unique<SurveyStationDataInfo>();
    g->StationName = "G";
    g->DirValues.push_back(Dir("G", "D", PlaneFixtures::Reading(net.truth, "G", "D", 1.1)));
    g->SideValus.push_back(Side("G", "H", PlaneFixtures::Distance(net.truth, "G", "H")));
    net.data->ObserverValues.push_back(std::move(g));
    // C: distances only.
    auto c = std::make_unique<SurveyStationDataInfo>();
    c->StationName = "C";
    c->SideValus.push_back(Side("C", "B", PlaneFixtures::Distance(net.truth, "C", "B")));
    c->SideValus.push_back(Side("C", "F", PlaneFixtures::Distance(net.truth, "C", "F")));
    net.data->ObserverValues.push_back(std::move(c));
    net.points = ApproxOf(net.truth, *net.data, offset);
    return net;
}

/// A jittered rows×cols grid (spacing ~200 m), each point observing its 8 neighbours by direction and
/// distance, the four corners known.
inline Net Grid(int rows, int cols, double offset, unsigned seed = 3) {
    Net net;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jit(-40.0, 40.0);
    auto name = [cols](int r, int c) { return PlaneFixtures::Numbered("P", 1000 + r * cols + c); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) net.truth[name(r, c)] = {3000.0 + 200.0 * r + jit(rng), 5000.0 + 200.0 * c + jit(rng)};
    std::vector<PlaneFixtures::StationPlan> plans;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            PlaneFixtures::StationPlan p;
            p.station = name(r, c);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if ((dr || dc) && rr >= 0 && cc >= 0 && rr < rows && cc < cols) p.targets.push_back(name(rr, cc));
                }
            plans.push_back(p);
        }
    net.data = PlaneFixtures::Network(net.truth, plans,
                                      {name(0, 0), name(0, cols - 1), name(rows - 1, 0), name(rows - 1, cols - 1)});
    net.points = ApproxOf(net.truth, *net.data, offset, seed);
    return net;
}

}  // namespace PlaneTestNets
