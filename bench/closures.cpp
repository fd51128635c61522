// Loop and line closures of synthetic connected leveling networks of 1,000 to 20,000 points on a grid,
// three combined observations per point between grid neighbours (lengths 0.5…3 km to the metre, so
// equal and nearly equal path lengths occur), five benchmarks.
//   BM_Closures/N         LoopClosure + LineClosure of the library
//   BM_LoopClosure/N, BM_LineClosure/N  each on its own
//   BM_ClosuresByPasses/N the same loops and lines by label-correcting passes over all observations,
//                         one full search per closing observation and per benchmark (up to 5,000 points:
//                         growing as N^2.5, at 20,000 it would run for over ten minutes)
// The growth exponent between two sizes is log(t2 / t1) / log(N2 / N1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "LevelNetworks.h"
#include "leveling/LevelLoopBasis.h"
#include "leveling/ParamLevelAdjust.h"

using namespace Quenor_Engine;

namespace {

using LevelBench::Lcg;

struct Network {
    std::vector<ElevationDifference> obs;
    std::vector<KnownHeightPoint> kn;
};

std::string Name(int p) { return LevelBench::Numbered("P", 100000 + p); }

/// `points` points on a grid about as wide as deep; a random spanning tree of grid neighbours (across,
/// down, both diagonals), then further neighbour lines up to 3 per point.
Network MakeNetwork(int points) {
    Network n;
    Lcg rng(20261224 + static_cast<std::uint64_t>(points));
    const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(points))));
    std::vector<double> height(static_cast<std::size_t>(points));
    for (int p = 0; p < points; ++p)
        height[static_cast<std::size_t>(p)] = 50.0 + 0.3 * (p % cols) + 0.2 * (p / cols) + 5.0 * rng.Uniform();
    std::vector<std::pair<int, int>> cand;
    for (int p = 0; p < points; ++p) {
        const int c = p % cols;
        if (c + 1 < cols && p + 1 < points) cand.emplace_back(p, p + 1);
        if (p + cols < points) cand.emplace_back(p, p + cols);
        if (c + 1 < cols && p + cols + 1 < points) cand.emplace_back(p, p + cols + 1);
        if (c > 0 && p + cols - 1 < points) cand.emplace_back(p, p + cols - 1);
    }
    const std::vector<std::pair<int, int>> lines =
        LevelBench::SpanningLines(std::move(cand), points, 3 * static_cast<std::size_t>(points), rng);
    for (const auto& [a, b] : lines) {
        ElevationDifference o;
        o.SP = Name(a);
        o.EP = Name(b);
        o.Dist = std::round(500.0 + 2500.0 * rng.Uniform()) / 1000.0;
        o.StaNum = static_cast<int>(std::ceil(o.Dist * 8));
        o.DiffValue = height[static_cast<std::size_t>(b)] - height[static_cast<std::size_t>(a)] +
                      0.001 * (rng.Uniform() - 0.5);
        n.obs.push_back(o);
    }
    for (int p : {0, cols - 1, points - cols, points - 1, points / 2 + cols / 2}) {
        KnownHeightPoint k;
        k.PName = Name(p);
        k.H = height[static_cast<std::size_t>(p)];
        n.kn.push_back(k);
    }
    return n;
}

const Network& NetworkOf(int points) {
    static std::unordered_map<int, Network> nets;
    auto it = nets.find(points);
    if (it == nets.end()) it = nets.emplace(points, MakeNetwork(points)).first;
    return it->second;
}

void BM_Closures(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ParamLevelAdjust adj(NetworkOf(points).obs, NetworkOf(points).kn, LWTDistance);
    std::size_t loops = 0, lines = 0;
    for (auto _ : state) {
        loops = adj.LoopClosure().size();
        lines = adj.LineClosure().size();
    }
    state.counters["points"] = adj.TotalPointNum;
    state.counters["observations"] = adj.ObsNum;
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Closures)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000);

void BM_LoopClosure(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ParamLevelAdjust adj(NetworkOf(points).obs, NetworkOf(points).kn, LWTDistance);
    for (auto _ : state) benchmark::DoNotOptimize(adj.LoopClosure());
}
BENCHMARK(BM_LoopClosure)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000);

void BM_LineClosure(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ParamLevelAdjust adj(NetworkOf(points).obs, NetworkOf(points).kn, LWTDistance);
    for (auto _ : state) benchmark::DoNotOptimize(adj.LineClosure());
}
BENCHMARK(BM_LineClosure)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000);

// Every independent loop (m − n + c of them) of the same networks, and of a grid of lines with chains of
// intermediate points (four points between junctions), where the searches run along sections.
void BM_IndependentLoops(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ParamLevelAdjust adj(NetworkOf(points).obs, NetworkOf(points).kn, LWTDistance);
    std::vector<const ElevationDifference*> obs;
    for (const auto& o : adj.LevelDiffObs) obs.push_back(o.get());
    std::size_t loops = 0;
    LoopBasisInfo info;
    for (auto _ : state) loops = IndependentLoops(obs, &info).size();
    state.counters["minimum"] = info.minimum;
    state.counters["horton"] = static_cast<double>(info.hortonLoops);
    state.counters["points"] = adj.TotalPointNum;
    state.counters["observations"] = adj.ObsNum;
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["m-n+c"] = static_cast<double>(CyclomaticNumber(obs));
}
BENCHMARK(BM_IndependentLoops)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(100000);

void BM_IndependentLoopsChains(benchmark::State& state) {
    const int junctions = static_cast<int>(state.range(0)) / 9;  // 4 points on each of ~2 lines a junction
    const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(junctions))));
    std::vector<ElevationDifference> net;
    Lcg rng(7);
    int extra = 0;
    const auto chain = [&](int a, int b) {
        std::string prev = Name(a);
        for (int k = 0; k < 4; ++k) {
            const std::string mid = "M" + std::to_string(extra++);
            ElevationDifference o;
            o.SP = prev, o.EP = mid, o.Dist = 0.2 + rng.Uniform(), o.DiffValue = rng.Uniform() - 0.5;
            net.push_back(o);
            prev = mid;
        }
        ElevationDifference o;
        o.SP = prev, o.EP = Name(b), o.Dist = 0.2 + rng.Uniform(), o.DiffValue = rng.Uniform() - 0.5;
        net.push_back(o);
    };
    for (int p = 0; p < junctions; ++p) {
        if (p % cols + 1 < cols && p + 1 < junctions) chain(p, p + 1);
        if (p + cols < junctions) chain(p, p + cols);
    }
    std::vector<const ElevationDifference*> obs;
    for (const auto& o : net) obs.push_back(&o);
    std::size_t loops = 0;
    LoopBasisInfo info;
    for (auto _ : state) loops = IndependentLoops(obs, &info).size();
    state.counters["minimum"] = info.minimum;
    state.counters["horton"] = static_cast<double>(info.hortonLoops);
    state.counters["points"] = static_cast<double>(junctions + extra);
    state.counters["loops"] = static_cast<double>(loops);
    state.counters["m-n+c"] = static_cast<double>(CyclomaticNumber(obs));
}
BENCHMARK(BM_IndependentLoopsChains)->Unit(benchmark::kMillisecond)->Arg(20000)->Arg(100000);

// --- the same closures by passes ---

struct Edge {
    int a, b;
    double d, h;
};

void Passes(const std::vector<Edge>& edges, int m, int p, int exclude, std::vector<int>& nb, std::vector<double>& df,
            std::vector<double>& len) {
    nb.assign(static_cast<std::size_t>(m), -1);
    df.assign(static_cast<std::size_t>(m), 0.0);
    len.assign(static_cast<std::size_t>(m), 1e30);
    len[static_cast<std::size_t>(p)] = 0.0;
    nb[static_cast<std::size_t>(p)] = p;
    for (int pass = 0; pass < m + 1; ++pass) {
        bool changed = false;
        for (int k = 0; k < static_cast<int>(edges.size()); ++k) {
            if (k == exclude) continue;
            const Edge& e = edges[static_cast<std::size_t>(k)];
            const auto a = static_cast<std::size_t>(e.a), b = static_cast<std::size_t>(e.b);
            if (nb[a] == -1 && nb[b] == -1) continue;
            if (len[b] > len[a] + e.d) {
                nb[b] = e.a;
                len[b] = len[a] + e.d;
                df[b] = df[a] + e.h;
                changed = true;
            } else if (len[a] > len[b] + e.d) {
                nb[a] = e.b;
                len[a] = len[b] + e.d;
                df[a] = df[b] - e.h;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

/// Loops and lines as LoopClosure and LineClosure define them; returns their number and a checksum of
/// their figures.
std::pair<std::size_t, double> ClosuresByPasses(const ParamLevelAdjust& adj) {
    std::vector<Edge> edges;
    for (const auto& o : adj.LevelDiffObs)
        edges.push_back(Edge{adj.GetPointNumber(o->SP), adj.GetPointNumber(o->EP), o->Dist, o->DiffValue});
    const int m = adj.TotalPointNum;
    std::unordered_map<std::uint64_t, int> first;
    auto key = [](int a, int b) {
        return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint32_t>(std::max(a, b));
    };
    for (int k = 0; k < static_cast<int>(edges.size()); ++k)
        first.emplace(key(edges[static_cast<std::size_t>(k)].a, edges[static_cast<std::size_t>(k)].b), k);
    std::vector<bool> used(edges.size(), false);
    std::vector<int> nb;
    std::vector<double> df, len;
    std::size_t count = 0;
    double sum = 0.0;
    for (int k = 0; k < static_cast<int>(edges.size()); ++k) {
        if (used[static_cast<std::size_t>(k)]) continue;
        const Edge& e = edges[static_cast<std::size_t>(k)];
        Passes(edges, m, e.b, k, nb, df, len);
        if (nb[static_cast<std::size_t>(e.a)] == -1) continue;
        used[static_cast<std::size_t>(k)] = true;
        for (int cur = e.a, step = 0; cur != e.b && step < m; ++step) {
            const int next = nb[static_cast<std::size_t>(cur)];
            used[static_cast<std::size_t>(first[key(cur, next)])] = true;
            cur = next;
        }
        ++count;
        sum += -(e.h + df[static_cast<std::size_t>(e.a)]) * 1000.0 + e.d + len[static_cast<std::size_t>(e.a)];
    }
    const int kn = static_cast<int>(adj.KnHeights.size());
    for (int i = 0; i + 1 < kn; ++i) {
        Passes(edges, m, i, -1, nb, df, len);
        for (int j = i + 1; j < kn; ++j) {
            if (nb[static_cast<std::size_t>(j)] < 0) continue;
            ++count;
            sum += len[static_cast<std::size_t>(j)];
        }
    }
    return {count, sum};
}

void BM_ClosuresByPasses(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    ParamLevelAdjust adj(NetworkOf(points).obs, NetworkOf(points).kn, LWTDistance);
    std::size_t closures = 0;
    for (auto _ : state) {
        const auto [count, sum] = ClosuresByPasses(adj);
        closures = count;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["closures"] = static_cast<double>(closures);
    const std::size_t expected = adj.LoopClosure().size() + adj.LineClosure().size();
    if (closures != expected) state.SkipWithError("the passes give another number of closures");
}
BENCHMARK(BM_ClosuresByPasses)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1000)->Arg(2000)->Arg(5000);

}  // namespace
