#include "track/TrackLinearJointAlgorithm.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "foundation/SurveyBaseAlogorithm.h"

namespace Quenor_Engine {

namespace {

/// Chainage tolerance of the trimming and of the pass direction, metres.
constexpr double ChainageTolerance = 0.01;
/// Largest distance between a joint record's measured centre and its point in the section, metres.
constexpr double JointPointTolerance = 0.1;
/// Below this |dX| (metres) the design direction counts as running along Y.
constexpr double DirectionTolerance = 1e-7;

bool IsPresent(const TrackLinearDataInfo& joint) { return joint.DesignGauge > 0; }

bool AllFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

/// The numbers the joint reads from a point of the section.
bool SectionPointFinite(const TrackLinearDataInfo& p) {
    return AllFinite({p.Chainage, p.DesignCenterX, p.DesignCenterY, p.DesignCenterH, p.MeasCenterX, p.MeasCenterY,
                      p.CenterHorzOfs, p.CenterVertOfs, p.DesignSuperElevation, p.MeasSuperElevation,
                      p.SuperElevationOfs, p.DesignGauge, p.MeasGauge, p.GaugeOFs});
}

/// The numbers the joint reads from a present joint record.
bool JointRecordFinite(const TrackLinearDataInfo& j) {
    return AllFinite({j.Chainage, j.MeasCenterX, j.MeasCenterY, j.CenterHorzOfs, j.CenterVertOfs,
                      j.MeasSuperElevation, j.SuperElevationOfs, j.MeasGauge, j.GaugeOFs});
}

/// Total order of points: chainage first, then every other member (names in byte order, numbers in IEEE
/// total order), so that sorting gives one sequence whatever the input order. Chainages are finite here.
std::strong_ordering Order(const TrackLinearDataInfo& a, const TrackLinearDataInfo& b) {
    if (a.Chainage < b.Chainage) return std::strong_ordering::less;
    if (b.Chainage < a.Chainage) return std::strong_ordering::greater;
    if (auto c = a.SleeperName <=> b.SleeperName; c != 0) return c;
    if (auto c = a.SlabName <=> b.SlabName; c != 0) return c;
    static constexpr double TrackLinearDataInfo::*members[] = {
        &TrackLinearDataInfo::Chainage,             &TrackLinearDataInfo::DesignCenterX,
        &TrackLinearDataInfo::DesignCenterY,        &TrackLinearDataInfo::DesignCenterH,
        &TrackLinearDataInfo::MeasCenterX,          &TrackLinearDataInfo::MeasCenterY,
        &TrackLinearDataInfo::MeasCenterH,          &TrackLinearDataInfo::CenterHorzOfs,
        &TrackLinearDataInfo::CenterVertOfs,        &TrackLinearDataInfo::LeftHoriOfs,
        &TrackLinearDataInfo::RightHoriOfs,         &TrackLinearDataInfo::LeftVertOfs,
        &TrackLinearDataInfo::RightVertOfs,         &TrackLinearDataInfo::DesignSuperElevation,
        &TrackLinearDataInfo::MeasSuperElevation,   &TrackLinearDataInfo::SuperElevationOfs,
        &TrackLinearDataInfo::DesignGauge,          &TrackLinearDataInfo::MeasGauge,
        &TrackLinearDataInfo::GaugeOFs,
    };
    for (auto m : members)
        if (auto c = std::strong_order(a.*m, b.*m); c != 0) return c;
    return std::strong_ordering::equal;
}

bool Precedes(const TrackLinearDataInfo& a, const TrackLinearDataInfo& b) { return Order(a, b) < 0; }

/// The members the tapering passes change, by slot.
constexpr double TrackLinearDataInfo::*BlendedMembers[] = {
    &TrackLinearDataInfo::CenterHorzOfs,      &TrackLinearDataInfo::CenterVertOfs,
    &TrackLinearDataInfo::MeasGauge,          &TrackLinearDataInfo::GaugeOFs,
    &TrackLinearDataInfo::MeasSuperElevation, &TrackLinearDataInfo::SuperElevationOfs,
};
constexpr int SlotCount = 6;
constexpr int HorzSlot = 0, VertSlot = 1, GaugeSlot = 2, GaugeOfsSlot = 3, SuperSlot = 4, SuperOfsSlot = 5;
constexpr int NoSlot = -1;

}  // namespace

TrackLinearJointAlgorithm::TrackLinearJointAlgorithm(std::vector<TrackLinearDataInfo> dataList,
                                                     const TrackLinearDataInfo& minJointData,
                                                     const TrackLinearDataInfo& maxJointData, JPMethod method)
    : Method(method == JPMethod::DEFAULT ? JPMethod::BEFORE : method),
      MinJointData(minJointData),
      MaxJointData(maxJointData),
      DataList(std::move(dataList)) {}

JPStatus TrackLinearJointAlgorithm::GetJointStatus() {
    const bool hasMin = IsPresent(MinJointData);
    const bool hasMax = IsPresent(MaxJointData);
    if (hasMin && hasMax)
        JointStatus = JPStatus::MIN_AND_MAX;
    else if (hasMax)
        JointStatus = JPStatus::MAX;
    else if (hasMin)
        JointStatus = JPStatus::MIN;
    else
        JointStatus = JPStatus::NONE;
    return JointStatus;
}

bool TrackLinearJointAlgorithm::ValidInputData() {
    for (std::size_t i = 0; i < DataList.size(); ++i) {
        if (SectionPointFinite(DataList[i])) continue;
        ErrorMsg = Gbk("第") + std::to_string(i + 1) + Gbk("个点(") + DataList[i].SleeperName +
                   Gbk(")的数据中含有无效数值;");
        return false;
    }
    if (std::isnan(MinJointData.DesignGauge) || (IsPresent(MinJointData) && !JointRecordFinite(MinJointData))) {
        ErrorMsg = Gbk("小里程端搭接点数据中含有无效数值;");
        return false;
    }
    if (std::isnan(MaxJointData.DesignGauge) || (IsPresent(MaxJointData) && !JointRecordFinite(MaxJointData))) {
        ErrorMsg = Gbk("大里程端搭接点数据中含有无效数值;");
        return false;
    }
    const JPStatus status = GetJointStatus();
    if (status == JPStatus::NONE) return true;  // nothing to join: always valid, even when empty
    if (DataList.empty()) {
        ErrorMsg = Gbk("线路数据为空，无法搭接;");
        return false;
    }

    const std::pair<double, const char*> rates[] = {
        {LateralP, "横向"}, {VerticalP, "垂向"}, {GaugeP, "轨距"}, {SuperElevationP, "超高"}};
    for (const auto& [rate, name] : rates) {
        if (std::isfinite(rate) && rate >= 0) continue;
        ErrorMsg = Gbk(name) + Gbk("顺坡率无效，须为不小于0的有限数值;");
        return false;
    }
    const std::pair<double, const char*> limits[] = {{LateralOfsLimit, "横向"},
                                                     {VerticalOfsLimit, "垂向"},
                                                     {GaugeOfsLimit, "轨距"},
                                                     {SuperElevationOfsLimit, "超高"}};
    for (const auto& [limit, name] : limits) {
        if (!std::isnan(limit)) continue;
        ErrorMsg = Gbk(name) + Gbk("偏差限差无效;");
        return false;
    }
    if (status == JPStatus::MIN_AND_MAX && !(MinJointData.Chainage < MaxJointData.Chainage)) {
        ErrorMsg = Gbk("小里程端搭接点里程须小于大里程端搭接点里程;");
        return false;
    }
    return true;
}

bool TrackLinearJointAlgorithm::IsValidData() {
    if (!ValidInputData()) return false;
    if (JointStatus == JPStatus::NONE) return true;
    return ValidIntervalLimit() && ValidJonintPointLimit();
}

bool TrackLinearJointAlgorithm::ValidIntervalLimit() {
    for (std::size_t i = 1; i < DataList.size(); ++i) {
        const auto& a = DataList[i - 1];
        const auto& b = DataList[i];
        if (SurveyBaseAlogorithm::CalDistance(a.MeasCenterX, a.MeasCenterY, b.MeasCenterX, b.MeasCenterY) >
            IntervalLimit) {
            ErrorMsg = Gbk("相邻两个点之间距离间隔大于") + ReportWriter::FormatFixed(IntervalLimit, 6) + ";";
            return false;
        }
    }
    return true;
}

int TrackLinearJointAlgorithm::GetCurrentDataIndex(const TrackLinearDataInfo& joint) const {
    for (std::size_t i = 0; i < DataList.size(); ++i) {
        const auto& p = DataList[i];
        if (SurveyBaseAlogorithm::CalDistance(p.MeasCenterX, p.MeasCenterY, joint.MeasCenterX, joint.MeasCenterY) <
            JointPointTolerance)
            return static_cast<int>(i);
    }
    return -1;
}

bool TrackLinearJointAlgorithm::ComparePointsLimit(const TrackLinearDataInfo& first,
                                                   const TrackLinearDataInfo& second, const char* prefix) {
    std::string message;
    if (std::fabs(first.CenterHorzOfs - second.CenterHorzOfs) > LateralOfsLimit)
        message += Gbk(prefix) + Gbk("里程端搭接点横向偏差超限;");
    if (std::fabs(first.CenterVertOfs - second.CenterVertOfs) > VerticalOfsLimit)
        message += Gbk(prefix) + Gbk("里程端搭接点垂向偏差超限;");
    if (std::fabs(first.GaugeOFs - second.GaugeOFs) > GaugeOfsLimit)
        message += Gbk(prefix) + Gbk("里程端搭接点轨距偏差超限;");
    if (std::fabs(first.SuperElevationOfs - second.SuperElevationOfs) > SuperElevationOfsLimit)
        message += Gbk(prefix) + Gbk("里程端搭接点超高偏差超限;");
    if (message.empty()) return true;
    ErrorMsg = std::move(message);
    return false;
}

bool TrackLinearJointAlgorithm::ValidJonintPointLimit() {
    if (IsPresent(MinJointData)) {
        const int index = GetCurrentDataIndex(MinJointData);
        if (index < 0) {
            ErrorMsg = Gbk("未查询到与小里程端搭接点信息！！");
            return false;
        }
        if (!ComparePointsLimit(DataList[static_cast<std::size_t>(index)], MinJointData, "小")) return false;
    }
    if (IsPresent(MaxJointData)) {
        const int index = GetCurrentDataIndex(MaxJointData);
        if (index < 0) {
            ErrorMsg = Gbk("未查询到与大里程端搭接点信息！！");
            return false;
        }
        if (!ComparePointsLimit(DataList[static_cast<std::size_t>(index)], MaxJointData, "大")) return false;
    }
    return true;
}

void TrackLinearJointAlgorithm::SortByChainage() {
    // Sections usually arrive in order, one way or the other.
    if (std::is_sorted(DataList.begin(), DataList.end(), Precedes)) return;
    if (std::is_sorted(DataList.rbegin(), DataList.rend(), Precedes)) {
        std::reverse(DataList.begin(), DataList.end());
        return;
    }
    // Sort (chainage, index) keys under the total order of points, then permute. The order is
    // total, so any sorting method gives this same sequence.
    struct Key {
        double chainage;
        std::size_t index;
    };
    std::vector<Key> keys(DataList.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = {DataList[i].Chainage, i};
    const auto less = [this](const Key& a, const Key& b) {
        if (a.chainage != b.chainage) return a.chainage < b.chainage;
        return Precedes(DataList[a.index], DataList[b.index]);
    };
    std::sort(keys.begin(), keys.end(), less);
    // Permute in place, cycle by cycle: position k receives the point keys[k].index (then marked done).
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == start) continue;
        TrackLinearDataInfo carried = std::move(DataList[start]);
        std::size_t to = start;
        for (;;) {
            const std::size_t from = keys[to].index;
            keys[to].index = to;
            if (from == start) {
                DataList[to] = std::move(carried);
                break;
            }
            DataList[to] = std::move(DataList[from]);
            to = from;
        }
    }
}

int TrackLinearJointAlgorithm::CountRemainingData() const {
    const bool hasMin = IsPresent(MinJointData);
    const bool hasMax = IsPresent(MaxJointData);
    int count = 0;
    for (const auto& p : DataList) {
        if (hasMin && p.Chainage < MinJointData.Chainage - ChainageTolerance) continue;
        if (hasMax && p.Chainage > MaxJointData.Chainage + ChainageTolerance) continue;
        ++count;
    }
    return count;
}

void TrackLinearJointAlgorithm::EliminateRedundantData(std::vector<TrackLinearDataInfo>* head,
                                                       std::vector<TrackLinearDataInfo>* tail) {
    // The points are sorted by chainage: those below the MIN joint form a prefix, those above the MAX
    // joint a suffix. They are moved out into head and tail.
    const bool hasMin = IsPresent(MinJointData);
    const bool hasMax = IsPresent(MaxJointData);
    auto first = DataList.begin();
    if (hasMin)
        while (first != DataList.end() && first->Chainage < MinJointData.Chainage - ChainageTolerance) ++first;
    auto last = DataList.end();
    if (hasMax)
        while (last != first && std::prev(last)->Chainage > MaxJointData.Chainage + ChainageTolerance) --last;
    tail->assign(std::make_move_iterator(last), std::make_move_iterator(DataList.end()));
    DataList.erase(last, DataList.end());
    head->assign(std::make_move_iterator(DataList.begin()), std::make_move_iterator(first));
    DataList.erase(DataList.begin(), first);
}

void TrackLinearJointAlgorithm::GetLoopDirection(const TrackLinearDataInfo& joint) {
    const int n = static_cast<int>(DataList.size());
    if (std::fabs(DataList.front().Chainage - joint.Chainage) < ChainageTolerance) {
        LoopStart = 0;
        LoopEnd = n - 1;
        LoopStep = 1;
    } else {
        LoopStart = n - 1;
        LoopEnd = 0;
        LoopStep = -1;
    }
}

int TrackLinearJointAlgorithm::TaperPass(const TrackLinearDataInfo& joint, int quantity, int derived,
                                         double TrackLinearDataInfo::*design, double rate, std::vector<Undo>* log) {
    const auto q = BlendedMembers[quantity];
    GetLoopDirection(joint);
    const double d0 = joint.*q - DataList[static_cast<std::size_t>(LoopStart)].*q;
    int last = -1;
    for (int i = LoopStart; LoopStep > 0 ? i <= LoopEnd : i >= LoopEnd; i += LoopStep) {
        const auto index = static_cast<std::size_t>(i);
        auto& point = DataList[index];
        const double s = std::fabs(point.Chainage - joint.Chainage);
        const double r = rate * s;
        const double c = d0 > 0 ? d0 - r : d0 + r;
        if (c * d0 <= 0) break;  // the taper has run out (d0 = 0 changes nothing)
        if (log) log->push_back({index, quantity, point.*q});
        point.*q += c;
        if (derived != NoSlot) {
            const auto dm = BlendedMembers[derived];
            if (log) log->push_back({index, derived, point.*dm});
            point.*dm = point.*q - point.*design;
        }
        last = i;
        if (i == LoopEnd) NeedIteration = true;
    }
    return last;
}

void TrackLinearJointAlgorithm::CalHoriCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log) {
    const int reach = TaperPass(joint, HorzSlot, NoSlot, nullptr, LateralP, log);
    if (reach < 0) return;
    if (LoopStep > 0)
        MinEndIndex = std::max(MinEndIndex, reach);
    else if (MaxEndIndex < 0 || reach < MaxEndIndex)
        MaxEndIndex = reach;
}

void TrackLinearJointAlgorithm::CalVerticalCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log) {
    TaperPass(joint, VertSlot, NoSlot, nullptr, VerticalP, log);
}

void TrackLinearJointAlgorithm::CalGaugeCenterOffset(const TrackLinearDataInfo& joint, std::vector<Undo>* log) {
    TaperPass(joint, GaugeSlot, GaugeOfsSlot, &TrackLinearDataInfo::DesignGauge, GaugeP, log);
}

void TrackLinearJointAlgorithm::CalSuperElevationCenterOffset(const TrackLinearDataInfo& joint,
                                                              std::vector<Undo>* log) {
    TaperPass(joint, SuperSlot, SuperOfsSlot, &TrackLinearDataInfo::DesignSuperElevation, SuperElevationP, log);
}

int TrackLinearJointAlgorithm::BlendRepetitions(int limit) const {
    const std::size_t n = DataList.size();
    if (n < 2) return 1;
    // A pass reads only the value at its start point; what it adds to a point depends only on that
    // value, the rate and the point's chainage distance from the joint. Whether a correction keeps the
    // sign of d0 is monotone in that distance, and the largest distance lies at one of the two ends (the
    // points are sorted), so a pass that corrects its start point reaches the far end exactly when the
    // correction there keeps the sign. The passes of every repetition can therefore be followed on the
    // two end values of each quantity alone, with the operations of TaperPass in the same order.
    struct End {
        const TrackLinearDataInfo* joint;
        std::size_t start;
        std::size_t far;
        double sStart;
        double sFar;
    };
    auto end = [&](const TrackLinearDataInfo& j) {
        const bool forward = std::fabs(DataList.front().Chainage - j.Chainage) < ChainageTolerance;
        End e{&j, forward ? 0 : n - 1, forward ? n - 1 : 0, 0.0, 0.0};
        e.sStart = std::fabs(DataList[e.start].Chainage - j.Chainage);
        e.sFar = std::fabs(DataList[e.far].Chainage - j.Chainage);
        return e;
    };
    const End ends[2] = {end(MinJointData), end(MaxJointData)};
    struct Quantity {
        double TrackLinearDataInfo::*member;
        double rate;
        double first;  // value at index 0
        double last;   // value at index n − 1
    };
    Quantity quantities[] = {{&TrackLinearDataInfo::CenterHorzOfs, LateralP, 0, 0},
                             {&TrackLinearDataInfo::CenterVertOfs, VerticalP, 0, 0},
                             {&TrackLinearDataInfo::MeasGauge, GaugeP, 0, 0},
                             {&TrackLinearDataInfo::MeasSuperElevation, SuperElevationP, 0, 0}};
    for (auto& q : quantities) {
        q.first = DataList.front().*q.member;
        q.last = DataList.back().*q.member;
    }
    for (int repetition = 1; repetition <= limit; ++repetition) {
        bool reachedFar = false;
        for (const End& e : ends) {
            for (auto& q : quantities) {
                double& atStart = e.start == 0 ? q.first : q.last;
                double& atFar = e.far == 0 ? q.first : q.last;
                const double d0 = e.joint->*q.member - atStart;
                const auto correction = [&](double s) {
                    const double r = q.rate * s;
                    return d0 > 0 ? d0 - r : d0 + r;
                };
                const double cStart = correction(e.sStart);
                if (cStart * d0 <= 0) continue;  // the pass stops at its first point
                const double cFar = correction(e.sFar);
                if (cFar * d0 > 0) {
                    atFar += cFar;
                    reachedFar = true;
                }
                atStart += cStart;
            }
        }
        if (!reachedFar) return repetition;
    }
    return -1;
}

void TrackLinearJointAlgorithm::CalOffsetJoint(const TrackLinearDataInfo& joint, std::vector<Undo>* log) {
    if (DataList.size() < 2) return;
    CalHoriCenterOffset(joint, log);
    CalVerticalCenterOffset(joint, log);
    CalGaugeCenterOffset(joint, log);
    CalSuperElevationCenterOffset(joint, log);
}

bool TrackLinearJointAlgorithm::BlendBothEnds() {
    // The first repetition keeps an undo log (usually short: the tapers run out near the ends).
    std::vector<Undo> log;
    NeedIteration = false;
    CalOffsetJoint(MinJointData, &log);
    CalOffsetJoint(MaxJointData, &log);
    if (!NeedIteration) return true;

    // More repetitions are needed: keep the blended members as they were before the first one, so that
    // a section that does not settle can be given back unchanged.
    std::vector<std::array<double, SlotCount>> before(DataList.size());
    for (std::size_t i = 0; i < DataList.size(); ++i)
        for (int k = 0; k < SlotCount; ++k) before[i][static_cast<std::size_t>(k)] = DataList[i].*BlendedMembers[k];
    for (auto u = log.rbegin(); u != log.rend(); ++u) before[u->index][static_cast<std::size_t>(u->slot)] = u->old;
    log = {};

    for (int repetition = 2; repetition <= MaxJointRepetitions; ++repetition) {
        NeedIteration = false;
        CalOffsetJoint(MinJointData, nullptr);
        CalOffsetJoint(MaxJointData, nullptr);
        if (!NeedIteration) return true;
    }
    for (std::size_t i = 0; i < DataList.size(); ++i)
        for (int k = 0; k < SlotCount; ++k) DataList[i].*BlendedMembers[k] = before[i][static_cast<std::size_t>(k)];
    return false;
}

void TrackLinearJointAlgorithm::CorrectOtherValue() {
    const std::size_t n = DataList.size();
    if (n < 2) return;
    for (std::size_t i = 0; i < n; ++i) {
        auto& p = DataList[i];
        const int index = static_cast<int>(i);
        if (index <= MinEndIndex || (MaxEndIndex >= 0 && index >= MaxEndIndex)) {
            // Direction of the design line at the point: to the next point, at the last point from the one before.
            const auto& from = i + 1 < n ? DataList[i] : DataList[i - 1];
            const auto& to = i + 1 < n ? DataList[i + 1] : DataList[i];
            const double dX = to.DesignCenterX - from.DesignCenterX;
            const double dY = to.DesignCenterY - from.DesignCenterY;
            const double h = p.CenterHorzOfs / 1000;
            const double xd = p.DesignCenterX;
            const double yd = p.DesignCenterY;
            if (std::fabs(dX) < DirectionTolerance) {
                // Line along Y: the offset runs along X (the limit of the general formula, θ = ±π/2).
                if (dY > 0) {
                    p.MeasCenterX = xd + h;
                    p.MeasCenterY = yd;
                } else if (dY < 0) {
                    p.MeasCenterX = xd - h;
                    p.MeasCenterY = yd;
                } else {
                    p.MeasCenterX = xd;
                    p.MeasCenterY = yd - h;
                }
            } else if (dX > 0) {
                const double theta = std::atan(dY / dX);
                p.MeasCenterX = xd + std::sin(theta) * h;
                p.MeasCenterY = yd - std::cos(theta) * h;
            } else {
                const double theta = std::atan(dY / dX);
                p.MeasCenterX = xd - std::sin(theta) * h;
                p.MeasCenterY = yd + std::cos(theta) * h;
            }
        }
        p.MeasCenterH = p.DesignCenterH + p.CenterVertOfs / 1000;
        p.LeftHoriOfs = p.CenterHorzOfs + p.GaugeOFs * 0.5;
        p.RightHoriOfs = p.CenterHorzOfs - p.GaugeOFs * 0.5;
        if (p.MeasSuperElevation > 0) {
            p.LeftVertOfs = p.CenterVertOfs;
            p.RightVertOfs = p.CenterVertOfs + p.SuperElevationOfs;
        } else {
            p.LeftVertOfs = p.CenterVertOfs - p.SuperElevationOfs;
            p.RightVertOfs = p.CenterVertOfs;
        }
    }
}

bool TrackLinearJointAlgorithm::CalJoint() {
    // Chainages must be numbers before they can be sorted.
    if (!ValidInputData()) return false;
    SortByChainage();
    if (!IsValidData()) return false;

    const JPStatus status = JointStatus;
    if (status != JPStatus::NONE) {
        if (CountRemainingData() < 2) {
            ErrorMsg = Gbk("截除搭接点以外的数据后剩余点数少于2个，无法搭接;");
            return false;
        }
        std::vector<TrackLinearDataInfo> head, tail;
        EliminateRedundantData(&head, &tail);
        const int minEnd = MinEndIndex;
        const int maxEnd = MaxEndIndex;
        MinEndIndex = -1;
        MaxEndIndex = -1;
        if (status == JPStatus::MIN) {
            CalOffsetJoint(MinJointData, nullptr);
        } else if (status == JPStatus::MAX) {
            CalOffsetJoint(MaxJointData, nullptr);
        } else if (BlendRepetitions(MaxJointRepetitions) < 0 || !BlendBothEnds()) {
            // Found before any point is changed; BlendBothEnds keeps its own bound and undo as a guard.
            // Give the sorted section back as it was.
            DataList.insert(DataList.begin(), std::make_move_iterator(head.begin()),
                            std::make_move_iterator(head.end()));
            DataList.insert(DataList.end(), std::make_move_iterator(tail.begin()),
                            std::make_move_iterator(tail.end()));
            MinEndIndex = minEnd;
            MaxEndIndex = maxEnd;
            ErrorMsg = Gbk("两端搭接顺坡改正重复") + std::to_string(MaxJointRepetitions) + Gbk("次仍未收敛;");
            return false;
        }
    }

    CorrectOtherValue();
    return true;
}

}  // namespace Quenor_Engine
