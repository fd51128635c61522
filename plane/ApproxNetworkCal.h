// Approximate coordinates of any plane network that its observations determine, from the known points
// and the observations alone (directions in one or more sets per station, distances, measured angles,
// observed azimuths), optionally starting from approximate coordinates the host already has.
//
// The network is grown point by point, the strongest construction first: every point not yet placed is
// ranked by the number of independent conditions that the points already placed give it (a direction
// from an oriented station, a distance, the directions of its own set to placed targets less the set's
// orientation, a measured angle at it or at a placed vertex, an observed azimuth), and the best ranked
// point is solved next. One small least-squares solution per point (Gauss-Newton on its two coordinates,
// the orientations of its own sets eliminated) takes every such condition together; its starting values
// come from the classical constructions: polar point (direction and distance from an oriented station),
// intersection of two directions, free station (similarity of a set's polar points onto placed points),
// resection (a set's directions to three or more placed points, solved linearly for position and
// orientation), arc intersection (two distances) and direction-arc intersection. Where two starting values
// fit equally (two distances only: the point or its mirror image), the one farther from the placed
// points near it is taken: the mirror image of a new triangle falls onto an old one. A set is oriented as
// soon as its station and one target are placed, by the mean of (azimuth − reading) over its placed
// targets, kept up to date as more are placed; a measured angle counts as a set of two directions.
//
// Frames. The known points (and the given approximations) are the fixed frame when there are at least
// two of them at different places; observed azimuths then orient directions as well. Where the growth
// from them stalls (a triangulation whose known points see no other known point, points reached only
// through the known frame's shape), a local frame is started at a seed station (station at the origin,
// X along its first direction that has a distance; without distances the first target at the median
// measured distance, or 1000 m), grown the same way until it shares with the fixed frame at least three
// points spread over a third of its extent (or it stalls), and carried into the fixed frame by the
// similarity (four-parameter) fit through the shared points; a frame built from distances only may be
// the mirror image, and is reflected when that fits the shared points better. With no fixed frame (a free
// network) the first local frame is the result frame, seeded at the first station in bundle order that
// has a direction and a distance to one target, as the free-station chaining does; with exactly one
// known or given point that frame is moved so that the point has its given coordinates, and when the
// network has observed azimuths it is turned onto them.
//
// Order and error growth. Points of one class (over-determined; determined once; two solutions) are
// taken in the order they reached it, so that a frame grows as a compact front, not as a finger along
// which the errors add up. A point that its own observations to placed points determine (a free station,
// arcs) is solved from those alone, without the directions of other stations, whose orientation errors
// would be carried out over their sights. Even so sequential placement lets the errors grow by some per
// cent from one ring of points to the next; the placed points of a frame are therefore adjusted once it
// holds AdjustFirstAt points and again at every fourfold growth (one Gauss-Newton step of their
// directions and distances on the sparse solver, the known and given points held in their frame, the
// seed's two points elsewhere). Each placement re-ranks only the points that share an observation with
// it, so apart from those adjustments the work grows with the number of observations.
//
// Decisions where the behaviour of such a calculator is open:
// - Result list: the known points first, in bundle order, with their known coordinates; then every other
//   point in ascending byte order of name (also for free networks), as the adjusters expect.
// - Given approximations (SetGivenApprox) are used as given and placed first, like known points; a given
//   approximation of a known point is ignored (the known coordinates hold). A given point that no
//   observation names, or one given twice, is refused.
// - Input checks, false with a message naming the records: no bundle ("没有基础观测数据"); null records;
//   duplicate known names; non-finite known coordinates, readings, distances, angles, azimuths or given
//   approximations ("下列观测值不是有限数:\r\n" + "SP->EP," per record, "下列点的坐标不是有限数:\r\n" +
//   names + ","); direction readings that are not packed ddd.mmss (as ApproxCoordinateCal); distances in
//   [−100, 0] m (below −100 m marks "not measured" and the distance is not used); a target named like its
//   station; known points that no observation names (ApproxCoordinateCal's message); no observation.
// - Points that the observations do not determine (too few conditions, or a part of the network joined to
//   the fixed frame by fewer than two points): false with "下列点无法计算出近似坐标:\r\n" + each name +
//   ","; UndeterminedPoints lists them. The points placed are then still in ApproxCoords.
// - A frame carried into the fixed frame at a scale outside [0.5, 2] while it was built from measured
//   distances: the known coordinates contradict the distances, false with ApproxCoordinateCal's message.
// - Weak points (the two coordinates determined worse than 1 % of the mean length of the lines that
//   determine them, e.g. two almost parallel directions) wait until more points are placed; when nothing
//   else can be placed they are taken as they are.
// - Every loop is bounded: the growth places each point once; the local frames are at most one per point;
//   each point solution takes at most 30 Gauss-Newton steps.
// - A standard exception (memory) gives false with "异常错误" + its text ("Unknown exception" when it has
//   none).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Point2D.h"
#include "plane/AdjustInitDataInfo.h"

namespace Quenor_Engine {

class ApproxNetworkCal {
public:
    /// How the points of the latest computation were placed (counts of points).
    struct Statistics {
        /// Known points and given approximations placed as given.
        int Given = 0;
        /// Points placed from conditions to placed points (each one small solution).
        int Solved = 0;
        /// Of those, placed as weak points because nothing else could be placed.
        int Weak = 0;
        /// Seeds of local frames (the first points of each local frame).
        int Seeded = 0;
        /// Local frames carried into the result frame by a similarity fit.
        int Frames = 0;
        /// Of those, reflected (distance-only frames).
        int Reflected = 0;
        /// Intermediate adjustments of the placed points.
        int Adjustments = 0;
    };

    /// An empty bundle of its own.
    ApproxNetworkCal();
    /// Takes ownership of the bundle (null: every computation fails with "没有基础观测数据").
    explicit ApproxNetworkCal(std::unique_ptr<AdjustInitDataInfo> initAdjData);
    ApproxNetworkCal(const ApproxNetworkCal&) = delete;
    ApproxNetworkCal& operator=(const ApproxNetworkCal&) = delete;
    ~ApproxNetworkCal();

    /// Approximate coordinates the host already has (metres, copied): used as given, the other points are
    /// computed around them. Replaces the previous list; an empty list removes them.
    void SetGivenApprox(const std::vector<Point2D>& points);
    /// The whole computation; true when every network point has an approximate coordinate (see the
    /// header comment for the failures). The result list is rebuilt by every computation that passes the
    /// input checks.
    bool CalApproxCoords();
    /// The result list (still owned by the calculator): known points first, then the rest by name.
    std::vector<Point2D*> GetApproxCoords();
    /// Replaces the message (GBK).
    void SetErrorMsg(const std::string& text) { ErrorMsg = text; }
    /// The last message (GBK), or none; a success does not clear it.
    const std::optional<std::string>& GetErrorMsg() const { return ErrorMsg; }
    /// How the latest computation placed the points.
    const Statistics& GetStatistics() const { return m_stats; }

    /// The last message, or none.
    std::optional<std::string> ErrorMsg;
    /// The result list, owned.
    std::vector<std::unique_ptr<Point2D>> ApproxCoords;
    /// The input bundle, owned.
    std::unique_ptr<AdjustInitDataInfo> InitAdjData;
    /// The given approximations (copies).
    std::vector<Point2D> GivenApprox;
    /// The points the latest computation could not determine, in inventory order.
    std::vector<std::string> UndeterminedPoints;
    /// Size of a frame at which its placed points are first adjusted (one Gauss-Newton step of their
    /// directions and distances on the sparse solver, known and given points held when the frame is theirs,
    /// else a free network); then again at every fourfold growth. Sequential placement lets the errors grow
    /// by some per cent from one ring of points to the next (a 20,000-point grid of 1″ and 1 mm
    /// observations: 86 m without, 0.4 m with one adjustment at 8,000 points); 0 is taken as 1.
    std::size_t AdjustFirstAt = 8000;

private:
    bool Compute();
    Statistics m_stats;
};

}  // namespace Quenor_Engine
