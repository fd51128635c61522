// Plane adjustment of generated networks followed by every accuracy operation (parameters, points with
// ellipses, directions, distances, relative accuracy of the observed lines and of the close target pairs):
// - BM_GridAdjust: jittered grids of 400, 1,600 and 6,400 points, six neighbours each by direction and
//   distance, four known corners (PlaneNetworks.h), relative pairs within two grid spacings;
// - BM_StripAdjust: a railway strip of 1,000 and 3,400 points, two rows 10 m apart with a pair every 60 m,
//   each station observing its eight nearest by direction and distance, the end pairs known, relative
//   pairs within 130 m;
// - BM_FreeGridAdjust: the free network of the 1,600-point grid.
//
// Arguments: points, thread count (0 = the hardware's), solver (0 Auto, 1 Dense, 2 Sparse). Counters:
// threads, unknowns, whether the sparse path ran, the factor's entries, peak resident memory of the
// process (MB; run one case per process for a clean figure):
//   bench_plane_adjust --benchmark_filter='BM_GridAdjust/1600/1/2$'
#include <benchmark/benchmark.h>

#include <functional>

#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/ParamPlaneAdjust.h"

namespace {

using namespace Quenor_Engine;

using PlaneBench::PeakMB;

template <class Adjuster>
void AdjustAndEvaluate(benchmark::State& state, const std::function<PlaneBench::GeneratedNetwork()>& make,
                       double raDist) {
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    const auto choice = static_cast<SolverChoice>(state.range(2));
    int unknowns = 0;
    bool sparse = false;
    double factor = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaneBench::GeneratedNetwork net = make();
        state.ResumeTiming();
        Adjuster adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        adj.SetSolverChoice(choice);
        if (!adj.LeastSquareAdjust(0.01)) {
            state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
            break;
        }
        unknowns = 2 * adj.UknPNum + adj.DirStaNum;
        PlaneBench::EveryAccuracy(state, adj, raDist);
        sparse = adj.UsesSparse();
        factor = sparse ? static_cast<double>(adj.Sparse()->FactorNonZeros()) : 0.0;
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["sparse"] = sparse ? 1 : 0;
    state.counters["factor_nnz"] = factor;
    state.counters["peak_MB"] = PeakMB();
    CMatrix::SetThreadCount(0);
}

int Side(const benchmark::State& state) {
    const auto points = state.range(0);
    return points == 400 ? 20 : points == 1600 ? 40 : 80;
}

void BM_GridAdjust(benchmark::State& state) {
    const int side = Side(state);
    AdjustAndEvaluate<ParamPlaneAdjust>(state, [side] { return PlaneBench::MakeGridNetwork(side, side); }, 2.0 * 150.0);
}

void BM_StripAdjust(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    AdjustAndEvaluate<ParamPlaneAdjust>(state, [points] { return PlaneBench::MakeStripNetwork(points); }, 130.0);
}

void BM_FreeGridAdjust(benchmark::State& state) {
    const int side = Side(state);
    AdjustAndEvaluate<FreeNetPlaneAdjust>(state, [side] { return PlaneBench::MakeGridNetwork(side, side); },
                                          2.0 * 150.0);
}

}  // namespace

// The dense cases of 6,400 points (n³ time, 12 GB) are left out.
BENCHMARK(BM_GridAdjust)
    ->ArgsProduct({{400, 1600}, {1, 0}, {1, 2}})
    ->Args({6400, 1, 2})
    ->Args({6400, 0, 2})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_StripAdjust)
    ->ArgsProduct({{1000, 3400}, {1, 0}, {1, 2}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_FreeGridAdjust)
    ->ArgsProduct({{1600}, {1, 0}, {1, 2}})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
