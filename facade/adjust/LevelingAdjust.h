// The leveling adjusters for the host: parametric adjustment with fixed benchmarks (MParamLevelAdjust)
// and free-network adjustment (MFreeNetLevelAdjust).
//
// Both copy the host's observation and benchmark records when they are constructed, so the host may
// dispose its input objects at once; every object a query returns owns its record, so returned objects
// and the adjuster can be disposed in any order. A null input array means none; a null element raises
// Host::NullReferenceError.
//
// Decisions at the edges:
// - Any call but Dispose() on an adjuster without an engine object raises Host::InvalidOperationError:
//   after Dispose(), and on an MParamLevelAdjust made with the parameterless constructor, which has
//   nothing to adjust (it cannot be filled later either).
// - Accuracy queries before a successful LeastSquareAdjust (never run, or the last run failed while
//   recomputing): CalParaAcy returns null, CalLevelPointAccuracy and CalLevelDiffAccuracy return null.
//   GetErrorMsg is not changed by them (the facade adds no messages of its own).
// - An empty network (no observations): LeastSquareAdjust returns false with the engine's message
//   "水准网中没有高差观测值"; CalApproxHeight returns the benchmarks only; the closures are empty arrays.
#pragma once

#include <cstdint>
#include <memory>

#include "facade/EngineFacade.h"
#include "facade/adjust/LevelingRecords.h"
#include "facade/adjust/SolverChoice.h"
#include "leveling/FreeNetLevelAdjust.h"
#include "leveling/ParamLevelAdjust.h"

namespace Quenor_Adjust {

class MLevelObservationTest;
class MLevelDataSnooping;

namespace detail {

/// What both leveling adjusters offer; owns the engine adjuster (Dispose() and the lifecycle come from
/// EngineFacade).
class LevelAdjusterFacade : public Quenor_Base::EngineFacade<Quenor_Engine::ParamLevelAdjust> {
public:
    /// The whole adjustment (LeastSquareAdust). False with GetErrorMsg() set when it fails: points not
    /// connected to a benchmark; NaN/infinite height differences or benchmark heights; height
    /// differences beyond ±100,000 m or benchmarks beyond ±999,999 m; lengths outside 0.000001 to
    /// 100,000 km (distance weights) or station counts below one (station weights); an observation from
    /// a point to itself; one benchmark name with two different heights; no observation at all; a
    /// network too large for the memory ceiling; an ill-conditioned normal matrix or non-finite results
    /// (see ParamLevelAdjust for the messages).
    bool LeastSquareAdjust();
    /// Overall accuracy (Sigma mm, R, Ri, PVV mm², counts, SumDist km); null before a successful
    /// adjustment.
    Host::Ref<MLevelParameterAccuracy> CalParaAcy();
    /// One element per point in point order (benchmarks first, then by name): adjusted height (m) and its
    /// standard error (mm); null before a successful adjustment.
    Host::Array<Host::Ref<MLevelPointAccuracy>> CalLevelPointAccuracy();
    /// One element per combined observation: L (m), V (mm), Rlt (m), M (mm), StaNum, Dist (km), P; null
    /// before a successful adjustment.
    Host::Array<Host::Ref<MLevelDiffAccuracy>> CalLevelDiffAccuracy();
    /// One element per point in point order with its approximate height (m). Propagates the heights
    /// first unless every point already has one; points that cannot be reached carry H = −10000000.0.
    Host::Array<Host::Ref<MKnHeight>> CalApproxHeight();
    /// Copies of the forth-and-back pairs of the last CalMd (empty before it; the free network never
    /// builds them).
    Host::Array<Host::Ref<MOppositeLevelDiff>> GetOppsiteDiffObs();
    /// Copies of the combined observations (one per pair of points).
    Host::Array<Host::Ref<MElevationDifference>> GetLevelDiffObs();
    /// Message of the last failure; null while there is none.
    Host::String GetErrorMsg();
    /// Solver of the next LeastSquareAdjust (and of the snooping's adjustments): Auto (the default) takes
    /// the dense inversion below 300 unknowns (Quenor_Engine::SparseSolverThreshold), with the stated figures to the last bit, and the sparse
    /// factorisation from there on, whose time and memory grow about linearly with a map-like network and
    /// whose figures agree with the dense ones to about 1e-12 relative. A value outside the three raises
    /// Host::ArgumentError.
    MSolverChoice get_SolverChoice();
    void set_SolverChoice(MSolverChoice value);
    /// True when the latest adjustment ran on the sparse factorisation.
    bool get_UsesSparse();
    /// Bytes an adjustment of `observations` combined observations (one per pair of points measured) and
    /// `unknowns` unknown heights (the points less the benchmarks; every point for MFreeNetLevelAdjust) needs
    /// on the path `solver` takes: the estimate LeastSquareAdjust refuses a network by when it exceeds
    /// Quenor_Base::MResources::GetMemoryBudget(), for a host that checks a network before building it.
    /// Host::ArgumentError for a solver choice outside the three.
    static double MemoryEstimate(std::int64_t observations, std::int64_t unknowns, MSolverChoice solver);

protected:
    // The blunder tests read the engine adjuster (and never change it).
    friend class Quenor_Adjust::MLevelObservationTest;
    friend class Quenor_Adjust::MLevelDataSnooping;

    LevelAdjusterFacade() = default;
    explicit LevelAdjusterFacade(std::unique_ptr<Quenor_Engine::ParamLevelAdjust> adjuster)
        : EngineFacade(std::move(adjuster)) {}
};

}  // namespace detail

/// Parametric leveling adjustment: benchmarks fixed, the other points' heights are the unknowns.
class MParamLevelAdjust : public detail::LevelAdjusterFacade {
public:
    /// Builds the adjuster from copies of the observations and benchmarks (null arrays mean none).
    MParamLevelAdjust(const Host::Array<Host::Ref<MElevationDifference>>& levelDiffObs,
                      const Host::Array<Host::Ref<MKnHeight>>& knHeights, LevelWeightType levelWeihtType);
    /// No engine object: every call but Dispose() raises Host::InvalidOperationError.
    MParamLevelAdjust() = default;

    /// Loops found by shortest-path search, each closed by one observation; empty when there is none.
    Host::Array<Host::Ref<MLevelCloseInfo>> LoopClosure();
    /// One line per connected pair of benchmarks; empty with fewer than two.
    Host::Array<Host::Ref<MLevelCloseInfo>> LineClosure();
    /// Every independent loop of the combined observations (m − n + c of them, shortest first, see
    /// leveling/LevelLoopBasis.h), beside the stated LoopClosure; empty when there is none.
    Host::Array<Host::Ref<MLevelCloseInfo>> IndependentLoops();
    /// Builds the forth-and-back pairs and the per-kilometre accidental error; a network without a
    /// repeated line leaves GetMd() as it was.
    void CalMd();
    /// Per-kilometre accidental error, mm/km; 0 before the first CalMd that found pairs.
    double GetMd();
};

/// Free-network leveling adjustment: every point is an unknown, the benchmarks give approximate heights
/// only; the corrections sum to zero.
class MFreeNetLevelAdjust : public detail::LevelAdjusterFacade {
public:
    /// Builds the adjuster from copies of the observations and benchmarks (null arrays mean none).
    MFreeNetLevelAdjust(const Host::Array<Host::Ref<MElevationDifference>>& levelDiffObs,
                        const Host::Array<Host::Ref<MKnHeight>>& knHeights, LevelWeightType levelWeihtType);
};

}  // namespace Quenor_Adjust
