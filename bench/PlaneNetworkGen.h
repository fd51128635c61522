// Plane control networks for the benchmarks: a jittered grid of points, each station observing about six
// neighbours (its four grid neighbours and two diagonal ones) by direction and distance, the four corner
// points known, observations with small random errors, and approximate coordinates within 5 cm of the
// truth (known points first, then the rest by name, as the approximate-coordinate computation lists them).
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/Angle.h"
#include "foundation/Point2D.h"
#include "plane/AdjustInitDataInfo.h"
#include "plane/ParamPlaneAdjust.h"

namespace PlaneBench {

struct GeneratedNetwork {
    std::unique_ptr<Quenor_Engine::AdjustInitDataInfo> data;
    /// The approximate coordinates (the adjusters borrow and move them).
    std::vector<std::unique_ptr<Quenor_Engine::Point2D>> points;
    /// True coordinates, in the order of `points`.
    std::vector<std::pair<double, double>> truth;
    double spacing = 0.0;
    std::vector<Quenor_Engine::Point2D*> Approx() const {
        std::vector<Quenor_Engine::Point2D*> out;
        for (const auto& p : points) out.push_back(p.get());
        return out;
    }
};

/// rows × cols points about `spacing` metres apart (jitter ±15 % of it). Direction errors `dirSigma`″,
/// distance errors `sideSigmaMm` mm; a-priori errors 1″ and 1 mm + 1 mm/km.
inline GeneratedNetwork MakeGridNetwork(int rows, int cols, double spacing = 150.0, unsigned seed = 42,
                                        double dirSigma = 1.0, double sideSigmaMm = 1.0) {
    using namespace Quenor_Engine;
    GeneratedNetwork net;
    net.spacing = spacing;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.15 * spacing, 0.15 * spacing);
    std::uniform_real_distribution<double> approx(-0.035, 0.035);  // |offset| < 5 cm
    std::uniform_real_distribution<double> zero(0.0, TWO_PI);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int total = rows * cols;
    std::vector<std::pair<double, double>> xy(static_cast<std::size_t>(total));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            xy[static_cast<std::size_t>(r * cols + c)] = {2500000.0 + spacing * r + jitter(rng), 500000.0 + spacing * c + jitter(rng)};
    auto name = [](int i) {
        std::string s("N");
        s.append(std::to_string(100000 + i));
        return s;
    };
    net.data = std::make_unique<AdjustInitDataInfo>();
    auto& data = *net.data;
    data.MSError = 1.0;
    data.FixedError = 1.0;
    data.ScaledError = 1.0;
    const int corners[4] = {0, cols - 1, (rows - 1) * cols, rows * cols - 1};
    for (int k : corners) {
        auto p = std::make_unique<Point2D>();
        p->PointName = name(k);
        p->X = xy[static_cast<std::size_t>(k)].first;
        p->Y = xy[static_cast<std::size_t>(k)].second;
        data.KnownPoints.push_back(std::move(p));
    }
    const int nb[6][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {1, 1}, {-1, -1}};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            auto st = std::make_unique<SurveyStationDataInfo>();
            st->StationName = name(i);
            const double z = zero(rng);  // the circle's zero at this station
            for (const auto& d : nb) {
                const int rr = r + d[0], cc = c + d[1];
                if (rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
                const int j = rr * cols + cc;
                const double dx = xy[static_cast<std::size_t>(j)].first - xy[static_cast<std::size_t>(i)].first;
                const double dy = xy[static_cast<std::size_t>(j)].second - xy[static_cast<std::size_t>(i)].second;
                double a = std::atan2(dy, dx) - z + dirSigma * noise(rng) / RHO_SECONDS;
                a = std::fmod(a, TWO_PI);
                if (a < 0) a += TWO_PI;
                auto dir = std::make_unique<SurveyDirectData>();
                dir->StationName = st->StationName;
                dir->TargetName = name(j);
                dir->DirValue = Angle::RAD2DMS(a);
                dir->MSErr = 1.0;
                st->DirValues.push_back(std::move(dir));
                auto s = std::make_unique<SurveySideData>();
                s->StationName = st->StationName;
                s->TargetName = name(j);
                s->SideValue = std::hypot(dx, dy) + sideSigmaMm * 0.001 * noise(rng);
                s->FixedErr = 1.0;
                s->ScaledErr = 1.0;
                st->SideValus.push_back(std::move(s));
            }
            data.ObserverValues.push_back(std::move(st));
        }
    // Known points first, then the others in ascending name order (the names sort as the indices do).
    for (int q = 0; q < 4; ++q) {
        net.points.push_back(std::make_unique<Point2D>(*data.KnownPoints[static_cast<std::size_t>(q)]));
        net.truth.push_back(xy[static_cast<std::size_t>(corners[q])]);
    }
    for (int i = 0; i < total; ++i) {
        if (i == corners[0] || i == corners[1] || i == corners[2] || i == corners[3]) continue;
        auto p = std::make_unique<Point2D>();
        p->PointName = name(i);
        p->X = xy[static_cast<std::size_t>(i)].first + approx(rng);
        p->Y = xy[static_cast<std::size_t>(i)].second + approx(rng);
        net.points.push_back(std::move(p));
        net.truth.push_back(xy[static_cast<std::size_t>(i)]);
    }
    return net;
}

/// Peak resident memory of the process so far, MB.
inline double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// Frees the records of an accuracy list.
template <class T>
void Free(std::vector<T*>& v) {
    for (T* p : v) delete p;
    v.clear();
}

/// Every accuracy operation of an adjusted network, the relative accuracy by search distance within
/// raDist metres; freeing the records is not timed.
inline void EveryAccuracy(benchmark::State& state, Quenor_Engine::ParamPlaneAdjust& adj, double raDist) {
    using namespace Quenor_Engine;
    auto para = adj.CalParaAcy();
    std::vector<PointAccuracy*> pts;
    adj.CalPointAccuracy(pts);
    std::vector<DirectAccuaracy*> dirs;
    adj.CalDirAcy(dirs);
    std::vector<SideAccuracy*> sids;
    adj.CalSidAcy(sids);
    std::vector<RelativeAccuracy*> byObs, byDist;
    adj.CalRelAcyByObs(byObs);
    adj.CalRelAcyBySrchDist(raDist, byDist);
    benchmark::DoNotOptimize(para->PostUW);
    state.PauseTiming();
    Free(pts);
    Free(dirs);
    Free(sids);
    Free(byObs);
    Free(byDist);
    state.ResumeTiming();
}

}  // namespace PlaneBench
