// Free-network adjustment and Helmert variance component estimation (simplified and rigorous) of the
// generated 400-point grid network (bench/PlaneNetworkGen.h: six neighbours each by direction and
// distance, approximate coordinates within 5 cm). The free network includes every accuracy operation
// (its cofactor matrix Q − Q·GGᵀ·Q is made at the first one); the Helmert cases the whole estimation
// loop and the point accuracy.
//
// Second argument: the thread count (0 = the hardware's). Counters: threads, peak resident memory of the
// process (MB; run one case per process for a clean figure), unknowns, estimation cycles.
//   bench_plane_derived --benchmark_filter='BM_HelmertRigorous/400/0'
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"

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

template <class Adjuster, bool Rigorous>
void BM_Helmert(benchmark::State& state) {
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    int unknowns = 0, cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Distances measured with twice their a-priori error, so that the estimation rescales them.
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(Side(state), Side(state), 150.0, 42, 1.0, 2.5);
        state.ResumeTiming();
        Adjuster adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10, Rigorous);
        if (!adj.LSAdjust(0.01)) {
            state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
            break;
        }
        unknowns = 2 * adj.UknPNum + adj.DirStaNum;
        cycles = adj.IterTimes;
        std::vector<PointAccuracy*> pts;
        adj.CalPointAccuracy(pts);
        benchmark::DoNotOptimize(pts.size());
        state.PauseTiming();
        Free(pts);
        state.ResumeTiming();
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["cycles"] = cycles;
    state.counters["peak_MB"] = PeakMB();
    CMatrix::SetThreadCount(0);
}

void BM_HelmertSimple(benchmark::State& s) { BM_Helmert<HelmertPlaneVarianceEstimation, false>(s); }
void BM_HelmertRigorous(benchmark::State& s) { BM_Helmert<HelmertPlaneVarianceEstimation, true>(s); }
void BM_HelmertFreeNetSimple(benchmark::State& s) { BM_Helmert<HelmertFreeNetPlaneAdjust, false>(s); }
void BM_HelmertFreeNetRigorous(benchmark::State& s) { BM_Helmert<HelmertFreeNetPlaneAdjust, true>(s); }

}  // namespace

#define QUENOR_CASES(fn) BENCHMARK(fn)->Args({400, 1})->Args({400, 4})->Args({400, 0})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)
QUENOR_CASES(BM_FreeNetPlaneAdjust);
QUENOR_CASES(BM_HelmertSimple);
QUENOR_CASES(BM_HelmertRigorous);
QUENOR_CASES(BM_HelmertFreeNetSimple);
QUENOR_CASES(BM_HelmertFreeNetRigorous);
