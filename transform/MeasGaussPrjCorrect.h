// Reduction of measured distances and directions to the Gauss projection plane.
//
// The caller's station records are reduced in place: each distance for height (to the mean height of its
// ends, or to the reference surface of the area) and for the Gauss projection scale, each direction for the
// arc-to-chord (curvature) correction. Heights of the network points come from trigonometric leveling: the
// known leveling heights are carried along the height differences the distance records hold. The
// distance from the central meridian comes from approximate plane coordinates.
//
// Use, in this order: GetTotalPoint, GetTotalStationPoint, CheckGaussPrjData, CalApproHeight,
// CalInstruGeoHeight, one of CalAveHeightPrj / CalGaussHeighPrj, CalGaussLenghtPrj, one of
// CalAngularCorrection / CalAngularPrecisionCorrection. Every reduction changes the stored observations
// again when it is called again, and CalInstruGeoHeight adds the anomaly again on every call.
//
// Borrowing. The object keeps pointers to the stations (with their observation records), the known heights
// and the approximate coordinates, and never frees them: whoever creates it keeps those records alive for
// its lifetime. TotalPoints holds the LevelKns records themselves, so CalApproHeight may give a height to a
// known record that had none, and CalInstruGeoHeight raises the height of a known record whose point is a
// station with distances.
//
// Names are compared byte for byte. Look-ups take the first match in list order, as the linear FindPoint
// does, through name indices built afresh by each operation (so renamed records are always seen, and a
// network of thousands of points and tens of thousands of observations reduces in milliseconds).
//
// Decisions on bad input and calls out of order (a result that cannot be had is never written):
// - Rm must be a finite number > 0; YConst, AreaGeodeticHeight and AreaHeightAnomaly finite. An operation
//   that needs an invalid one changes nothing and sets its message (the two direction corrections return
//   false).
// - An observation whose reduced value would not be a finite number (a non-finite distance, direction,
//   coordinate or height; a zero distance in CalGaussHeighPrj; Rm + Hm = 0) is left unchanged and listed in
//   the message "下列观测值改化后不是有限数，未作改化:\r\n" followed by "station-target," for each; the
//   direction corrections then return false.
// - The height reductions and CalInstruGeoHeight need GetTotalPoint and GetTotalStationPoint first: with
//   distances present and StationPoints empty they change nothing and set
//   "高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！". A distance whose station (or target, where found) has no height yet is left
//   unchanged and listed ("下列边长的端点没有高程，未作高程改化:\r\n", "station-target,"); CalInstruGeoHeight
//   leaves a station point without height at its "no height" value and lists it ("下列测站点没有高程，未加
//   高程异常:\r\n", "name,").
// - A distance or direction whose station or target has no approximate coordinates is left unchanged;
//   CalGaussLenghtPrj and the direction corrections list such observations ("下列观测值的测站或目标点没有
//   概略坐标，未作改化:\r\n", "station-target,"), and the direction corrections then return false.
// - When one call meets several of these cases, their messages are joined by "\r\n". A call that meets
//   none leaves ErrorMsg as it was (it holds the latest failure).
// - Corrected directions are not wrapped to [0°, 360°): a zero reading with a negative correction comes
//   out slightly below zero. The plane adjusters take such readings; the approximate-coordinate
//   computation refuses readings outside [0°, 360°), so the host computes approximate coordinates from the
//   readings before the reduction (which needs them anyway).
// - A point has a height only when its H is greater than −999999.0 (HasHeight): a record of exactly
//   −999999.0 m, known or created, is a point without height and gets one from the distances.
// - CalApproHeight succeeds only when every point of TotalPoints has a height. The stated counting rule
//   (a count of assigned heights that starts at 1 without known heights and ends the passes once it
//   reaches the number of created points, and an early success when the last point of TotalPoints has a
//   height) reported success with points still at "no height": a one-point network without a known
//   height (the count starts at 1 = N) and a list whose last record alone has a height. Those are faults
//   mended here: the passes count the points still lacking a height and end, false with the list of
//   unreached points, at the first pass that assigns nothing (which happens at the latest after N + 1
//   passes, as stated).
// - CalInstruGeoHeight raises each record once per call: StationPoints lists a station set up twice
//   twice (as stated), and the stated loop over its entries would add the anomaly twice to one point.
// - GetTotalPoint also rebuilds StationPoints when that list had been built: the stated rebuild of
//   TotalPoints frees the records StationPoints refers to, and every later step would read freed records.
// - An exception of the standard family inside CalApproHeight gives false with its text, "Unknown
//   exception" when the text is empty (as stated), so the message is never empty after a failure.
// - Null pointers given to the constructor are dropped, and so is a station record given a second time
//   (the same record, not a second record of the same name): every step would reduce its observations
//   twice. Null observation records are passed over. Lists changed directly afterwards must hold no null
//   pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Point2D.h"
#include "foundation/SurveyStationDataInfo.h"
#include "leveling/KnownHeightPoint.h"

namespace Quenor_Engine {

class MeasGaussPrjCorrect {
public:
    /// Stores the three lists of record pointers (shared, not copied; null entries and repeated station
    /// records dropped) and the four numbers, all metres: yConst subtracted from a Y to get the distance
    /// from the central meridian, areaGeodeticHeight of the reference surface, areaHeightAnomaly added to
    /// station heights, rm the mean radius of curvature of the area (finite, > 0).
    MeasGaussPrjCorrect(std::vector<SurveyStationDataInfo*> stationObs, std::vector<KnownHeightPoint*> levleKns,
                        std::vector<Point2D*> appCrds, double yConst, double areaGeodeticHeight,
                        double areaHeightAnomaly, double rm);
    MeasGaussPrjCorrect(const MeasGaussPrjCorrect&) = delete;
    MeasGaussPrjCorrect& operator=(const MeasGaussPrjCorrect&) = delete;
    ~MeasGaussPrjCorrect();

    /// Rebuilds TotalPoints: the LevelKns records, then a new record (H = NO_HEIGHT) for each further
    /// point, in order of first mention: a station with at least one distance, then the targets of its
    /// distances. When the list ends up empty, ErrorMsg = "统计高斯改化中三角高程观测网络中的点名信息失败!
    /// 请检查数据是否正确！". The records made before are freed; when StationPoints had been built it is
    /// rebuilt over the new list, so it never refers to a freed record.
    void GetTotalPoint();
    /// Rebuilds StationPoints: for each station with at least one distance, every TotalPoints record of
    /// that name (a station listed twice is appended twice).
    void GetTotalStationPoint();
    /// True when every known height point is a station with distances or the target of a distance;
    /// otherwise false and ErrorMsg = "高斯改化中三角高程已知点" + "name," per failing point in LevelKns
    /// order + "没有进行边长观测！请检查输入的三角高程已知点是否正确！".
    bool CheckGaussPrjData();
    /// Approximate heights of TotalPoints by trigonometric leveling: passes over the distances (station,
    /// target, DeltaHVal = H(target) − H(station)) carry a height to an end that has none. True when every
    /// point of TotalPoints has a height (at once when they all have one already). Failures, false:
    /// - a point without height remains: ErrorMsg = "下列点无法计算出概略高程:\r\n" + "name," for each such
    ///   point in TotalPoints order; the heights found so far remain. The passes end at the first pass that
    ///   assigns nothing (at most one pass more than the points lacking a height). This holds also for a
    ///   one-point network without a known height and when only the last point has a height (see the
    ///   decisions at the top: the stated count would report success there).
    /// - an end of a distance is missing from TotalPoints (the point list was not built): message unchanged;
    ///   heights met in the first pass before that distance are assigned.
    /// - TotalPoints empty and no distances: ErrorMsg as GetTotalPoint's.
    /// - a TotalPoints height that is not finite: "下列已知点高程不是有限数:\r\n" + "name,"; a DeltaHVal that
    ///   is not finite: "下列边长的高差不是有限数:\r\n" + "station-target,"; nothing is assigned.
    /// - an exception of the standard family: its text, or "Unknown exception".
    bool CalApproHeight();
    /// Geodetic station heights: H += AreaHeightAnomaly for each record of StationPoints that has a height,
    /// once per record and call even when StationPoints lists it twice.
    void CalInstruGeoHeight();
    /// Reduction to the mean height of the ends, for each distance whose station and target are both
    /// StationPoints (first matches a, b): S ← S·(1 − (Ha − (Ha + Hb)/2) / Rm). Others unchanged.
    void CalAveHeightPrj();
    /// Reduction to the reference surface, with a the first StationPoints entry of the station:
    /// target found as b: Δh = Ha − Hb, Hm = (Ha + Hb)/2 − AreaGeodeticHeight, R = Rm + Hm,
    ///   S ← S·(1 − Δh²/(2S²) − Hm/R + S²/(24R²));
    /// target not found: Hm = Ha − AreaGeodeticHeight, R = Rm + Hm, S ← S·(1 − Hm/R + S²/(24R²));
    /// station not found: unchanged.
    void CalGaussHeighPrj();
    /// Reduction to the Gauss plane, ends looked up in AppCrds (unchanged when either has none):
    /// y1, y2 = Y − YConst, ym = (y1 + y2)/2, Δy = y1 − y2, R = Rm,
    /// S ← S·(1 + ym²/(2R²) + Δy²/(24R²) + ym⁴/(24R⁴)).
    void CalGaussLenghtPrj();
    /// Arc-to-chord correction δ = (X1 − X2)·(2y1 + y2) / (6·Rm²) radians, station (X1, y1), target
    /// (X2, y2), applied as DirValue ← RAD2DMS(DMS2RAD(DirValue) + δ) (no wrapping to [0°, 360°)).
    /// True, or false with a message in the cases listed at the top of this file.
    bool CalAngularCorrection();
    /// As CalAngularCorrection with δ = (X1 − X2)/(6·Rm²)·(2y1 + y2 − ym²/Rm²), ym = (y1 + y2)/2.
    bool CalAngularPrecisionCorrection();
    /// A copy of ErrorMsg (GBK).
    std::string GetErrorMsg() const { return ErrorMsg; }

    /// Index of the first point named name, or −1 (linear search).
    static std::int32_t FindPoint(const std::vector<Point2D*>& list, const std::string& name);
    /// Index of the first height record named name, or −1 (linear search).
    static std::int32_t FindPoint(const std::vector<KnownHeightPoint*>& list, const std::string& name);
    /// Whether some record of the list is named name.
    static bool Contains(const std::vector<KnownHeightPoint*>& list, const std::string& name);

    /// The stations; the reductions change SideValue and DirValue of their records in place. Not owned.
    std::vector<SurveyStationDataInfo*> SurveyStaDataInfos;
    /// The known leveling heights (PName, H in metres). Not owned.
    std::vector<KnownHeightPoint*> LevelKns;
    /// Every point of the distance network: the LevelKns records, then records owned by this object.
    std::vector<KnownHeightPoint*> TotalPoints;
    /// Constant subtracted from a Y coordinate to get the distance from the central meridian, metres.
    double YConst;
    /// Geodetic height of the reference surface the distances are reduced to, metres.
    double AreaGeodeticHeight;
    /// Height anomaly added to station heights to make them geodetic heights, metres.
    double AreaHeightAnomaly;
    /// Mean radius of curvature of the area, metres.
    double Rm;
    /// Approximate plane coordinates (X northing, Y easting including YConst), metres. Not owned.
    std::vector<Point2D*> AppCrds;
    /// The TotalPoints records of the stations that have distances (references into TotalPoints).
    std::vector<KnownHeightPoint*> StationPoints;
    /// Message of the latest failure (GBK), initially empty.
    std::string ErrorMsg;

private:
    bool RunApproHeight();
    void BuildStationPoints();
    bool StationPointsMissing() const;
    bool HeightStepReady(bool needGeodeticHeight);
    bool DirectionCorrection(bool precise);

    /// The records created for TotalPoints (after the LevelKns records).
    std::vector<std::unique_ptr<KnownHeightPoint>> m_ownedPoints;
    /// GetTotalStationPoint has run (StationPoints may legitimately be empty).
    bool m_stationPointsBuilt = false;
};

}  // namespace Quenor_Engine
