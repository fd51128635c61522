// Parametric plane adjustment of generated grid networks (400 and 1,600 points, six neighbours each by
// direction and distance, four known corners, approximate coordinates within 5 cm), followed by every
// accuracy operation: parameters, points with ellipses, directions, distances, relative accuracy of the
// observed lines and of the neighbouring pairs within two grid spacings.
//
// Second argument: the thread count (0 = the hardware's). Counters: threads, peak resident memory of the
// process (MB; run one case per process for a clean figure), unknowns.
//   bench_plane_adjust --benchmark_filter='BM_ParamPlaneAdjust/1600/0'
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/ParamPlaneAdjust.h"

namespace {

using namespace Quenor_Engine;

using PlaneBench::PeakMB;

void BM_ParamPlaneAdjust(benchmark::State& state) {
    const int side = state.range(0) == 400 ? 20 : 40;
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    int unknowns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(side, side);
        state.ResumeTiming();
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        if (!adj.LeastSquareAdjust(0.01)) {
            state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
            break;
        }
        unknowns = 2 * adj.UknPNum + adj.DirStaNum;
        PlaneBench::EveryAccuracy(state, adj, 2.0 * net.spacing);
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["peak_MB"] = PeakMB();
    CMatrix::SetThreadCount(0);
}

}  // namespace

BENCHMARK(BM_ParamPlaneAdjust)
    ->Args({400, 1})
    ->Args({400, 4})
    ->Args({400, 0})
    ->Args({1600, 1})
    ->Args({1600, 4})
    ->Args({1600, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
