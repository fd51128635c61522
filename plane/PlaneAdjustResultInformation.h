// What the plane report writers read: the result bundle of one plane adjustment, assembled by the host
// from the adjuster's accuracy records, and the eight tolerances of the over-limit report. Plain data;
// the library never fills them itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Point2D.h"
#include "plane/PlaneAccuracy.h"

namespace Quenor_Engine {

/// The results of one plane adjustment. The bundle owns every point, record and list it holds; copying
/// it copies all of them (a null entry stays null in the copy).
///
/// AdjustType: 0 conventional constrained, 1 Helmert constrained, 2 conventional rank-defect (free
/// network), 3 Helmert rank-defect, 4 conventional quasi-stable, 5 Helmert quasi-stable. Any other code
/// has no kind of its own: the reports print a generic title, and lay it out as a constrained network
/// when below 0 and as a free network when above 5 (the free-network family is AdjustType ≥ 2).
class PlaneAdjustResultInformation {
public:
    /// All lists empty, no ParamAcy, numbers 0.
    PlaneAdjustResultInformation() = default;
    PlaneAdjustResultInformation(const PlaneAdjustResultInformation& other);
    PlaneAdjustResultInformation& operator=(const PlaneAdjustResultInformation& other);
    PlaneAdjustResultInformation(PlaneAdjustResultInformation&&) noexcept = default;
    PlaneAdjustResultInformation& operator=(PlaneAdjustResultInformation&&) noexcept = default;
    ~PlaneAdjustResultInformation() = default;

    /// Approximate coordinates used by the adjustment, in their order (metres).
    std::vector<std::unique_ptr<Point2D>> ApproxCoords;
    /// Known points with their given coordinates, in the bundle's order (metres).
    std::vector<std::unique_ptr<Point2D>> KnownPoints;
    /// One record per direction, in adjustment order.
    std::vector<std::unique_ptr<DirectAccuaracy>> DirAcys;
    /// One record per distance, in adjustment order.
    std::vector<std::unique_ptr<SideAccuracy>> SidAcys;
    /// One record per point; in a constrained adjustment the known points first (accuracy 0).
    std::vector<std::unique_ptr<PointAccuracy>> PointAcys;
    /// The point pairs evaluated for relative accuracy.
    std::vector<std::unique_ptr<RelativeAccuracy>> RelativeAcys;
    /// Pairs of neighbouring control points; may be empty.
    std::vector<std::unique_ptr<RelativeAccuracy>> NeighborRelAcys;
    /// Overall accuracy of the adjustment; none until the host gives one.
    std::unique_ptr<PlaneParameterAccuracy> ParamAcy;
    /// Variance component of the directions from the variance component estimation.
    double DeltaDir = 0.0;
    /// Variance component of the distances.
    double DeltaDis = 0.0;
    /// Element 0: [pvv] of the directions, element 1: [pvv] of the distances; further elements unused.
    std::vector<double> Wcita;
    /// Number of variance-component iterations; 0 (or less) when no estimation was made.
    std::int32_t Itertimes = 0;
    /// Element i: |D(S)/D(T)| after iteration i + 1; the first Itertimes elements are read.
    std::vector<double> TS;
    /// Kind of adjustment (see the class comment).
    std::int32_t AdjustType = 0;
};

/// The tolerances of the over-limit report; all 0 in a new record, so that every non-zero residual and
/// every positive error exceeds them. Residuals are tested as |V| > |limit|, point and relative errors as
/// value > limit.
class PlaneAdjustLimitErrorInfo {
public:
    /// |V| of every distance in a free network, mm.
    double FreeNetDisLimitValue = 0.0;
    /// |V| of every direction in a free network, arc seconds.
    double FreeNetDirLimitValue = 0.0;
    /// |V| of distances with at least one end at a known point, constrained network, mm.
    double ConsNetKnDisLimitValue = 0.0;
    /// |V| of directions with at least one end at a known point, constrained network, arc seconds.
    double ConsNetKnDirLimitValue = 0.0;
    /// |V| of distances between two new points, constrained network, mm.
    double ConsNetUnKnDisLimitValue = 0.0;
    /// |V| of directions between two new points, constrained network, arc seconds.
    double ConsNetUnKnDirLimitValue = 0.0;
    /// Mp of every new point, constrained network, mm.
    double ConsNetDPointErrorLimitValue = 0.0;
    /// M of every pair of neighbouring control points, constrained network, mm.
    double ConsNetDRefAccErrorLimitValue = 0.0;
};

}  // namespace Quenor_Engine
