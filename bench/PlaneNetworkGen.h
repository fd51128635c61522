// The plane benchmarks' helpers: the generated networks (PlaneNetworks.h), the peak memory and the pass of
// every accuracy operation.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <vector>

#include "PlaneNetworks.h"
#include "plane/ParamPlaneAdjust.h"

namespace PlaneBench {

/// Peak resident memory of the process so far, MB.
inline double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// Frees the records of an accuracy list.
template <class T>
void Free(std::vector<T*>& v) {
    for (T* p : v) delete p;
    v.clear();
}

/// Every accuracy operation of an adjusted network, the relative accuracy by search distance within
/// raDist metres; freeing the records is not timed.
inline void EveryAccuracy(benchmark::State& state, Quenor_Engine::ParamPlaneAdjust& adj, double raDist) {
    using namespace Quenor_Engine;
    auto para = adj.CalParaAcy();
    std::vector<PointAccuracy*> pts;
    adj.CalPointAccuracy(pts);
    std::vector<DirectAccuaracy*> dirs;
    adj.CalDirAcy(dirs);
    std::vector<SideAccuracy*> sids;
    adj.CalSidAcy(sids);
    std::vector<RelativeAccuracy*> byObs, byDist;
    adj.CalRelAcyByObs(byObs);
    adj.CalRelAcyBySrchDist(raDist, byDist);
    benchmark::DoNotOptimize(para->PostUW);
    state.PauseTiming();
    Free(pts);
    Free(dirs);
    Free(sids);
    Free(byObs);
    Free(byDist);
    state.ResumeTiming();
}

}  // namespace PlaneBench
