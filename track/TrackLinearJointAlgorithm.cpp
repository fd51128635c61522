#include "track/TrackLinearJointAlgorithm.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <initializer_list>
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

/// Total order of points: chainage first, then every other member, so that sorting gives one sequence
/// whatever the input order.
std::strong_ordering Order(const TrackLinearDataInfo& a, const TrackLinearDataInfo& b) {
    if (auto c = std::strong_order(a.Chainage, b.Chainage); c != 0) return c;
    if (auto c = a.SleeperName <=> b.SleeperName; c != 0) return c;
    if (auto c = a.SlabName <=> b.SlabName; c != 0) return c;
    const double TrackLinearDataInfo::*members[] = {
        &TrackLinearDataInfo::DesignCenterX,        &TrackLinearDataInfo::DesignCenterY,
        &TrackLinearDataInfo::DesignCenterH,        &TrackLinearDataInfo::MeasCenterX,
        &TrackLinearDataInfo::MeasCenterY,          &TrackLinearDataInfo::MeasCenterH,
        &TrackLinearDataInfo::CenterHorzOfs,        &TrackLinearDataInfo::CenterVertOfs,
        &TrackLinearDataInfo::LeftHoriOfs,          &TrackLinearDataInfo::RightHoriOfs,
        &TrackLinearDataInfo::LeftVertOfs,          &TrackLinearDataInfo::RightVertOfs,
        &TrackLinearDataInfo::DesignSuperElevation, &TrackLinearDataInfo::MeasSuperElevation,
        &TrackLinearDataInfo::SuperElevationOfs,    &TrackLinearDataInfo::DesignGauge,
        &TrackLinearDataInfo::MeasGauge,            &TrackLinearDataInfo::GaugeOFs,
    };
    for (auto m : members)
        if (auto c = std::strong_order(a.*m, b.*m); c != 0) return c;
    return std::strong_ordering::equal;
}

void DeriveGauge(TrackLinearDataInfo& p) { p.GaugeOFs = p.MeasGauge - p.DesignGauge; }
void DeriveSuperElevation(TrackLinearDataInfo& p) {
    p.SuperElevationOfs = p.MeasSuperElevation - p.DesignSuperElevation;
}

}  // namespace

TrackLinearJointAlgorithm::TrackLinearJointAlgorithm(const std::vector<TrackLinearDataInfo>& dataList,
                                                     const TrackLinearDataInfo& minJointData,
                                                     const TrackLinearDataInfo& maxJointData, JPMethod method)
    : Method(method == JPMethod::DEFAULT ? JPMethod::BEFORE : method),
      MinJointData(minJointData),
      MaxJointData(maxJointData),
      DataList(dataList) {}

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
    if (DataList.empty()) {
        ErrorMsg = Gbk("线路数据为空，无法搭接;");
        return false;
    }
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
    if (status == JPStatus::NONE) return true;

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
    // Heap sort under the total order of points.
    const auto less = [](const TrackLinearDataInfo& a, const TrackLinearDataInfo& b) { return Order(a, b) < 0; };
    std::make_heap(DataList.begin(), DataList.end(), less);
    std::sort_heap(DataList.begin(), DataList.end(), less);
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

void TrackLinearJointAlgorithm::EliminateRedundantData() {
    const bool hasMin = IsPresent(MinJointData);
    const bool hasMax = IsPresent(MaxJointData);
    std::erase_if(DataList, [&](const TrackLinearDataInfo& p) {
        return (hasMin && p.Chainage < MinJointData.Chainage - ChainageTolerance) ||
               (hasMax && p.Chainage > MaxJointData.Chainage + ChainageTolerance);
    });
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

int TrackLinearJointAlgorithm::TaperPass(const TrackLinearDataInfo& joint, double TrackLinearDataInfo::*quantity,
                                         double rate, void (*derive)(TrackLinearDataInfo&)) {
    GetLoopDirection(joint);
    const double d0 = joint.*quantity - DataList[static_cast<std::size_t>(LoopStart)].*quantity;
    int last = -1;
    for (int i = LoopStart; LoopStep > 0 ? i <= LoopEnd : i >= LoopEnd; i += LoopStep) {
        auto& point = DataList[static_cast<std::size_t>(i)];
        const double s = std::fabs(point.Chainage - joint.Chainage);
        const double r = rate * s;
        const double c = d0 > 0 ? d0 - r : d0 + r;
        if (c * d0 <= 0) break;  // the taper has run out (d0 = 0 changes nothing)
        point.*quantity += c;
        if (derive) derive(point);
        last = i;
        if (i == LoopEnd) NeedIteration = true;
    }
    return last;
}

void TrackLinearJointAlgorithm::CalHoriCenterOffset(const TrackLinearDataInfo& joint) {
    const int reach = TaperPass(joint, &TrackLinearDataInfo::CenterHorzOfs, LateralP, nullptr);
    if (reach < 0) return;
    if (LoopStep > 0)
        MinEndIndex = std::max(MinEndIndex, reach);
    else if (MaxEndIndex < 0 || reach < MaxEndIndex)
        MaxEndIndex = reach;
}

void TrackLinearJointAlgorithm::CalVerticalCenterOffset(const TrackLinearDataInfo& joint) {
    TaperPass(joint, &TrackLinearDataInfo::CenterVertOfs, VerticalP, nullptr);
}

void TrackLinearJointAlgorithm::CalGaugeCenterOffset(const TrackLinearDataInfo& joint) {
    TaperPass(joint, &TrackLinearDataInfo::MeasGauge, GaugeP, DeriveGauge);
}

void TrackLinearJointAlgorithm::CalSuperElevationCenterOffset(const TrackLinearDataInfo& joint) {
    TaperPass(joint, &TrackLinearDataInfo::MeasSuperElevation, SuperElevationP, DeriveSuperElevation);
}

void TrackLinearJointAlgorithm::CalOffsetJoint(const TrackLinearDataInfo& joint) {
    if (DataList.size() < 2) return;
    CalHoriCenterOffset(joint);
    CalVerticalCenterOffset(joint);
    CalGaugeCenterOffset(joint);
    CalSuperElevationCenterOffset(joint);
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
    if (status != JPStatus::NONE && CountRemainingData() < 2) {
        ErrorMsg = Gbk("截除搭接点以外的数据后剩余点数少于2个，无法搭接;");
        return false;
    }

    if (status == JPStatus::MIN_AND_MAX) {
        // Kept to restore the sorted section if the repetitions do not settle.
        const std::vector<TrackLinearDataInfo> sorted = DataList;
        const int minEnd = MinEndIndex;
        const int maxEnd = MaxEndIndex;
        EliminateRedundantData();
        MinEndIndex = -1;
        MaxEndIndex = -1;
        bool settled = false;
        for (int repetition = 1; repetition <= MaxJointRepetitions; ++repetition) {
            NeedIteration = false;
            CalOffsetJoint(MinJointData);
            CalOffsetJoint(MaxJointData);
            if (!NeedIteration) {
                settled = true;
                break;
            }
        }
        if (!settled) {
            DataList = sorted;
            MinEndIndex = minEnd;
            MaxEndIndex = maxEnd;
            ErrorMsg = Gbk("两端搭接顺坡改正重复") + std::to_string(MaxJointRepetitions) + Gbk("次仍未收敛;");
            return false;
        }
    } else if (status != JPStatus::NONE) {
        EliminateRedundantData();
        MinEndIndex = -1;
        MaxEndIndex = -1;
        CalOffsetJoint(status == JPStatus::MIN ? MinJointData : MaxJointData);
    }

    CorrectOtherValue();
    return true;
}

}  // namespace Quenor_Engine
