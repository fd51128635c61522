// Approximate coordinates of a plane network from its observations alone. Every station is solved as a
// free station in a frame of its own (station at the origin, X along its first direction); the frames are
// chained by four-parameter similarity transformations through points that two frames share, starting
// from the frame of the first station; the chained network is finally carried into the frame of the known
// points by one more four-parameter transformation. The result lists the known points first, with their
// known coordinates, then every other point in ascending byte order of name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Point2D.h"
#include "plane/AdjustInitDataInfo.h"

namespace Quenor_Engine {

class ApproxCoordinateCal {
public:
    /// An empty bundle of its own; TotalPointNum = 0.
    ApproxCoordinateCal();
    /// Takes ownership of the bundle (null: no bundle, every computation fails with "没有基础观测数据")
    /// and counts its distinct point names into TotalPointNum.
    explicit ApproxCoordinateCal(std::unique_ptr<AdjustInitDataInfo> initAdjData);
    ApproxCoordinateCal(const ApproxCoordinateCal&) = delete;
    ApproxCoordinateCal& operator=(const ApproxCoordinateCal&) = delete;

    /// The whole computation: validation, free stations and their chaining, transfer into the frame of the
    /// known points and ordering. True when every network point has an approximate coordinate (metres).
    /// Without known points the result stays in the first station's frame in propagation order; with one
    /// known point it stays in that frame but is ordered. False with a message for: no bundle, unobserved
    /// known points, a null record, duplicate known point names, a non-finite known coordinate, reading or
    /// distance, a reading that is not a packed ddd.mmss circle reading (Angle::IsValidDMS), a distance
    /// in [−100, 0] m (below −100 m marks "not measured"), a target named like its station, a station
    /// whose numbers of directions and distances differ, no stations, stations that cannot be chained
    /// ("计算近似坐标失败！！！"), a failed transfer into the known frame (known points at one place in
    /// the network, or known coordinates at a scale outside [MinKnownScale, MaxKnownScale] of the
    /// network's), a non-finite result, or a standard exception ("异常错误" + its text, "Unknown exception"
    /// when it has none). After a validation failure the result list is as the previous computation
    /// left it; after a later failure it holds the points placed so far.
    bool CalApproxCoords();
    /// The result list (still owned by the calculator).
    std::vector<Point2D*> GetApproxCoords();

    /// Clears UnobservedKnownPoints; false with "没有基础观测数据" without a bundle; false with
    /// "点" + (name + ", ") per unobserved known point + "未参平差计算，未找到该点的测量数据" when some known
    /// point occurs in no station name, direction target or distance target (their indexes are listed in
    /// UnobservedKnownPoints). A bundle without known points passes.
    bool ValidationData();
    /// The checks on the observations that keep a bad record from reaching the host as a coordinate: null
    /// records, duplicate known point names, non-finite known coordinates, readings and distances, known
    /// coordinates beyond ±1e8 m ("已知点" + name + "的坐标绝对值大于100000000m": the transfer into the known
    /// frame refuses them),
    /// readings that are not packed angles (degrees 0 to below 360, minutes and seconds below 60:
    /// 400.0000, 45.7500 and 45.5960 are refused) with "测站S至T的方向观测值不是有效的ddd.mmss角度值
    /// （度数绝对值不大于360，分、秒须小于60）", distances in [−100, 0] m, targets named like their station.
    /// False with a message naming the record.
    bool ValidationObservations();
    /// Every distinct name in the observations: per station in bundle order the station name, its
    /// direction targets, then its distance targets, each name once, in first-seen order. Empty without a
    /// bundle. Known points enter only through observations.
    std::vector<std::string> GetAllPointName();
    /// Solves every station and chains the solutions into the first station's frame (result list). True
    /// as soon as the list holds exactly TotalPointNum points (names are taken once each, so that is every
    /// point counted at construction). False with "测站S的方向观测数(3)与距离观测数(1)不相等，无法计算近似
    /// 坐标" when a station's numbers of directions and distances differ (each direction is placed by the
    /// distance to its target), "没有测站观测数据，无法计算近似坐标" when there are no stations (an empty
    /// bundle), "测站列表中有空记录" for a null station; false with "计算近似坐标失败！！！" when more than
    /// TotalPointNum sweeps do not get there (a sweep that places nothing ends the search at once: the
    /// later sweeps would repeat it). A station joins once it shares at least two distinct names with the
    /// list and the similarity transformation through them can be estimated.
    bool CalFreeStationMethod();
    /// Carries the result list into the frame of the known points (they keep their given coordinates and
    /// come first, in KnownPoints order). With fewer than 2 known points, or fewer than 2 of them in the
    /// result list, the list is left as it is. True, except false with a message when the transformation
    /// cannot be estimated (the known points coincide in the local frame:
    /// "已知点在网中的位置重合，无法转换到已知点坐标系") or its scale lies outside [MinKnownScale,
    /// MaxKnownScale] (the known coordinates contradict the measured distances, e.g. two known points
    /// given at one place that the network puts 100 m apart: "已知点坐标与观测值不符：已知点间距离与观测
    /// 推算距离之比为0.000000，无法转换到已知点坐标系", the ratio with six decimals). The list is then
    /// unchanged.
    bool CoordinateFourParamTransfer();
    /// The scales of the transformation into the known frame accepted as consistent with the measured
    /// distances: a local frame at most twice, and at least half, the size of the known one. Projection
    /// and height reductions change scale by parts per thousand and slope distances by some per cent;
    /// outside this band the known coordinates or the distances are in error (another unit, a wrong
    /// point), and the approximate coordinates would be meaningless.
    static constexpr double MinKnownScale = 0.5;
    static constexpr double MaxKnownScale = 2.0;
    /// The known points to positions 0..n−1 (n = number of known points), then the others in ascending
    /// byte order of name (unsigned bytes; a prefix sorts first).
    void PointSort();
    /// CoordinateFourParamTransfer followed by PointSort; its result is that of the transfer.
    bool CoordinateTransfer();
    /// Two new points from the first station (bundle order) having a direction and a distance to one
    /// target: the station at (0, 0) and that target at (distance, 0). Empty when no station qualifies.
    /// Not used by CalApproxCoords.
    std::vector<std::unique_ptr<Point2D>> GetInitialPoints();
    /// Replaces the message with a copy of text (GBK).
    void SetErrorMsg(const std::string& text);
    /// The last message (GBK), or none when no message was ever set. Never cleared by a success.
    const std::optional<std::string>& GetErrorMsg() const { return ErrorMsg; }

    /// The last message, or none.
    std::optional<std::string> ErrorMsg;
    /// The result list, owned; rebuilt by every computation that passes validation.
    std::vector<std::unique_ptr<Point2D>> ApproxCoords;
    /// The input bundle, owned.
    std::unique_ptr<AdjustInitDataInfo> InitAdjData;
    /// Number of distinct point names in the observations, counted once at construction.
    std::int32_t TotalPointNum = 0;
    /// Indexes into KnownPoints of the known points that no observation mentions (set by ValidationData).
    std::vector<std::int32_t> UnobservedKnownPoints;

private:
    bool AllCoordsFinite() const;
};

}  // namespace Quenor_Engine
