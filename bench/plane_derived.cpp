// Free-network adjustment of the generated 400-point grid network (bench/PlaneNetworkGen.h: six
// neighbours each by direction and distance, approximate coordinates within 5 cm), with every accuracy
// operation (its cofactor matrix Q − Q·GGᵀ·Q is made at the first one). The Helmert estimation has its own
// program, bench_plane_helmert.
//
// Second argument: the thread count (0 = the hardware's). Counters: threads, peak resident memory of the
// process (MB; run one case per process for a clean figure), unknowns.
//   bench_plane_derived --benchmark_filter='BM_FreeNetPlaneAdjust/400/0'
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"

namespace {

using namespace Quenor_Engine;

using PlaneBench::Free;
using PlaneBench::PeakMB;

int Side(benchmark::State& state) { return state.range(0) == 400 ? 20 : 40; }

void BM_FreeNetPlaneAdjust(benchmark::State& state) {
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    int unknowns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(Side(state), Side(state));
        state.ResumeTiming();
        FreeNetPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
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

#define QUENOR_CASES(fn) BENCHMARK(fn)->Args({400, 1})->Args({400, 4})->Args({400, 0})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)
QUENOR_CASES(BM_FreeNetPlaneAdjust);
