// Helmert variance component estimation (simplified and rigorous, parametric and free network) of the
// generated grid networks (bench/PlaneNetworkGen.h: jittered grid, six neighbours each by direction and
// distance, four known corners, approximate coordinates within 5 cm), distances measured with 2.5 times
// their a-priori error so that the estimation rescales them: the whole estimation loop and the point
// accuracy, on the dense packed inverse or on the sparse factorisation.
//
// Arguments: points (400 or 1600), thread count (0 = the hardware's), solver (1 = dense, 2 = sparse).
// Counters: threads, peak resident memory of the process (MB; run one case per process for a clean
// figure), unknowns, estimation cycles, whether the sparse path ran.
//   bench_plane_helmert --benchmark_filter='BM_HelmertRigorous/points:1600/threads:0/solver:2'
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "PlaneNetworkGen.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/SparseNormal.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"

namespace {

using namespace Quenor_Engine;

template <class Adjuster, bool Rigorous>
void BM_Helmert(benchmark::State& state) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    CMatrix::SetThreadCount(static_cast<int>(state.range(1)));
    const SolverChoice choice = static_cast<SolverChoice>(state.range(2));
    int unknowns = 0, cycles = 0;
    bool sparse = false;
    for (auto _ : state) {
        state.PauseTiming();
        PlaneBench::GeneratedNetwork net = PlaneBench::MakeGridNetwork(side, side, 150.0, 42, 1.0, 2.5);
        state.ResumeTiming();
        Adjuster adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10, Rigorous);
        adj.SetSolverChoice(choice);
        if (!adj.LSAdjust(0.01)) {
            state.SkipWithError(GbkToUtf8(adj.GetErrorMsg()).c_str());
            break;
        }
        unknowns = 2 * adj.UknPNum + adj.DirStaNum;
        cycles = adj.IterTimes;
        sparse = adj.UsesSparse();
        std::vector<PointAccuracy*> pts;
        adj.CalPointAccuracy(pts);
        benchmark::DoNotOptimize(pts.size());
        state.PauseTiming();
        PlaneBench::Free(pts);
        state.ResumeTiming();
    }
    state.counters["threads"] = CMatrix::GetThreadCount();
    state.counters["unknowns"] = unknowns;
    state.counters["cycles"] = cycles;
    state.counters["sparse"] = sparse ? 1 : 0;
    state.counters["peak_MB"] = PlaneBench::PeakMB();
    CMatrix::SetThreadCount(0);
}

void BM_HelmertSimple(benchmark::State& s) { BM_Helmert<HelmertPlaneVarianceEstimation, false>(s); }
void BM_HelmertRigorous(benchmark::State& s) { BM_Helmert<HelmertPlaneVarianceEstimation, true>(s); }
void BM_HelmertFreeNetSimple(benchmark::State& s) { BM_Helmert<HelmertFreeNetPlaneAdjust, false>(s); }
void BM_HelmertFreeNetRigorous(benchmark::State& s) { BM_Helmert<HelmertFreeNetPlaneAdjust, true>(s); }

}  // namespace

// 400 points on both paths, 1,600 on the sparse one; one thread and all of them.
#define QUENOR_CASES(fn)                                                                                      \
    BENCHMARK(fn)                                                                                             \
        ->ArgNames({"points", "threads", "solver"})                                                           \
        ->Args({400, 1, 1})                                                                                   \
        ->Args({400, 0, 1})                                                                                   \
        ->Args({400, 1, 2})                                                                                   \
        ->Args({400, 0, 2})                                                                                   \
        ->Args({1600, 1, 2})                                                                                  \
        ->Args({1600, 0, 2})                                                                                  \
        ->Unit(benchmark::kSecond)                                                                            \
        ->UseRealTime()                                                                                       \
        ->Iterations(1)
QUENOR_CASES(BM_HelmertSimple);
QUENOR_CASES(BM_HelmertRigorous);
QUENOR_CASES(BM_HelmertFreeNetSimple);
QUENOR_CASES(BM_HelmertFreeNetRigorous);
