// The joint of a measured track section to its neighbouring sections: validation at both chainage ends,
// trimming beyond the joint points, and linear tapers that blend the section into its neighbours.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "track/TrackLinearDataInfo.h"

namespace Quenor_Engine {

/// Joins one track section (its measured points) to the neighbouring sections, given each neighbour's
/// record at the overlap point (the joint record; present when its DesignGauge > 0). The small-chainage
/// end is the MIN end, the large-chainage end the MAX end.
///
/// CalJoint: sorts the points into ascending chainage, validates them, removes the points beyond the
/// joint chainages (by more than 0.01 m), and at each end adds the difference neighbour − section to the
/// lateral and vertical centre deviation, the measured gauge and the measured superelevation, tapered off
/// linearly with chainage distance from the joint (rates LateralP, VerticalP, GaugeP, SuperElevationP in
/// millimetres per metre); finally it recomputes the measured centre (where the lateral deviation
/// changed), the measured centre height and the rail deviations.
///
/// A tapering pass runs forward from the first point when the first point lies within 0.01 m in chainage
/// of the joint record, otherwise backward from the last point. It starts with d0 = joint − point at its
/// start, adds c = d0 ∓ rate·|chainage − joint chainage| to each point in turn and stops at the first point
/// where c would change sign or vanish (d0 = 0 changes nothing). NeedIteration is set when it corrects the
/// point at its far end.
///
/// Decisions of this implementation, beyond the plain joint:
/// - Equal chainages are ordered by the remaining members (names in byte order, numbers in IEEE total
///   order), so the joined result does not depend on the order in which the points were given: a section
///   given in descending chainage joins exactly like the same section in ascending order.
/// - Input checks come first, whatever the joint status, each giving false plus its message: a
///   number the joint reads that is NaN or infinite in point k, counted from 1 in the current order
///   ("第k个点(<SleeperName>)的数据中含有无效数值;"; the rail deviations and MeasCenterH are outputs and not
///   checked); a NaN DesignGauge or, in a present joint record, a NaN or infinite number
///   ("小里程端搭接点数据中含有无效数值;" / "大里程端搭接点数据中含有无效数值;"). Where a joint is present also: an empty section
///   ("线路数据为空，无法搭接;"; without joint records an empty section is valid and the joint does nothing),
///   a negative or non-finite taper rate ("横向顺坡率无效，须为不小于0的有限数值;", likewise 垂向 / 轨距 / 超高), a NaN
///   limit ("横向偏差限差无效;", likewise), and with both ends MIN joint chainage ≥ MAX joint chainage
///   ("小里程端搭接点里程须小于大里程端搭接点里程;": trimming would remove every point).
/// - Where a joint is present, fewer than 2 points left after trimming give false with
///   "截除搭接点以外的数据后剩余点数少于2个，无法搭接;" (nothing could be blended; the section is left
///   sorted and untrimmed).
/// - With both ends present the two ends are blended again and again while some pass reaches the far end
///   of the section. Each pass that does shrinks the end differences by rate × section length, so a sound
///   section settles after about (|dMIN| + |dMAX|) / (2 × rate × length) repetitions — about 70,000 for a
///   0.6 m section with +70 mm and −70 mm vertical differences at the default rate 1/600. The repetitions
///   stop after MaxJointRepetitions; a section still not settled then (a zero rate with different end
///   differences; both passes running from the same end towards different targets; a section so short
///   that the estimate above exceeds the bound) fails with "两端搭接顺坡改正重复100000次仍未收敛;" and
///   is left sorted but otherwise unchanged. Such a section is found before anything is blended
///   (BlendRepetitions follows the repetitions on the two end values of each quantity, exactly as the
///   passes compute them), so a 20,000-point section with a zero rate is refused at once instead of
///   after 100,000 repetitions over every point.
/// - MinEndIndex / MaxEndIndex keep the furthest reach of all lateral passes of one CalJoint in their
///   direction, so every point whose lateral deviation changed gets its measured centre recomputed, also
///   when the ends were blended repeatedly (keeping only the latest pass left those points' positions
///   stale).
/// - Measured centre where the design direction has |dX| < 1e-7 (a line along Y): the lateral deviation
///   is applied across the line, X = Xd + h for dY > 0 and X = Xd − h for dY < 0 (the limit of the
///   general formula); only coincident design centres keep X = Xd, Y = Yd − h.
class TrackLinearJointAlgorithm {
public:
    /// Upper bound on the repeated blending of both ends within one CalJoint.
    static constexpr int MaxJointRepetitions = 100000;

    /// Takes its own copy of the points (moved in when given a temporary) and copies both joint records;
    /// `method` is recorded (DEFAULT as BEFORE) and read by no step. Limits and rates start at their
    /// defaults.
    TrackLinearJointAlgorithm(std::vector<TrackLinearDataInfo> dataList,
                              const TrackLinearDataInfo& minJointData, const TrackLinearDataInfo& maxJointData,
                              JPMethod method);

    /// Largest allowed |difference| at a joint point, millimetres (a difference equal to the limit
    /// passes; +inf means no limit; NaN fails validation where a joint is present).
    void SetLateralOfsLimit(double value) { LateralOfsLimit = value; }
    void SetVerticalOfsLimit(double value) { VerticalOfsLimit = value; }
    void SetGaugeOfsLimit(double value) { GaugeOfsLimit = value; }
    void SetSuperElevationOfsLimit(double value) { SuperElevationOfsLimit = value; }
    /// Stored only; no step reads it.
    void SetIteratorLimit(double value) { IteratorLimit = value; }
    /// Taper rates, millimetres of correction per metre of chainage; must be finite and ≥ 0 where a joint
    /// is present (0 shifts the whole section by the end difference).
    void SetLateralP(double value) { LateralP = value; }
    void SetVerticalP(double value) { VerticalP = value; }
    void SetGaugeP(double value) { GaugeP = value; }
    void SetSuperElevationP(double value) { SuperElevationP = value; }

    /// The latest failure message (GBK), or none while nothing has failed.
    const std::optional<std::string>& GetErrorMsg() const { return ErrorMsg; }
    /// Which joint records are present (DesignGauge > 0); also stored in JointStatus.
    JPStatus GetJointStatus();
    /// Validates the points in their current order. Input checks first (messages in the class comment),
    /// then, unless no joint is present: every adjacent pair of measured centres at most IntervalLimit
    /// apart ("相邻两个点之间距离间隔大于50.000000;"), and at each present end a point within 0.1 m of the
    /// joint record's measured centre ("未查询到与小里程端搭接点信息！！" / "未查询到与大里程端搭接点信息！！")
    /// whose deviations agree with the joint record within the limits ("小里程端搭接点横向偏差超限;" …).
    /// False stores the message.
    bool IsValidData();
    /// The whole joint (see the class comment). False stores the message; the points are then sorted (or,
    /// after a failed input check, in their given order) but otherwise unchanged. Calling it again works
    /// on the already joined points.
    bool CalJoint();
    /// The number of repetitions after which blending both ends of the current points (sorted and
    /// trimmed, as CalJoint blends them) would settle, i.e. the first repetition in which no pass reaches
    /// the far end of the section; −1 when more than `limit` would be needed. 1 with fewer than 2 points.
    /// Costs O(repetitions), not O(repetitions × points): a pass reads only the value at its start point
    /// and, once it corrects that point, reaches the far end exactly when its correction there keeps its
    /// sign, so the two end values of each quantity carry the whole course, bit for bit. Uses the
    /// rates and joint records as they are set; changes nothing.
    int BlendRepetitions(int limit) const;
    /// A copy of the points (after CalJoint: sorted, trimmed and corrected).
    std::vector<TrackLinearDataInfo> GetJonitData() const { return DataList; }

    /// First index of the current tapering pass.
    int LoopStart = 0;
    /// Last index of the current tapering pass.
    int LoopEnd = 0;
    /// Furthest point corrected by the forward lateral passes of the latest CalJoint; −1 when none.
    int MinEndIndex = -1;
    /// Lowest point corrected by the backward lateral passes of the latest CalJoint; −1 when none.
    int MaxEndIndex = -1;
    /// +1 or −1, direction of the current pass.
    int LoopStep = 1;
    /// Taper rate of the vertical centre deviation, mm per m (1/600).
    double VerticalP = 0.0016666666666666668;
    /// Taper rate of the lateral centre deviation, mm per m (1/600).
    double LateralP = 0.0016666666666666668;
    /// Taper rate of the measured superelevation, mm per m.
    double SuperElevationP = 0.001;
    /// Taper rate of the measured gauge, mm per m.
    double GaugeP = 0.001;
    /// Set when a pass corrected the point at the far end of the section.
    bool NeedIteration = false;
    /// Which ends have joint data (see GetJointStatus).
    JPStatus JointStatus = JPStatus::NONE;
    /// The method given to the constructor (DEFAULT recorded as BEFORE).
    JPMethod Method = JPMethod::BEFORE;
    /// The neighbour's record at the MIN end and at the MAX end.
    TrackLinearDataInfo MinJointData;
    TrackLinearDataInfo MaxJointData;
    /// The section's points.
    std::vector<TrackLinearDataInfo> DataList;
    /// Largest allowed distance between adjacent measured centres, metres.
    double IntervalLimit = 50.0;
    /// Largest allowed differences at a joint point, millimetres.
    double LateralOfsLimit = 50.0;
    double VerticalOfsLimit = 70.0;
    double GaugeOfsLimit = 5.0;
    double SuperElevationOfsLimit = 7.0;
    /// Stored setting, read by no step.
    double IteratorLimit = 1e-05;
    /// The latest failure message (GBK), none while nothing has failed.
    std::optional<std::string> ErrorMsg;

private:
    /// One changed member of a point, for undoing the first repetition of the two-end blending.
    struct Undo {
        std::size_t index;
        int slot;  // into BlendedMembers
        double old;
    };

    bool ValidInputData();
    bool ValidIntervalLimit();
    bool ValidJonintPointLimit();
    int GetCurrentDataIndex(const TrackLinearDataInfo& joint) const;
    bool ComparePointsLimit(const TrackLinearDataInfo& first, const TrackLinearDataInfo& second,
                            const char* prefix);
    void SortByChainage();
    int CountRemainingData() const;
    void EliminateRedundantData(std::vector<TrackLinearDataInfo>* head, std::vector<TrackLinearDataInfo>* tail);
    void GetLoopDirection(const TrackLinearDataInfo& joint);
    bool BlendBothEnds();
    void CalOffsetJoint(const TrackLinearDataInfo& joint, std::vector<Undo>* log);
    void CalHoriCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log);
    void CalVerticalCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log);
    void CalGaugeCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log);
    void CalSuperElevationCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log);
    int TaperPass(const TrackLinearDataInfo& joint, int quantity, int derived, double TrackLinearDataInfo::*design,
                  double rate, std::vector<Undo>* log);
    void CorrectOtherValue();
};

}  // namespace Quenor_Engine
