// The plane adjusters for the host: parametric adjustment on fixed known points (MParamPlaneAdjust),
// free-network adjustment (MFreeNetPlaneAdjust), the free network on a chosen set of datum points
// (MQuasiStablePlaneAdjust), and the Helmert variance component estimation on each
// (MHelmertPlaneVarianceEstimation, MHelmertFreeNetPlaneAdjust, MHelmertQuasiStablePlaneAdjust).
//
// Unlike the leveling adjusters, a plane adjuster borrows the host's own records: the bundle of the
// MAdjInitDataInfo and the points of the MPoint2D objects of approxCoords (known points first, as
// MApproxCoordinateCal delivers them). LSAdjust moves the points of the unknown points (of every point in
// the free networks) to their adjusted positions, so the host's MPoint2D objects read the adjusted
// coordinates afterwards. The adjuster keeps a reference to every borrowed host object until Dispose(),
// so a host that drops its own references early cannot leave the engine with dangling records.
// Accuracy results are new objects owning their records: they stay valid after the adjuster is
// disposed, and disposing them does not affect it.
//
// Decisions at the edges:
// - A null initAdjData raises Host::NullReferenceError; a null approxCoords array means no points; a null
//   element of it raises Host::NullReferenceError (nothing is built either way).
// - Any call but Dispose() after Dispose() raises Host::InvalidOperationError.
// - A borrowed input object disposed by the host, or a bundle whose station list or observation lists
//   (angles and azimuths included) the host has replaced since the adjuster was built (the engine would read freed records): LSAdjust and the
//   accuracy queries raise Host::InvalidOperationError and nothing is computed; GetErrorMsg and the
//   Helmert getters, which read only the adjuster's own numbers, still answer. Changed numbers in the same
//   records are read as they stand (the host is required not to change them).
// - Accuracy queries (CalPointAccuracy, CalDirAcy, CalSidAcy, CalAngleAccuracy, CalAzimuthAccuracy,
//   CalRelAcyByObs, CalRelAcyBySrchDist, CalParaAcy) before a successful LSAdjust (never run, or the last run failed) return null (a null
//   array, a null reference). GetErrorMsg is not changed by them (the facade adds no messages).
// - Helmert getters before a successful LSAdjust: GetDeltaDir and GetDeltaDis return NaN, GetWcita
//   returns null. GetIterTimes always returns the engine's count (0 before the first LSAdjust).
//   GetTS returns the ratios stored by the last LSAdjust: as many as GetIterTimes() says, except after a
//   failure for too many estimation cycles, where GetIterTimes() is one more than the ratios stored and
//   GetTS returns the stored ones (MaxIterTimes values); an empty array before the first LSAdjust.
// - Bad input (non-finite readings, distances or coordinates, a target missing from approxCoords, a
//   station sighting itself, an empty network, one observation group only for Helmert, ...) makes
//   LSAdjust return false with the engine's message, the host's points unchanged when the adjustment did
//   not start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/adjust/PlaneAccuracy.h"
#include "facade/adjust/PlaneInput.h"
#include "facade/adjust/Point2D.h"
#include "facade/adjust/SolverChoice.h"
#include "plane/ParamPlaneAdjust.h"

namespace Quenor_Adjust {

class MPlaneObservationTest;
class MPlaneDataSnooping;

namespace detail {

/// What all four plane adjusters offer; holds the engine adjuster.
class PlaneAdjusterFacade : public Quenor_Base::EngineFacade<Quenor_Engine::ParamPlaneAdjust> {
public:
    /// The adjustment; iterLim is the convergence limit of the largest coordinate correction, cm.
    /// False with GetErrorMsg() set when it fails.
    bool LSAdjust(double iterLim);
    /// One element per approximate point, in list order: adjusted X, Y (m), Mx, My, Mp, E, F (mm), T
    /// (ddd.mmss). Null before a successful LSAdjust.
    Host::Array<Host::Ref<MPointAccuracy>> CalPointAccuracy();
    /// One element per direction; empty without directions; null before a successful LSAdjust.
    Host::Array<Host::Ref<MDirAccuaracy>> CalDirAcy();
    /// One element per distance; empty without distances; null before a successful LSAdjust.
    Host::Array<Host::Ref<MSideAccuracy>> CalSidAcy();
    /// One element per measured angle of the bundle's AngleValues, in order; empty without angles; null
    /// before a successful LSAdjust.
    Host::Array<Host::Ref<MAngleAccuracy>> CalAngleAccuracy();
    /// One element per observed azimuth of the bundle's AzimuthValues, in order; empty without azimuths;
    /// null before a successful LSAdjust.
    Host::Array<Host::Ref<MAzimuthAccuracy>> CalAzimuthAccuracy();
    /// One element per observed line (a line observed several times once); null before success.
    Host::Array<Host::Ref<MRelativeAccuracy>> CalRelAcyByObs();
    /// One element per pair of new points seen from one station closer than raDist metres; null before
    /// success.
    Host::Array<Host::Ref<MRelativeAccuracy>> CalRelAcyBySrchDist(double raDist);
    /// One element per pair (from[i], to[i]) of point names, in order, with the figures CalRelAcyBySrchDist
    /// gives the pairs it finds: for a host that chooses its own pairs (the nearest neighbours of each point,
    /// say, where every pair within a distance would be too many). A pair naming a point outside the network
    /// gives no element. Null before success; null arrays are no pairs; arrays of different lengths raise
    /// Host::ArgumentError, a null name Host::NullReferenceError.
    Host::Array<Host::Ref<MRelativeAccuracy>> CalRelAcyByPairs(const Host::Array<Host::String>& from,
                                                               const Host::Array<Host::String>& to);
    /// The overall accuracy; null before a successful LSAdjust.
    Host::Ref<MPlaneParameterAccuracy> CalParaAcy();
    /// The engine's last failure message; the empty string while there is none.
    Host::String GetErrorMsg();
    /// Property SolverChoice: how the next LSAdjust solves its normal equations (Auto by default: the
    /// dense inversion below 300 unknowns, the sparse factorisation from there on). A value outside the
    /// enumeration raises Host::ArgumentError.
    MSolverChoice get_SolverChoice();
    void set_SolverChoice(MSolverChoice value);
    /// The engine adjuster, still owned by this object.
    Quenor_Engine::ParamPlaneAdjust* GetData() { return &Live(); }

protected:
    // The blunder tests read the engine adjuster through Checked() (and never change it).
    friend class Quenor_Adjust::MPlaneObservationTest;
    friend class Quenor_Adjust::MPlaneDataSnooping;

    PlaneAdjusterFacade() = default;
    /// Records of the host objects, in the order the engine constructor takes them.
    struct Borrowed {
        Quenor_Engine::AdjustInitDataInfo* bundle = nullptr;
        std::vector<Quenor_Engine::Point2D*> points;
    };
    /// The null checks of every adjuster's input: a null bundle or a null approximate point raises
    /// Host::NullReferenceError.
    static void CheckNotNull(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                             const Host::Array<Host::Ref<MPoint2D>>& approxCoords);
    /// Collects the records (CheckNotNull first) and keeps the host objects alive until Dispose().
    Borrowed Borrow(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                    const Host::Array<Host::Ref<MPoint2D>>& approxCoords);
    /// The engine adjuster, after checking that the borrowed records are still the host's live records.
    Quenor_Engine::ParamPlaneAdjust& Checked() const;
    /// Runs the class's adjustment.
    virtual bool Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim);
    /// True after a successful LSAdjust (reset when an LSAdjust starts).
    bool m_adjusted = false;

private:
    // The borrowed host objects (kept alive by the keep-alive list of the base until Dispose()).
    MAdjInitDataInfo* m_initAdjData = nullptr;
    std::vector<MPoint2D*> m_approxCoords;
};

/// The Helmert classes' estimation results.
class HelmertFacade : public PlaneAdjusterFacade {
public:
    /// Variance of unit weight from the directions, ″²; NaN before a successful LSAdjust.
    double GetDeltaDir();
    /// Variance of unit weight from the distances, ″²; NaN before a successful LSAdjust.
    double GetDeltaDis();
    /// [pvv] of the directions and of the distances, ″²; null before a successful LSAdjust.
    Host::Array<double> GetWcita();
    /// Completed estimation cycles (MaxIterTimes + 1 after a failure for too many cycles).
    int GetIterTimes();
    /// |DeltaDis/DeltaDir| of each completed cycle of the last LSAdjust (see the header comment).
    Host::Array<double> GetTS();

protected:
    HelmertFacade() = default;
    bool Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) override;
};

}  // namespace detail

/// Parametric adjustment: the known points are fixed; unknowns are the other points' coordinates and one
/// orientation per direction station.
class MParamPlaneAdjust : public detail::PlaneAdjusterFacade {
public:
    MParamPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                      const Host::Array<Host::Ref<MPoint2D>>& approxCoords, MSideMSEType sideMSType,
                      MUnitWeightType unitWeightType, int iterLimitTimes);
};

/// Free-network adjustment: every point is adjusted (the known points give approximate values only); the
/// datum is the minimum-norm condition over all points. The unit-weight error is always a-posteriori.
class MFreeNetPlaneAdjust : public detail::PlaneAdjusterFacade {
public:
    MFreeNetPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                        const Host::Array<Host::Ref<MPoint2D>>& approxCoords, MSideMSEType sideMSType,
                        MUnitWeightType unitWeightType, int iterLimitTimes);
};

/// Helmert variance component estimation on the parametric adjustment: the distance weights are
/// rescaled until the directions' and the distances' variance estimates agree within 1 %.
class MHelmertPlaneVarianceEstimation : public detail::HelmertFacade {
public:
    /// isRigorous: Helmert's rigorous estimate (S·θ = W); otherwise the simplified one.
    MHelmertPlaneVarianceEstimation(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                    const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                    MSideMSEType sideMSType, MUnitWeightType unitWeightType,
                                    int iterLimitTimes, bool isRigorous);
};

/// Helmert variance component estimation on the free network.
class MHelmertFreeNetPlaneAdjust : public detail::HelmertFacade {
public:
    MHelmertFreeNetPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                               const Host::Array<Host::Ref<MPoint2D>>& approxCoords, MSideMSEType sideMSType,
                               MUnitWeightType unitWeightType, int iterLimitTimes, bool isRigorous);
};

namespace detail {
/// The datum points of a quasi-stable adjustment, put at the head of the approximate list.
struct QuasiStableDatum {
    /// approxCoords reordered: the datum points first (in their order in approxCoords), then the others
    /// in theirs.
    Host::Array<Host::Ref<MPoint2D>> points;
    int count = 0;
    /// GBK message when the names do not give a datum (then LSAdjust fails with it); empty otherwise.
    std::string fault;
};
QuasiStableDatum OrderQuasiStable(const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                  const Host::Array<Host::String>& datumPoints);
/// The known points (the first `head` of approxCoords) kept at the head, then the named constrained
/// points, then the others; faults for unknown, repeated or known names (no count is required).
QuasiStableDatum OrderConstrained(const Host::Array<Host::Ref<MPoint2D>>& approxCoords, std::size_t head,
                                  const Host::Array<Host::String>& constrainedPoints);
}  // namespace detail

/// Quasi-stable adjustment: the free network whose datum is the minimum-norm condition over the chosen
/// datum points only (the points taken as stable in a monitoring network); every point is adjusted, the
/// unit-weight error is a-posteriori, and the accuracy figures are those of this datum (Qxx = Q·N·Q).
/// With every point named it gives the figures of MFreeNetPlaneAdjust bit for bit; any choice gives the
/// same residuals, the coordinates differing by a small similarity (rigid with distances) transformation.
///
/// Decisions at the edges:
/// - datumPoints names points of approxCoords (the first point of that name). The engine takes the datum
///   points at the head of its list, so the adjuster lists the datum points first, in their order in
///   approxCoords, then the others in theirs: CalPointAccuracy follows that order (the host's MPoint2D
///   objects are the same and move as in the other adjusters).
/// - A name that no point carries, a name given twice, or fewer than two names: LSAdjust returns false with
///   "下列拟稳点没有近似坐标:\r\n" + names + ",", "下列拟稳点重复:\r\n" + names + "," or
///   "拟稳点个数须在2与点数之间", nothing computed. A null datumPoints counts as no name; a null name raises
///   Host::NullReferenceError (as a null element of approxCoords). Datum points all at one place fail as
///   the free network does ("自由网平差计算附加矩阵GT失败！").
class MQuasiStablePlaneAdjust : public detail::PlaneAdjusterFacade {
public:
    MQuasiStablePlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                            const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                            const Host::Array<Host::String>& datumPoints, MSideMSEType sideMSType,
                            MUnitWeightType unitWeightType, int iterLimitTimes);
    /// The datum points' names, in the adjuster's order.
    Host::Array<Host::String> GetDatumPoints();

protected:
    bool Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) override;

private:
    std::string m_fault;
    int m_count = 0;
};

/// Helmert variance component estimation on the quasi-stable datum (decisions as MQuasiStablePlaneAdjust).
class MHelmertQuasiStablePlaneAdjust : public detail::HelmertFacade {
public:
    MHelmertQuasiStablePlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                   const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                   const Host::Array<Host::String>& datumPoints, MSideMSEType sideMSType,
                                   MUnitWeightType unitWeightType, int iterLimitTimes, bool isRigorous);
    /// The datum points' names, in the adjuster's order.
    Host::Array<Host::String> GetDatumPoints();

protected:
    bool Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) override;

private:
    std::string m_fault;
    int m_count = 0;
};

/// Parametric adjustment whose known points leave part of the datum open (they all lie at one place:
/// the rotation, with directions only the scale as well, is free): the known points stay fixed and the
/// minimum-norm condition over the named constrained points takes up the defect they leave (the peer's
/// constrained coordinates with a fixed point). With known points at two places or more there is no
/// defect: the figures are those of MParamPlaneAdjust (to rounding: the constrained points come earlier
/// in the list).
///
/// Decisions at the edges:
/// - The adjuster lists the known points first (as in approxCoords), then the constrained points in their
///   order in approxCoords, then the others; CalPointAccuracy follows that order.
/// - A constrained name that no point carries, one given twice, or one of a known point: LSAdjust returns
///   false with "下列约束点没有近似坐标:\r\n", "下列约束点重复:\r\n" or "下列约束点是已知点:\r\n" + names.
/// - No known point: "约束平差至少需要一个已知点"; a defect and no constrained point:
///   "已知点不足以确定基准，须给出约束点"; constrained points all at the fixed point:
///   "约束点计算附加矩阵G失败！". A null name raises Host::NullReferenceError.
class MConstrainedPlaneAdjust : public detail::PlaneAdjusterFacade {
public:
    MConstrainedPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                            const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                            const Host::Array<Host::String>& constrainedPoints, MSideMSEType sideMSType,
                            MUnitWeightType unitWeightType, int iterLimitTimes);
    /// The constrained points' names, in the adjuster's order.
    Host::Array<Host::String> GetConstrainedPoints();
    /// Datum defect the known points leave (0, 1 or 2), taken up by the constrained points.
    int GetDatumDefect();

protected:
    bool Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) override;

private:
    std::string m_fault;
    int m_count = 0;
    std::size_t m_head = 0;
};

}  // namespace Quenor_Adjust
