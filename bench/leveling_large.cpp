// Large leveling networks on the two solvers of the normal equations. A network of P points lies on a
// jittered grid (about 1 km apart), each point joined to its right and lower neighbour and at random to a
// diagonal one (about three lines per point, 5 % of them also measured back), eight benchmarks spread
// over it, 1 mm/√km noise. The job is what a leveling program does with it: the adjustment, every
// accuracy operation (overall, every point, every observation, the per-kilometre error) and the loop and
// line closures; the counters split the wall time into adjustment, accuracy and the two closures.
//
// Sizes 1,000 / 2,000 / 5,000 / 10,000 / 20,000 points on the sparse path (Auto from 300 unknowns on),
// and 1,000 / 2,000 forced dense for comparison; the second argument is the thread count (1: one thread,
// CMatrix::SetThreadCount(1); run with OMP_NUM_THREADS=1 as well so that no OpenMP loop of the library
// takes more). peak_MB is the process's peak resident memory during the job: the high-water mark is
// reset before it (Linux /proc/self/clear_refs) and read after it (VmHWM), so it covers the generated
// network and the adjuster together, and each case is measured on its own (for the cleanest figure run
// one case a process, e.g. --benchmark_filter='BM_LevelingJob/20000/1/0$').
//
//   OMP_NUM_THREADS=1 build/bench/bench/bench_leveling_large --benchmark_filter='/1$'
//   build/bench/bench/bench_leveling_large --benchmark_filter=BM_ObservationTest
#include <benchmark/benchmark.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LevelNetworks.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/LevelObservationTest.h"
#include "leveling/ParamLevelAdjust.h"

using namespace Quenor_Engine;

namespace {

using LevelBench::Lcg;
using LevelBench::Network;

/// `points` points on a grid of about 2:1 (rows × cols = points), see the file comment.
Network MakeNetwork(int points, std::uint64_t seed = 20261224) {
    int rows = static_cast<int>(std::lround(std::sqrt(points / 2.0)));
    while (points % rows != 0) --rows;
    const int cols = points / rows;
    Lcg rng(seed);
    const LevelBench::JitteredGrid grid(rng, rows, cols,
                                        [](double x, double y, double u) { return 50.0 + 0.5 * x + 0.3 * y + 20.0 * u; });
    const std::vector<double>& h = grid.h;
    auto name = [](int p) { return LevelBench::Numbered("P", 100000 + p); };
    Network net;
    net.obs.reserve(static_cast<std::size_t>(points) * 33 / 10);
    grid.Lines(rng, 0.55, [&](int a, int b) {
        const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        ElevationDifference o;
        o.SP = name(a);
        o.EP = name(b);
        o.Dist = grid.Length(a, b);
        o.StaNum = LevelBench::JitteredGrid::Stations(o.Dist);
        o.DiffValue = h[ib] - h[ia] + 0.001 * std::sqrt(o.Dist) * rng.Normal();
        net.obs.push_back(o);
        if (rng.Uniform() < 0.05) {  // measured back
            std::swap(o.SP, o.EP);
            o.DiffValue = h[ia] - h[ib] + 0.001 * std::sqrt(o.Dist) * rng.Normal();
            net.obs.push_back(o);
        }
    });
    for (int b = 0; b < 8; ++b) {
        const int r = (rows - 1) * (b / 4);
        const int c = (cols - 1) * (b % 4) / 3;
        const int p = r * cols + c;
        net.known.push_back(LevelBench::Benchmark(name(p), h[static_cast<std::size_t>(p)]));
    }
    return net;
}

/// Resets the process's peak resident memory to its present size (Linux; no effect elsewhere), after
/// handing the heap that earlier cases freed back to the system (glibc), so that it does not count.
void ResetPeak() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    std::ofstream f("/proc/self/clear_refs");
    if (f) f << "5";
}

/// Peak resident memory since the last ResetPeak, MB (VmHWM of /proc/self/status; 0 when not available).
double PeakMB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

/// The whole job on range(0) points with range(1) threads (0: all cores); range(2) = 1 forces dense.
void Job(benchmark::State& state, bool free) {
    const int points = static_cast<int>(state.range(0));
    const bool dense = state.range(2) != 0;
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    double tAdjust = 0.0, tAccuracy = 0.0, tLoops = 0.0, tLines = 0.0, peak = 0.0, factor = 0.0;
    std::size_t loops = 0, lines = 0, observations = 0;
    bool sparse = false;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const auto made = std::make_unique<Network>(MakeNetwork(points));
        const Network& net = *made;
        state.ResumeTiming();
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        std::unique_ptr<ParamLevelAdjust> adj;
        if (free)
            adj = std::make_unique<FreeNetLevelAdjust>(net.obs, net.known, LWTDistance);
        else
            adj = std::make_unique<ParamLevelAdjust>(net.obs, net.known, LWTDistance);
        adj->SetSolverChoice(dense ? SolverChoice::Dense : SolverChoice::Auto);
        if (!adj->LeastSquareAdust()) {
            state.SkipWithError(GbkToUtf8(adj->ErrorMsg.value_or("adjustment failed")).c_str());
            break;
        }
        const auto t1 = Clock::now();
        auto acy = adj->CalParaAcy();
        std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
        std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
        adj->CalLevelPointAccuracy(pa);
        adj->CalLevelDiffAccuracy(da);
        adj->CalMd();
        benchmark::DoNotOptimize(acy);
        const auto t2 = Clock::now();
        loops = adj->LoopClosure().size();
        const auto t3 = Clock::now();
        lines = adj->LineClosure().size();
        const auto t4 = Clock::now();
        tAdjust = Seconds(t0, t1);
        tAccuracy = Seconds(t1, t2);
        tLoops = Seconds(t2, t3);
        tLines = Seconds(t3, t4);
        observations = adj->LevelDiffObs.size();
        sparse = adj->UsesSparse();
        factor = adj->SparseSolver() ? static_cast<double>(adj->SparseSolver()->FactorNonZeros()) : 0.0;
        peak = PeakMB();
    }
    state.counters["points"] = points;
    state.counters["observations"] = static_cast<double>(observations);
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["sparse"] = sparse ? 1 : 0;
    state.counters["factor_nnz"] = factor;
    state.counters["adjust_s"] = tAdjust;
    state.counters["accuracy_s"] = tAccuracy;
    state.counters["loops_s"] = tLoops;
    state.counters["lines_s"] = tLines;
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peak_MB"] = peak;
    CMatrix::SetThreadCount(0);
}

void BM_LevelingJob(benchmark::State& state) { Job(state, false); }
void BM_FreeNetJob(benchmark::State& state) { Job(state, true); }

/// The w-test with external reliability of every observation (one solve per observation on the sparse
/// path), after the adjustment (not timed).
void BM_ObservationTest(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    const Network net = MakeNetwork(points);
    ParamLevelAdjust adj(net.obs, net.known, LWTDistance);
    adj.SetSolverChoice(state.range(2) != 0 ? SolverChoice::Dense : SolverChoice::Auto);
    if (!adj.LeastSquareAdust()) {
        state.SkipWithError("adjustment failed");
        return;
    }
    for (auto _ : state) {
        LevelObservationTest test(1.0);
        std::vector<std::unique_ptr<LevelObservationTestInfo>> tests;
        test.CalObservationTest(adj, tests);
        benchmark::DoNotOptimize(tests.data());
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["sparse"] = adj.UsesSparse() ? 1 : 0;
    CMatrix::SetThreadCount(0);
}

/// A 20,000-point network with one pair of points joined to nothing else, and one with a NaN height
/// difference: the time to the refusal (construction included).
void BM_BadInputRefusal(benchmark::State& state) {
    Network net = MakeNetwork(20000);
    ElevationDifference o = net.obs[0];
    o.SP = "X1";
    o.EP = "X2";
    if (state.range(0) == 1) o.DiffValue = std::nan("");
    net.obs.push_back(o);
    for (auto _ : state) {
        ParamLevelAdjust adj(net.obs, net.known, LWTDistance);
        if (adj.LeastSquareAdust()) state.SkipWithError("a faulty network was adjusted");
    }
}

}  // namespace

// {points, threads, dense}
BENCHMARK(BM_LevelingJob)
    ->Args({1000, 1, 0})
    ->Args({2000, 1, 0})
    ->Args({5000, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({20000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({2000, 1, 1})
    ->Args({5000, 0, 0})
    ->Args({20000, 0, 0})
    ->Args({1000, 0, 1})
    ->Args({2000, 0, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_FreeNetJob)->Args({5000, 1, 0})->Args({20000, 1, 0})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ObservationTest)
    ->Args({2000, 1, 0})
    ->Args({2000, 1, 1})
    ->Args({5000, 1, 0})
    ->Args({5000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({20000, 0, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_BadInputRefusal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
