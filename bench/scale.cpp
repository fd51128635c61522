// The sparse path at scale, on one thread and on all cores: each case adjusts a generated network and
// computes every accuracy figure, with the wall time split into its steps (counters, seconds).
// - BM_Leveling/{20000,100000}: the leveling network of bench_leveling_large (jittered grid, about three
//   lines a point, eight benchmarks): adjustment; accuracy (overall, every point, every observation, the
//   forth-and-back error); loop and line closures.
// - BM_PlaneGrid/{6400,20000}: jittered grids (80 × 80, 100 × 200), six neighbours each by direction and
//   distance, four known corners; BM_PlaneStrip/10000: the railway strip of bench_plane_adjust. Adjustment;
//   every accuracy figure (parameters, points with ellipses, directions, distances, relative accuracy of
//   the observed lines and of the close pairs).
// - BM_LevelingWTest/20000, BM_PlaneGridWTest/1600: the w-test with external reliability after the
//   adjustment (one column solve per unknown on the sparse path: time grows as n·nnz(L)).
// Second argument: threads (1 = one: CMatrix::SetThreadCount(1); 4; 0 = all cores). For the one-thread
// figures run with OMP_NUM_THREADS=1 as well, one case a process for a clean peak memory (peak_MB, the
// process's high-water mark):
//   OMP_NUM_THREADS=1 build/bench/bench/bench_scale --benchmark_filter='BM_Leveling/100000/1/'
//   build/bench/bench/bench_scale --benchmark_filter='BM_Leveling/100000/0/'
// bench/scale_table.sh runs the five cases that way (1, 4 and all threads, best of three) and prints the table.
// The national network (1,000,000 points) runs through the program: bench/make_leveling_file.py writes
// it, /usr/bin/time -v quenor level FILE --json OUT times it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LevelNetworks.h"
#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "leveling/LevelObservationTest.h"
#include "leveling/ParamLevelAdjust.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneObservationTest.h"

namespace {

using namespace Quenor_Engine;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

/// The network of bench_leveling_large: `points` points on a grid of about 2:1.
LevelBench::Network LevelingNetwork(int points, std::uint64_t seed = 20261224) {
    int rows = static_cast<int>(std::lround(std::sqrt(points / 2.0)));
    while (points % rows != 0) --rows;
    const int cols = points / rows;
    LevelBench::Lcg rng(seed);
    const LevelBench::JitteredGrid grid(rng, rows, cols,
                                        [](double x, double y, double u) { return 50.0 + 0.5 * x + 0.3 * y + 20.0 * u; });
    auto name = [](int p) { return LevelBench::Numbered("P", 100000 + p); };
    LevelBench::Network net;
    grid.Lines(rng, 0.55, [&](int a, int b) {
        ElevationDifference o;
        o.SP = name(a);
        o.EP = name(b);
        o.Dist = grid.Length(a, b);
        o.StaNum = LevelBench::JitteredGrid::Stations(o.Dist);
        o.DiffValue = grid.h[static_cast<std::size_t>(b)] - grid.h[static_cast<std::size_t>(a)] +
                      0.001 * std::sqrt(o.Dist) * rng.Normal();
        net.obs.push_back(o);
        if (rng.Uniform() < 0.05) {
            std::swap(o.SP, o.EP);
            o.DiffValue = -o.DiffValue + 0.001 * std::sqrt(o.Dist) * rng.Normal();
            net.obs.push_back(o);
        }
    });
    for (int b = 0; b < 8; ++b) {
        const int p = (rows - 1) * (b / 4) * cols + (cols - 1) * (b % 4) / 3;
        net.known.push_back(LevelBench::Benchmark(name(p), grid.h[static_cast<std::size_t>(p)]));
    }
    return net;
}

void Leveling(benchmark::State& state, bool wtest) {
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    const LevelBench::Network net = LevelingNetwork(static_cast<int>(state.range(0)));
    double tAdjust = 0, tAccuracy = 0, tClosures = 0, tTest = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ParamLevelAdjust adj(net.obs, net.known, LWTDistance);
        if (!adj.LeastSquareAdust()) {
            state.SkipWithError(GbkToUtf8(adj.ErrorMsg.value_or("adjustment failed")).c_str());
            break;
        }
        const auto t1 = Clock::now();
        auto acy = adj.CalParaAcy();
        std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
        std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
        adj.CalLevelPointAccuracy(pa);
        adj.CalLevelDiffAccuracy(da);
        adj.CalMd();
        benchmark::DoNotOptimize(acy);
        const auto t2 = Clock::now();
        const auto loops = adj.LoopClosure();
        const auto lines = adj.LineClosure();
        const auto t3 = Clock::now();
        LevelObservationTest test(1.0);
        std::vector<std::unique_ptr<LevelObservationTestInfo>> tests;
        if (wtest && !test.CalObservationTest(adj, tests)) state.SkipWithError("w-test failed");
        const auto t4 = Clock::now();
        tAdjust = Seconds(t0, t1);
        tAccuracy = Seconds(t1, t2);
        tClosures = Seconds(t2, t3);
        tTest = Seconds(t3, t4);
        state.counters["loops"] = static_cast<double>(loops.size());
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["adjust_s"] = tAdjust;
    state.counters["accuracy_s"] = tAccuracy;
    state.counters["closures_s"] = tClosures;
    state.counters["wtest_s"] = tTest;
    state.counters["peak_MB"] = PlaneBench::PeakMB();
    CMatrix::SetThreadCount(0);
}

void Plane(benchmark::State& state, PlaneBench::GeneratedNetwork (*make)(int), double raDist, bool wtest) {
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    double tAdjust = 0, tAccuracy = 0, tTest = 0;
    int unknowns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaneBench::GeneratedNetwork net = make(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        if (!adj.LeastSquareAdjust(0.01)) {
            state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
            break;
        }
        const auto t1 = Clock::now();
        PlaneBench::EveryAccuracy(state, adj, raDist);
        const auto t2 = Clock::now();
        PlaneObservationTest test;
        std::vector<std::unique_ptr<PlaneObservationTestInfo>> tests;
        if (wtest && !test.CalObservationTest(adj, tests)) state.SkipWithError("w-test failed");
        const auto t3 = Clock::now();
        tAdjust = Seconds(t0, t1);
        tAccuracy = Seconds(t1, t2);
        tTest = Seconds(t2, t3);
        unknowns = 2 * adj.UknPNum + adj.DirStaNum;
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["adjust_s"] = tAdjust;
    state.counters["accuracy_s"] = tAccuracy;
    state.counters["wtest_s"] = tTest;
    state.counters["peak_MB"] = PlaneBench::PeakMB();
    CMatrix::SetThreadCount(0);
}

PlaneBench::GeneratedNetwork Grid(int points) {
    const int side = static_cast<int>(std::lround(std::sqrt(points)));
    return side * side == points ? PlaneBench::MakeGridNetwork(side, side) : PlaneBench::MakeGridNetwork(100, points / 100);
}
PlaneBench::GeneratedNetwork Strip(int points) { return PlaneBench::MakeStripNetwork(points); }

void BM_Leveling(benchmark::State& state) { Leveling(state, false); }
void BM_LevelingWTest(benchmark::State& state) { Leveling(state, true); }
void BM_PlaneGrid(benchmark::State& state) { Plane(state, Grid, 2.0 * 150.0, false); }
void BM_PlaneGridWTest(benchmark::State& state) { Plane(state, Grid, 2.0 * 150.0, true); }
void BM_PlaneStrip(benchmark::State& state) { Plane(state, Strip, 130.0, false); }

}  // namespace

BENCHMARK(BM_Leveling)->ArgsProduct({{20000, 100000}, {1, 4, 0}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlaneGrid)->ArgsProduct({{6400, 20000}, {1, 4, 0}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlaneStrip)->ArgsProduct({{10000}, {1, 4, 0}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LevelingWTest)->ArgsProduct({{20000}, {1, 0}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlaneGridWTest)->ArgsProduct({{1600}, {1, 0}})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
