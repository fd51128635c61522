// The three plane output files (adjustment report, map export file, over-limit report) for a 1,600-point
// network: a 40 × 40 grid of stations ~150 m apart, each observing directions and distances to its eight
// neighbours, four known corner points, relative accuracy of every observed line and of the neighbouring
// pairs. The accuracy records are made up (plausible magnitudes); writing does not depend on their values.
// Constrained (Helmert, three variance-component iterations) and free network (with both fits of the free
// network onto the known points). For scale, the parametric adjustment of the same network (as
// observations) with its accuracy evaluation, run once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "foundation/Angle.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneAdjustFileIO.h"

namespace {

using namespace Quenor_Engine;

constexpr int kSide = 40;

std::string Name(int index) { return "P" + std::to_string(index); }

PlaneAdjustResultInformation Network(bool free) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0), small(-1.0, 1.0), unit(0.0, 1.0);
    const int n = kSide * kSide;
    std::vector<std::pair<double, double>> xy(n);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) xy[r * kSide + c] = {150.0 * r + jitter(rng), 150.0 * c + jitter(rng)};
    const int corners[] = {0, kSide - 1, n - kSide, n - 1};
    std::vector<int> order(corners, corners + 4);  // known points first, then the rest
    for (int i = 0; i < n; ++i)
        if (i != corners[0] && i != corners[1] && i != corners[2] && i != corners[3]) order.push_back(i);

    PlaneAdjustResultInformation r;
    r.AdjustType = free ? 3 : 1;
    for (const int i : corners) {
        auto k = std::make_unique<Point2D>();
        k->PointName = Name(i);
        k->X = xy[i].first + (free ? 2500.0 : 0.0);  // the free network lies away from the known frame
        k->Y = xy[i].second + (free ? -1800.0 : 0.0);
        r.KnownPoints.push_back(std::move(k));
    }
    for (std::size_t pos = 0; pos < order.size(); ++pos) {
        const int i = order[pos];
        auto a = std::make_unique<Point2D>();
        a->PointName = Name(i);
        a->X = xy[i].first + 0.01 * small(rng);
        a->Y = xy[i].second + 0.01 * small(rng);
        r.ApproxCoords.push_back(std::move(a));
        auto p = std::make_unique<PointAccuracy>();
        p->PName = Name(i);
        p->X = xy[i].first;
        p->Y = xy[i].second;
        if (free || pos >= 4) {
            p->Mx = 2.0 + 5.0 * unit(rng);
            p->My = 2.0 + 5.0 * unit(rng);
            p->Mp = std::sqrt(p->Mx * p->Mx + p->My * p->My);
            p->E = p->Mp * 0.8;
            p->F = p->Mp * 0.5;
            p->T = 179.0 * unit(rng);
        }
        r.PointAcys.push_back(std::move(p));
    }
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            const int i = row * kSide + col;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = row + dr, cc = col + dc;
                    if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= kSide || cc >= kSide) continue;
                    const int j = rr * kSide + cc;
                    const double dx = xy[j].first - xy[i].first, dy = xy[j].second - xy[i].second;
                    const double s = std::sqrt(dx * dx + dy * dy);
                    double az = std::atan2(dy, dx);
                    if (az < 0) az += TWO_PI;
                    auto d = std::make_unique<DirectAccuaracy>();
                    d->SP = Name(i);
                    d->EP = Name(j);
                    d->Type = "L";
                    d->L = Angle::RAD2DMS(az);
                    d->V = 2.0 * small(rng);
                    d->Rlt = Angle::RAD2DMS(az + Angle::SEC2RAD(d->V));
                    d->M = 1.1;
                    d->Ri = 0.3 + 0.5 * unit(rng);
                    r.DirAcys.push_back(std::move(d));
                    auto e = std::make_unique<SideAccuracy>();
                    e->SP = Name(i);
                    e->EP = Name(j);
                    e->Type = "S";
                    e->S = s;
                    e->V = 3.0 * small(rng);
                    e->Rlt = s + e->V / 1000.0;
                    e->M = 2.0 + unit(rng);
                    e->Ri = 0.3 + 0.5 * unit(rng);
                    r.SidAcys.push_back(std::move(e));
                    if (j < i) continue;  // each observed line once
                    auto a = std::make_unique<RelativeAccuracy>();
                    a->SP = Name(i);
                    a->EP = Name(j);
                    a->A = Angle::RAD2DMS(az);
                    a->MA = 1.0 + unit(rng);
                    a->S = s;
                    a->MS = 2.0 + 3.0 * unit(rng);
                    a->M = std::sqrt(a->MS * a->MS + 4.0);
                    a->SDivMS = static_cast<int>(s * 1000.0 / a->MS);
                    a->E = a->M;
                    a->F = a->MS;
                    a->T = 179.0 * unit(rng);
                    if (dr == 0 || dc == 0) r.NeighborRelAcys.push_back(std::make_unique<RelativeAccuracy>(*a));
                    r.RelativeAcys.push_back(std::move(a));
                }
        }
    auto pa = std::make_unique<PlaneParameterAccuracy>();
    pa->PrioUW = 1.0;
    pa->PostUW = 1.05;
    pa->KnPNum = 4;
    pa->UknPNum = n - 4;
    pa->DirNum = static_cast<int>(r.DirAcys.size());
    pa->SidNum = static_cast<int>(r.SidAcys.size());
    pa->StaNum = n;
    pa->R = pa->DirNum + pa->SidNum - 2 * pa->UknPNum - n;
    pa->Ri = static_cast<double>(pa->R) / (pa->DirNum + pa->SidNum);
    r.ParamAcy = std::move(pa);
    r.Itertimes = 3;
    r.TS = {1.4, 1.05, 1.002};
    r.Wcita = {6000.0, 5800.0};
    r.DeltaDir = 1.01;
    r.DeltaDis = 1.0;
    return r;
}

void WriteAll(benchmark::State& state, bool free) {
    const PlaneAdjustResultInformation bundle = Network(free);
    PlaneAdjustLimitErrorInfo limits;
    limits.FreeNetDirLimitValue = limits.ConsNetKnDirLimitValue = limits.ConsNetUnKnDirLimitValue = 1.5;
    limits.FreeNetDisLimitValue = limits.ConsNetKnDisLimitValue = limits.ConsNetUnKnDisLimitValue = 2.5;
    limits.ConsNetDPointErrorLimitValue = 8.0;
    limits.ConsNetDRefAccErrorLimitValue = 5.0;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string report = (dir / "quenor_bench_plane_report.txt").string();
    const std::string map = (dir / "quenor_bench_plane_map.txt").string();
    const std::string over = (dir / "quenor_bench_plane_limits.txt").string();
    PlaneAdjustFileIO io;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        if (!io.SaveAdjustResultInfo(bundle, report.c_str()) || !io.SaveAdjustToMapFile(bundle, map.c_str()) ||
            !io.SaveLimitOverRunInfo(bundle, over.c_str(), limits)) {
            state.SkipWithError("a file could not be written");
            break;
        }
        bytes = std::filesystem::file_size(report) + std::filesystem::file_size(map) + std::filesystem::file_size(over);
    }
    state.counters["points"] = static_cast<double>(bundle.PointAcys.size());
    state.counters["observations"] = static_cast<double>(bundle.DirAcys.size() + bundle.SidAcys.size());
    state.counters["MB_written"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove(report);
    std::filesystem::remove(map);
    std::filesystem::remove(over);
}

// The grid as observations (directions on a circle turned per station, 1″ and 2 mm noise), approximate
// coordinates a few centimetres off, known corners first.
struct Adjustable {
    std::unique_ptr<AdjustInitDataInfo> data = std::make_unique<AdjustInitDataInfo>();
    std::vector<std::unique_ptr<Point2D>> approx;
};

Adjustable GridNetwork() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0), small(-1.0, 1.0);
    const int n = kSide * kSide;
    std::vector<std::pair<double, double>> xy(n);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) xy[r * kSide + c] = {150.0 * r + jitter(rng), 150.0 * c + jitter(rng)};
    Adjustable a;
    a.data->MSError = 1.0;
    a.data->FixedError = 2.0;
    a.data->ScaledError = 2.0;
    const int corners[] = {0, kSide - 1, n - kSide, n - 1};
    for (const int i : corners) {
        auto k = std::make_unique<Point2D>();
        k->PointName = Name(i);
        k->X = xy[i].first;
        k->Y = xy[i].second;
        a.approx.push_back(std::make_unique<Point2D>(*k));
        a.data->KnownPoints.push_back(std::move(k));
    }
    for (int i = 0; i < n; ++i) {
        if (i == corners[0] || i == corners[1] || i == corners[2] || i == corners[3]) continue;
        auto p = std::make_unique<Point2D>();
        p->PointName = Name(i);
        p->X = xy[i].first + 0.05 * small(rng);
        p->Y = xy[i].second + 0.05 * small(rng);
        a.approx.push_back(std::move(p));
    }
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            const int i = row * kSide + col;
            auto st = std::make_unique<SurveyStationDataInfo>();
            st->StationName = Name(i);
            const double zero = 0.37 * i;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = row + dr, cc = col + dc;
                    if ((dr == 0 && dc == 0) || rr < 0 || cc < 0 || rr >= kSide || cc >= kSide) continue;
                    const int j = rr * kSide + cc;
                    const double dx = xy[j].first - xy[i].first, dy = xy[j].second - xy[i].second;
                    double az = std::fmod(std::atan2(dy, dx) - zero + Angle::SEC2RAD(small(rng)), TWO_PI);
                    if (az < 0) az += TWO_PI;
                    auto d = std::make_unique<SurveyDirectData>();
                    d->StationName = st->StationName;
                    d->TargetName = Name(j);
                    d->DirValue = Angle::RAD2DMS(az);
                    d->MSErr = 1.0;
                    d->PcsNum = 1;
                    st->DirValues.push_back(std::move(d));
                    auto s = std::make_unique<SurveySideData>();
                    s->StationName = st->StationName;
                    s->TargetName = Name(j);
                    s->SideValue = std::sqrt(dx * dx + dy * dy) + 0.002 * small(rng);
                    s->FixedErr = 2.0;
                    s->ScaledErr = 2.0;
                    s->PcsNum = 1;
                    st->SideValus.push_back(std::move(s));
                }
            a.data->ObserverValues.push_back(std::move(st));
        }
    return a;
}

template <class T>
void Adopt(std::vector<T*>& from, std::vector<std::unique_ptr<T>>& to) {
    for (T* p : from) to.emplace_back(p);
    from.clear();
}

// The adjustment and its accuracy records gathered into a bundle (timed once: it is the reference the
// file writing is compared with).
void BM_ParametricAdjustment1600(benchmark::State& state) {
    for (auto _ : state) {
        Adjustable a = GridNetwork();
        std::vector<Point2D*> approx;
        for (const auto& p : a.approx) approx.push_back(p.get());
        ParamPlaneAdjust adj(a.data.get(), approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        if (!adj.LeastSquareAdjust(0.01)) {
            state.SkipWithError("the adjustment failed");
            break;
        }
        PlaneAdjustResultInformation r;
        std::vector<PointAccuracy*> points;
        std::vector<DirectAccuaracy*> dirs;
        std::vector<SideAccuracy*> sides;
        std::vector<RelativeAccuracy*> pairs;
        adj.CalPointAccuracy(points);
        adj.CalDirAcy(dirs);
        adj.CalSidAcy(sides);
        adj.CalRelAcyByObs(pairs);
        Adopt(points, r.PointAcys);
        Adopt(dirs, r.DirAcys);
        Adopt(sides, r.SidAcys);
        Adopt(pairs, r.RelativeAcys);
        r.ParamAcy = adj.CalParaAcy();
        benchmark::DoNotOptimize(r.PointAcys.data());
        state.counters["points"] = static_cast<double>(r.PointAcys.size());
    }
}

void BM_ThreeFilesConstrained(benchmark::State& state) { WriteAll(state, false); }
void BM_ThreeFilesFreeNetwork(benchmark::State& state) { WriteAll(state, true); }

BENCHMARK(BM_ThreeFilesConstrained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeFilesFreeNetwork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParametricAdjustment1600)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
