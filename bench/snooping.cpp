// Data snooping of the generated 1,600-point plane grid (bench/PlaneNetworkGen.h: six neighbours each by
// direction and distance, four known corners, 4,792 unknowns) with three planted blunders — a direction
// of 12″, a distance of 15 mm, a direction of 10″, in three parts of the network — and of a 400-point
// leveling grid with two. Each case is the whole snooping: the first adjustment and test, one rejection
// and re-adjustment per blunder, the final test with minimal detectable biases and external reliability.
//
// Second argument of the plane case: the thread count (0 = the hardware's). Counters: rejections, of
// them the planted blunders, threads, unknowns, peak resident memory (MB).
//   bench_snooping --benchmark_filter='BM_PlaneSnooping/1600/0'
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PlaneNetworkGen.h"
#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "leveling/LevelObservationTest.h"
#include "leveling/ParamLevelAdjust.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneObservationTest.h"

namespace {

using namespace Quenor_Engine;

using PlaneBench::PeakMB;

/// The generator's station names: N100000 + row·cols + col.
std::string Name(int cols, int r, int c) { return "N" + std::to_string(100000 + r * cols + c); }

void PlantDirection(AdjustInitDataInfo& data, const std::string& st, const std::string& to, double seconds) {
    for (auto& s : data.ObserverValues)
        for (auto& d : s->DirValues)
            if (d->StationName == st && d->TargetName == to) {
                double r = Angle::DMS2RAD(d->DirValue) + Angle::SEC2RAD(seconds);
                if (r >= TWO_PI) r -= TWO_PI;
                d->DirValue = Angle::RAD2DMS(r);
            }
}

void PlantDistance(AdjustInitDataInfo& data, const std::string& st, const std::string& to, double mm) {
    for (auto& s : data.ObserverValues)
        for (auto& d : s->SideValus)
            if (d->StationName == st && d->TargetName == to) d->SideValue += 0.001 * mm;
}

void BM_PlaneSnooping(benchmark::State& state) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    std::size_t found = 0;
    int planted = 0;
    int unknowns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Measured with 0.3 of the a-priori errors: with the full errors a network of 19,000 observations
        // has about 19 false alarms at α = 0.001, and the case would time them instead of the blunders.
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(side, side, 150.0, 42, 0.3, 0.3);
        const std::string p[6] = {Name(side, side / 4, side / 4), Name(side, side / 4, side / 4 + 1),
                                  Name(side, side / 2, 3 * side / 4), Name(side, side / 2 + 1, 3 * side / 4),
                                  Name(side, 3 * side / 4, side / 3), Name(side, 3 * side / 4 + 1, side / 3)};
        PlantDirection(*net.data, p[0], p[1], 12.0);
        PlantDistance(*net.data, p[2], p[3], 15.0);
        PlantDirection(*net.data, p[4], p[5], -10.0);
        ParamPlaneAdjust given(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
        state.ResumeTiming();
        PlaneDataSnooping snoop;
        if (!snoop.CalDataSnooping(given, 0.01)) {
            state.SkipWithError(GbkToUtf8(snoop.ErrorMsg.value_or("")).c_str());
            break;
        }
        found = snoop.Rejected.size();
        planted = 0;
        for (const auto& r : snoop.Rejected)
            for (int k = 0; k < 3; ++k)
                if (r->SP == p[2 * k] && r->EP == p[2 * k + 1]) ++planted;
        unknowns = 2 * snoop.FinalAdjust->UknPNum + snoop.FinalAdjust->DirStaNum;
    }
    state.counters["rejected"] = static_cast<double>(found);
    state.counters["planted"] = planted;
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["peakMB"] = PeakMB();
    CMatrix::SetThreadCount(0);
}
BENCHMARK(BM_PlaneSnooping)->Args({1600, 0})->Args({1600, 4})->Args({400, 0})->Unit(benchmark::kSecond)->Iterations(1);

void BM_PlaneObservationTest(benchmark::State& state) {
    // The w-test, minimal detectable biases and external reliability of one adjusted network alone (the
    // adjustment is not timed).
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    CMatrix::SetThreadCount(4);
    PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(side, side, 150.0, 42, 0.3, 0.3);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    if (!adj.LeastSquareAdjust(0.01)) {
        state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
        return;
    }
    std::size_t count = 0;
    for (auto _ : state) {
        PlaneObservationTest test;
        std::vector<std::unique_ptr<PlaneObservationTestInfo>> t;
        test.CalObservationTest(adj, t);
        count = t.size();
    }
    state.counters["observations"] = static_cast<double>(count);
    CMatrix::SetThreadCount(0);
}
BENCHMARK(BM_PlaneObservationTest)->Arg(400)->Arg(1600)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LevelSnooping(benchmark::State& state) {
    // 20 × 20 points of 1 km with their eight neighbours, exact heights, 1 mm/√km noise-free: the two
    // blunders (10 and 15 mm) are the only errors.
    const int n = 20;
    std::vector<ElevationDifference> obs;
    auto H = [](int r, int c) { return 50.0 + 0.37 * r - 0.21 * c + 0.013 * r * c; };
    auto name = [n](int r, int c) { return "L" + std::to_string(1000 + r * n + c); };
    const int dr[] = {0, 1, 1, 1}, dc[] = {1, -1, 0, 1};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            for (int k = 0; k < 4; ++k) {
                const int r2 = r + dr[k], c2 = c + dc[k];
                if (r2 >= n || c2 < 0 || c2 >= n) continue;
                ElevationDifference o;
                o.SP = name(r, c);
                o.EP = name(r2, c2);
                o.DiffValue = H(r2, c2) - H(r, c);
                o.Dist = (dr[k] != 0 && dc[k] != 0) ? 1.4 : 1.0;
                o.StaNum = 10;
                if (r == 3 && c == 4 && k == 0) o.DiffValue += 0.010;
                if (r == 15 && c == 12 && k == 2) o.DiffValue -= 0.015;
                obs.push_back(o);
            }
    KnownHeightPoint a;
    a.PName = name(0, 0);
    a.H = H(0, 0);
    ParamLevelAdjust given(obs, {a}, LWTDistance);
    std::size_t found = 0;
    for (auto _ : state) {
        LevelDataSnooping snoop(1.0);
        if (!snoop.CalDataSnooping(given)) {
            state.SkipWithError(GbkToUtf8(snoop.ErrorMsg.value_or("")).c_str());
            break;
        }
        found = snoop.Rejected.size();
    }
    state.counters["rejected"] = static_cast<double>(found);
}
BENCHMARK(BM_LevelSnooping)->Unit(benchmark::kMillisecond);

}  // namespace
