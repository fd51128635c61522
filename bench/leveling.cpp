// A leveling job on a synthetic connected network: 2,000 points on a 50 × 40 grid, 6,000 combined
// observations between grid neighbours (600 of them also measured back), five benchmarks. The job is the
// adjustment, the point and observation accuracy, the per-kilometre error and the loop and line closures;
// each step is also timed on its own to show which one dominates. Peak memory is the process's maximum
// resident set size (getrusage), reported after the whole job.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "LevelNetworks.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/ParamLevelAdjust.h"

using namespace Quenor_Engine;

namespace {

// The three sizes hang together. The grid offers 1,960 lines across, 1,950 down and 3,822
// diagonal, 7,732 in all, so LINES cannot exceed that, and a tree joining the 2,000 points already
// takes 1,999. The back measurements use every tenth line, so BACK * 10 must not exceed LINES.
constexpr int COLS = 50;
constexpr int ROWS = 40;
constexpr int LINES = 6000;
constexpr int BACK = 600;

using LevelBench::Lcg;

struct Network {
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> kn;
};

// The offset keeps the number at four digits for all 2,000 points (1000 to 2999). Synthetic turns
// a name back into its index by dropping the first character and subtracting 1000, so the prefix
// length and the offset must change in both places.
std::string Name(int p) { return LevelBench::Numbered("P", 1000 + p); }

const Network& Synthetic() {
    // Built once, on the first call, and shared read-only by the benchmarks. They fetch it before
    // their loops, so generating it is not timed.
    static const Network net = [] {
        Network n;
        // The fixed seed repeats the same network in each run. Heights, line choice, lengths and
        // noise draw from this one generator in turn, so an added or moved draw changes everything
        // after it.
        Lcg rng(20261222);
        const int points = COLS * ROWS;
        std::vector<double> height(static_cast<std::size_t>(points));
        // Heights rise along columns and rows with a random part on top: point 1025 is row 20,
        // column 25, giving 50 + 12.5 + 16 = 78.5 before the random part.
        for (int p = 0; p < points; ++p)
            height[static_cast<std::size_t>(p)] = 50.0 + 0.5 * (p % COLS) + 0.8 * (p / COLS) + 5.0 * rng.Uniform();
        // candidate lines: grid neighbours across, down and both diagonals
        std::vector<std::pair<int, int>> cand;
        // Each point looks only right and downwards, so a pair of neighbours is listed once.
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLS; ++c) {
                const int p = r * COLS + c;
                if (c + 1 < COLS) cand.emplace_back(p, p + 1);
                if (r + 1 < ROWS) cand.emplace_back(p, p + COLS);
                if (c + 1 < COLS && r + 1 < ROWS) cand.emplace_back(p, p + COLS + 1);
                // Without c > 0 the first column would wrap round: point 50 (row 1, column 0)
                // would be joined to 99, the far end of its own row.
                if (c > 0 && r + 1 < ROWS) cand.emplace_back(p, p + COLS - 1);
            }
        // a spanning tree first (connected network), then further lines up to LINES
        const std::vector<std::pair<int, int>> lines =
            LevelBench::SpanningLines(std::move(cand), points, static_cast<std::size_t>(LINES), rng);
        // Simulates one measurement from a to b: the true height difference plus noise growing
        // with the square root of the length, 0.0015 for a length of 2.25. Each call draws new
        // noise, so a line measured back does not simply mirror the forward value.
        auto measure = [&](int a, int b, double dist) {
            ElevationDifference o;
            o.SP = Name(a);
            o.EP = Name(b);
            o.Dist = dist;
            // Rounded up to whole stations: a length of 1.3 gives 10.4, hence 11.
            o.StaNum = static_cast<int>(std::ceil(dist * 8));
            // 1 mm/√km accidental error
            o.DiffValue = height[static_cast<std::size_t>(b)] - height[static_cast<std::size_t>(a)] +
                          0.001 * std::sqrt(dist) * rng.Normal();
            return o;
        };
        for (const auto& [a, b] : lines) n.obs.push_back(measure(a, b, 0.5 + 2.5 * rng.Uniform()));
        for (int i = 0; i < BACK; ++i) {
            // Indices run from 0 to 5,990, so only forward lines are picked, never the back
            // measurements being appended. The reference is read for the last time before
            // push_back can reallocate the vector.
            const ElevationDifference& forth = n.obs[static_cast<std::size_t>(i) * 10];
            const int a = std::stoi(forth.SP.substr(1)) - 1000, b = std::stoi(forth.EP.substr(1)) - 1000;
            n.obs.push_back(measure(b, a, forth.Dist));
        }
        // The four corners and the centre (0, 49, 1950, 1999 and 1025) are the known points, held
        // at their noise-free heights.
        for (int p : {0, COLS - 1, points - COLS, points - 1, (ROWS / 2) * COLS + COLS / 2}) {
            KnownHeightPoint k;
            k.PName = Name(p);
            k.H = height[static_cast<std::size_t>(p)];
            n.kn.push_back(k);
        }
        return n;
    }();
    return net;
}

double PeakRssMiB() {
    // The maximum covers the whole life of the process and never falls, so it also includes the
    // synthetic network and whatever ran earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

void BM_LevelingJob(benchmark::State& state) {
    const Network& net = Synthetic();
    // Overwritten in each iteration, so the counters report the last one.
    std::size_t loops = 0, lines = 0, combined = 0;
    for (auto _ : state) {
        ParamLevelAdjust adj(net.obs, net.kn, LWTDistance);
        if (!adj.LeastSquareAdust()) state.SkipWithError("adjustment failed");
        std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
        std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
        adj.CalLevelPointAccuracy(pa);
        adj.CalLevelDiffAccuracy(da);
        auto acy = adj.CalParaAcy();
        adj.CalMd();
        loops = adj.LoopClosure().size();
        lines = adj.LineClosure().size();
        combined = adj.LevelDiffObs.size();
        benchmark::DoNotOptimize(acy);
    }
    state.counters["points"] = COLS * ROWS;
    state.counters["observations"] = static_cast<double>(combined);
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_LevelingJob)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FreeNetAdjust(benchmark::State& state) {
    const Network& net = Synthetic();
    for (auto _ : state) {
        FreeNetLevelAdjust adj(net.obs, net.kn, LWTDistance);
        if (!adj.LeastSquareAdust()) state.SkipWithError("adjustment failed");
    }
}
BENCHMARK(BM_FreeNetAdjust)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- the steps one by one ---

void BM_Step_Construct(benchmark::State& state) {
    const Network& net = Synthetic();
    // The adjuster is local to the loop body, so its destruction is timed along with its
    // construction.
    for (auto _ : state) {
        ParamLevelAdjust adj(net.obs, net.kn, LWTDistance);
        benchmark::DoNotOptimize(adj.TotalPointNum);
    }
}
BENCHMARK(BM_Step_Construct)->Unit(benchmark::kMillisecond);

/// Runs the adjustment's steps up to (not including) the one under test.
void Prepare(ParamLevelAdjust& adj, int upTo) {
    // Callers choose the stopping point: 0 ends after CalL, 1 also forms the normal equations,
    // which CalDX is then timed on.
    adj.CalApproxH0();
    adj.CalB();
    adj.CalP();
    adj.CalL();
    if (upTo > 0) adj.CalBTPBAndBTPL();
}

void BM_Step_ApproxHeightsBPL(benchmark::State& state) {
    const Network& net = Synthetic();
    for (auto _ : state) {
        // Construction is kept out of the figure, but the adjuster is destroyed at the end of the
        // body with the clock running again.
        state.PauseTiming();
        ParamLevelAdjust adj(net.obs, net.kn, LWTDistance);
        state.ResumeTiming();
        Prepare(adj, 0);
    }
}
BENCHMARK(BM_Step_ApproxHeightsBPL)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Step_NormalEquations(benchmark::State& state) {
    const Network& net = Synthetic();
    for (auto _ : state) {
        state.PauseTiming();
        // A new adjuster for each iteration, so the timed call starts from the same state and not
        // from its own earlier result.
        ParamLevelAdjust adj(net.obs, net.kn, LWTDistance);
        Prepare(adj, 0);
        state.ResumeTiming();
        adj.CalBTPBAndBTPL();
    }
}
BENCHMARK(BM_Step_NormalEquations)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Step_InverseAndDX(benchmark::State& state) {
    const Network& net = Synthetic();
    for (auto _ : state) {
        state.PauseTiming();
        ParamLevelAdjust adj(net.obs, net.kn, LWTDistance);
        Prepare(adj, 1);
        state.ResumeTiming();
        adj.CalDX();
    }
}
BENCHMARK(BM_Step_InverseAndDX)->Unit(benchmark::kMillisecond)->Iterations(3);

/// One adjusted network shared by the query benchmarks.
ParamLevelAdjust& Adjusted() {
    // Adjusted once, on the first call, which the benchmarks make before their timed loops. The
    // object is not deleted and lives until the process ends.
    static ParamLevelAdjust* adj = [] {
        auto* a = new ParamLevelAdjust(Synthetic().obs, Synthetic().kn, LWTDistance);
        a->LeastSquareAdust();
        return a;
    }();
    return *adj;
}

void BM_Step_Accuracy(benchmark::State& state) {
    ParamLevelAdjust& adj = Adjusted();
    for (auto _ : state) {
        // Fresh vectors for each iteration keep results from piling up; freeing them is part of
        // the time.
        std::vector<std::unique_ptr<LevelPointAccuracy>> pa;
        std::vector<std::unique_ptr<LevelDiffAccuracy>> da;
        adj.CalLevelPointAccuracy(pa);
        adj.CalLevelDiffAccuracy(da);
        benchmark::DoNotOptimize(adj.CalParaAcy());
    }
}
BENCHMARK(BM_Step_Accuracy)->Unit(benchmark::kMillisecond);

void BM_Step_CalMd(benchmark::State& state) {
    ParamLevelAdjust& adj = Adjusted();
    for (auto _ : state) benchmark::DoNotOptimize(adj.CalMd());
}
BENCHMARK(BM_Step_CalMd)->Unit(benchmark::kMillisecond);

void BM_Step_LoopClosure(benchmark::State& state) {
    ParamLevelAdjust& adj = Adjusted();
    for (auto _ : state) benchmark::DoNotOptimize(adj.LoopClosure());
}
BENCHMARK(BM_Step_LoopClosure)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Step_LineClosure(benchmark::State& state) {
    ParamLevelAdjust& adj = Adjusted();
    for (auto _ : state) benchmark::DoNotOptimize(adj.LineClosure());
}
BENCHMARK(BM_Step_LineClosure)->Unit(benchmark::kMillisecond);

// One line measured forth and back state.range(0) times in all: CalMd widens its one pair record at
// every repeat (the scan over the listed measurements made this quadratic: 100,000 repeats took 4 s).
void BM_CalMd_RepeatedLine(benchmark::State& state) {
    std::vector<ElevationDifference> obs(static_cast<std::size_t>(state.range(0)));
    // Even entries run from A to B with a positive difference, odd ones from B to A with a
    // negative one. The size varies over 11 values: entry 1 is -1.000001, entry 11 is -1.0 and
    // entry 12 is +1.000001, so the repeats differ by at most 0.00001.
    for (std::size_t i = 0; i < obs.size(); ++i) {
        obs[i].SP.assign(1, i % 2 ? 'B' : 'A');
        obs[i].EP.assign(1, i % 2 ? 'A' : 'B');
        obs[i].DiffValue = (i % 2 ? -1.0 : 1.0) * (1.0 + 1e-6 * static_cast<double>(i % 11));
        obs[i].Dist = 1.0;
        obs[i].StaNum = 1;
    }
    KnownHeightPoint a;
    a.PName.assign(1, 'A');
    a.H = 10.0;
    // Only constructed, not adjusted: CalMd is timed without a preceding LeastSquareAdust.
    ParamLevelAdjust adj(obs, {a}, LWTDistance);
    for (auto _ : state) benchmark::DoNotOptimize(adj.CalMd());
}
// Ten times the repeats should take about ten times as long if the work is linear, and about a
// hundred times if it is quadratic.
BENCHMARK(BM_CalMd_RepeatedLine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
