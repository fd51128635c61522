#include "plane/ApproxCoordinateCal.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/Angle.h"
#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "plane/CommonCoord.h"
#include "plane/FreeStation.h"
#include "transform/CoordFourParamTransfer.h"
#include "transform/PlaneTransferCommon.h"

namespace Quenor_Engine {

namespace {

/// A distance below this value (metres) marks "not measured" in the free-station solution.
constexpr double kNoDistance = -100.0;
/// Scale of the transformation into the known frame accepted as consistent with the observations.
constexpr double kMinKnownScale = ApproxCoordinateCal::MinKnownScale;
constexpr double kMaxKnownScale = ApproxCoordinateCal::MaxKnownScale;

/// Every name an observation mentions (station names, direction and distance targets).
std::unordered_set<std::string_view> ObservedNames(const AdjustInitDataInfo& data) {
    std::unordered_set<std::string_view> names;
    for (const auto& st : data.ObserverValues) {
        if (!st) continue;
        names.insert(st->StationName);
        for (const auto& d : st->DirValues)
            if (d) names.insert(d->TargetName);
        for (const auto& s : st->SideValus)
            if (s) names.insert(s->TargetName);
    }
    return names;
}

/// The chaining state: the result list, an index of its names and, per solution, how many distinct names
/// of the solution the result list already holds.
class Chain {
public:
    Chain(std::vector<std::unique_ptr<Point2D>>& result, const std::vector<FreeStation>& solutions)
        : m_result(result), m_distinct(solutions.size(), 0) {
        for (std::size_t s = 0; s < solutions.size(); ++s)
            for (const auto& p : solutions[s].Points) {
                auto& list = m_solutionsOf[p->PointName];
                if (list.empty() || list.back() != s) list.push_back(s);
            }
        m_byName.reserve(m_solutionsOf.size());
    }

    Point2D* Find(const std::string& name) const {
        const auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : it->second;
    }
    void Add(std::unique_ptr<Point2D> point) {
        Point2D* p = point.get();
        m_result.push_back(std::move(point));
        m_byName.try_emplace(p->PointName, p);
        const auto it = m_solutionsOf.find(p->PointName);
        if (it != m_solutionsOf.end())
            for (std::size_t s : it->second) ++m_distinct[s];
    }
    std::size_t Size() const { return m_result.size(); }
    int DistinctShared(std::size_t s) const { return m_distinct[s]; }

private:
    std::vector<std::unique_ptr<Point2D>>& m_result;
    std::unordered_map<std::string_view, Point2D*> m_byName;
    std::unordered_map<std::string, std::vector<std::size_t>> m_solutionsOf;
    std::vector<int> m_distinct;
};

/// Byte order of names as unsigned values, a prefix first (std::string's own order).
bool NameBefore(const Point2D* a, const Point2D* b) { return a->PointName < b->PointName; }

}  // namespace

ApproxCoordinateCal::ApproxCoordinateCal() : InitAdjData(std::make_unique<AdjustInitDataInfo>()) {}

ApproxCoordinateCal::ApproxCoordinateCal(std::unique_ptr<AdjustInitDataInfo> initAdjData)
    : InitAdjData(std::move(initAdjData)) {
    TotalPointNum = static_cast<std::int32_t>(GetAllPointName().size());
}

std::vector<Point2D*> ApproxCoordinateCal::GetApproxCoords() {
    std::vector<Point2D*> out;
    out.reserve(ApproxCoords.size());
    for (const auto& p : ApproxCoords) out.push_back(p.get());
    return out;
}

void ApproxCoordinateCal::SetErrorMsg(const std::string& text) { ErrorMsg = text; }

std::vector<std::string> ApproxCoordinateCal::GetAllPointName() {
    std::vector<std::string> names;
    if (!InitAdjData) return names;
    std::unordered_set<std::string_view> seen;
    auto add = [&](const std::string& name) {
        if (seen.insert(name).second) names.push_back(name);
    };
    for (const auto& st : InitAdjData->ObserverValues) {
        if (!st) continue;
        add(st->StationName);
        for (const auto& d : st->DirValues)
            if (d) add(d->TargetName);
        for (const auto& s : st->SideValus)
            if (s) add(s->TargetName);
    }
    return names;
}

bool ApproxCoordinateCal::ValidationData() {
    UnobservedKnownPoints.clear();
    if (!InitAdjData) {
        SetErrorMsg(Gbk("没有基础观测数据"));
        return false;
    }
    const auto observed = ObservedNames(*InitAdjData);
    const auto& known = InitAdjData->KnownPoints;
    for (std::size_t i = 0; i < known.size(); ++i)
        if (!known[i] || !observed.contains(known[i]->PointName))
            UnobservedKnownPoints.push_back(static_cast<std::int32_t>(i));
    if (!UnobservedKnownPoints.empty()) {
        std::string msg = Gbk("点");
        for (std::int32_t i : UnobservedKnownPoints) {
            if (known[i]) msg += known[i]->PointName;
            msg += ", ";
        }
        msg += Gbk("未参平差计算，未找到该点的测量数据");
        SetErrorMsg(msg);
        return false;
    }
    return true;
}

bool ApproxCoordinateCal::ValidationObservations() {
    if (!InitAdjData) {
        SetErrorMsg(Gbk("没有基础观测数据"));
        return false;
    }
    auto fail = [this](std::string msg) {
        SetErrorMsg(msg);
        return false;
    };
    std::unordered_set<std::string_view> knownNames;
    for (const auto& k : InitAdjData->KnownPoints) {
        if (!k) return fail(Gbk("已知点列表中有空记录"));
        if (!knownNames.insert(k->PointName).second)
            return fail(Gbk("已知点") + k->PointName + Gbk("重名，已知点名不能重复"));
        if (!std::isfinite(k->X) || !std::isfinite(k->Y))
            return fail(Gbk("已知点") + k->PointName + Gbk("的坐标不是有效数值"));
        // The transfer into the known frame takes no coordinates beyond the plane files' bound.
        if (std::fabs(k->X) > TransferDetail::MAX_COORDINATE || std::fabs(k->Y) > TransferDetail::MAX_COORDINATE)
            return fail(Gbk("已知点") + k->PointName + Gbk("的坐标绝对值大于100000000m"));
    }
    for (const auto& st : InitAdjData->ObserverValues) {
        if (!st) return fail(Gbk("测站列表中有空记录"));
        const std::string& sn = st->StationName;
        for (const auto& d : st->DirValues) {
            if (!d) return fail(Gbk("测站") + sn + Gbk("的方向观测中有空记录"));
            if (d->TargetName == sn) return fail(Gbk("测站") + sn + Gbk("的方向观测目标与测站同名"));
            if (!std::isfinite(d->DirValue))
                return fail(Gbk("测站") + sn + Gbk("至") + d->TargetName + Gbk("的方向观测值不是有效数值"));
            if (!Angle::IsValidDMS(d->DirValue))
                return fail(Gbk("测站") + sn + Gbk("至") + d->TargetName +
                            Gbk("的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）"));
        }
        for (const auto& s : st->SideValus) {
            if (!s) return fail(Gbk("测站") + sn + Gbk("的距离观测中有空记录"));
            if (s->TargetName == sn) return fail(Gbk("测站") + sn + Gbk("的距离观测目标与测站同名"));
            if (!std::isfinite(s->SideValue))
                return fail(Gbk("测站") + sn + Gbk("至") + s->TargetName + Gbk("的距离观测值不是有效数值"));
            if (!(s->SideValue < kNoDistance) && s->SideValue <= 0.0)
                return fail(Gbk("测站") + sn + Gbk("至") + s->TargetName + Gbk("的距离观测值必须大于零"));
        }
    }
    return true;
}

bool ApproxCoordinateCal::CalFreeStationMethod() {
    if (!InitAdjData) return false;
    std::vector<FreeStation> solutions;
    solutions.reserve(InitAdjData->ObserverValues.size());
    for (const auto& st : InitAdjData->ObserverValues) {
        if (!st) {
            SetErrorMsg(Gbk("测站列表中有空记录"));
            return false;
        }
        if (st->DirValues.size() != st->SideValus.size()) {
            SetErrorMsg(Gbk("测站") + st->StationName + Gbk("的方向观测数(") + std::to_string(st->DirValues.size()) +
                        Gbk(")与距离观测数(") + std::to_string(st->SideValus.size()) +
                        Gbk(")不相等，无法计算近似坐标"));
            return false;
        }
        solutions.emplace_back(st.get());
    }
    if (solutions.empty()) {
        SetErrorMsg(Gbk("没有测站观测数据，无法计算近似坐标"));
        return false;
    }

    const std::size_t total = TotalPointNum > 0 ? static_cast<std::size_t>(TotalPointNum) : 0;
    Chain chain(ApproxCoords, solutions);
    // The first station's frame is the result frame. A target it sights twice is taken once, at its
    // first sighting, as in the sweeps: the list must never reach the point count with a point missing.
    for (const auto& p : solutions[0].Points)
        if (!chain.Find(p->PointName)) chain.Add(std::make_unique<Point2D>(*p));
    if (chain.Size() == total) return true;

    std::vector<bool> waiting(solutions.size(), true);
    for (std::size_t sweeps = 1;; ++sweeps) {
        bool placed = false;
        // Downwards, so that removing solution k never skips one not yet visited; solution 0 stays.
        for (std::size_t k = solutions.size() - 1; k >= 1; --k) {
            if (!waiting[k]) continue;
            // Two pairs of one name (a target sighted twice) fix no similarity: at least two distinct
            // shared names are needed to join.
            if (chain.DistinctShared(k) < 2) continue;
            std::vector<Point2D*> oldLS;
            std::vector<Point2D*> newLS;
            for (const auto& p : solutions[k].Points) {
                oldLS.push_back(p.get());
                if (Point2D* q = chain.Find(p->PointName)) newLS.push_back(q);
            }
            // The result list holds each name once, so its shared points alone give the same pairs.
            CommonCoord pairs(oldLS, newLS);
            CoordFourParamTransfer transfer(pairs.OldPoints, pairs.NewPoints);
            if (transfer.VX.empty()) continue;  // not estimable (shared points coincide): wait
            for (Point2D* p : oldLS) {
                if (chain.Find(p->PointName)) continue;
                chain.Add(transfer.TransferCoord(*p));
                placed = true;
                if (chain.Size() == total) return true;
            }
            waiting[k] = false;
        }
        // A sweep that places nothing leaves the state as it was: every later sweep would repeat it.
        if (sweeps > total || !placed) {
            SetErrorMsg(Gbk("计算近似坐标失败！！！"));
            return false;
        }
    }
}

bool ApproxCoordinateCal::CoordinateFourParamTransfer() {
    if (!InitAdjData) return true;
    const auto& known = InitAdjData->KnownPoints;
    if (known.size() < 2) return true;

    std::vector<Point2D*> local = GetApproxCoords();
    std::unordered_map<std::string_view, std::vector<std::size_t>> where;
    for (std::size_t i = 0; i < local.size(); ++i) where[local[i]->PointName].push_back(i);
    std::vector<bool> removed(local.size(), false);
    std::vector<Point2D*> source;
    std::vector<std::unique_ptr<Point2D>> target;
    for (const auto& k : known) {
        if (!k) continue;
        const auto it = where.find(k->PointName);
        if (it == where.end() || it->second.empty()) continue;
        // The last remaining point of that name in the local list.
        const std::size_t i = it->second.back();
        it->second.pop_back();
        source.push_back(local[i]);
        target.push_back(std::make_unique<Point2D>(*k));
        removed[i] = true;
    }
    if (source.size() < 2) return true;

    std::vector<Point2D*> targetPtrs;
    for (const auto& t : target) targetPtrs.push_back(t.get());
    CoordFourParamTransfer transfer(source, targetPtrs);
    if (transfer.VX.empty()) {
        SetErrorMsg(Gbk("已知点在网中的位置重合，无法转换到已知点坐标系"));
        return false;
    }
    // The local frame is built from measured distances, so its scale is that of the known frame up to
    // the projection and height reductions (parts per thousand). A scale far from 1 means the known
    // coordinates contradict the observations (two known points given at one place while the network
    // puts them 100 m apart gave scale 0 and every point at one place).
    const double scale = 1.0 + transfer.Scale;
    if (!(scale >= kMinKnownScale && scale <= kMaxKnownScale)) {
        SetErrorMsg(Gbk("已知点坐标与观测值不符：已知点间距离与观测推算距离之比为") +
                    ReportWriter::FormatFixed(scale, 6) + Gbk("，无法转换到已知点坐标系"));
        return false;
    }
    std::vector<std::unique_ptr<Point2D>> rebuilt = std::move(target);
    rebuilt.reserve(local.size());
    for (std::size_t i = 0; i < local.size(); ++i)
        if (!removed[i]) rebuilt.push_back(transfer.TransferCoord(*local[i]));
    ApproxCoords = std::move(rebuilt);
    return true;
}

void ApproxCoordinateCal::PointSort() {
    const std::size_t n = InitAdjData ? InitAdjData->KnownPoints.size() : 0;
    const std::size_t size = ApproxCoords.size();
    std::unordered_set<std::string_view> knownNames;
    if (InitAdjData)
        for (const auto& k : InitAdjData->KnownPoints)
            if (k) knownNames.insert(k->PointName);
    auto isKnown = [&](std::size_t i) { return knownNames.contains(ApproxCoords[i]->PointName); };

    for (std::size_t i = 0; i < n && i < size; ++i) {
        if (isKnown(i)) continue;
        for (std::size_t j = n; j < size; ++j)
            if (isKnown(j)) {
                std::swap(ApproxCoords[i], ApproxCoords[j]);
                break;
            }
    }
    if (n + 1 >= size) return;

    // Ascending names after the known points. With distinct names every exchange sort ends in the same
    // order, so a fast sort is used; with a repeated name the exchange sort is kept for its exact order.
    std::unordered_set<std::string_view> names;
    bool distinct = true;
    for (std::size_t i = n; i < size && distinct; ++i) distinct = names.insert(ApproxCoords[i]->PointName).second;
    if (distinct) {
        std::sort(ApproxCoords.begin() + static_cast<std::ptrdiff_t>(n), ApproxCoords.end(),
                  [](const auto& a, const auto& b) { return NameBefore(a.get(), b.get()); });
        return;
    }
    for (std::size_t i = n; i + 1 < size; ++i)
        for (std::size_t j = i + 1; j < size; ++j)
            if (NameBefore(ApproxCoords[j].get(), ApproxCoords[i].get())) std::swap(ApproxCoords[i], ApproxCoords[j]);
}

bool ApproxCoordinateCal::CoordinateTransfer() {
    const bool ok = CoordinateFourParamTransfer();
    PointSort();
    return ok;
}

std::vector<std::unique_ptr<Point2D>> ApproxCoordinateCal::GetInitialPoints() {
    std::vector<std::unique_ptr<Point2D>> out;
    if (!InitAdjData) return out;
    for (const auto& st : InitAdjData->ObserverValues) {
        if (!st) continue;
        for (const auto& d : st->DirValues) {
            if (!d) continue;
            for (const auto& s : st->SideValus) {
                if (!s || s->TargetName != d->TargetName) continue;
                auto station = std::make_unique<Point2D>();
                station->PointName = st->StationName;
                auto target = std::make_unique<Point2D>();
                target->PointName = d->TargetName;
                target->X = s->SideValue;
                out.push_back(std::move(station));
                out.push_back(std::move(target));
                return out;
            }
        }
    }
    return out;
}

bool ApproxCoordinateCal::AllCoordsFinite() const {
    return std::all_of(ApproxCoords.begin(), ApproxCoords.end(),
                       [](const auto& p) { return std::isfinite(p->X) && std::isfinite(p->Y); });
}

bool ApproxCoordinateCal::CalApproxCoords() {
    try {
        if (!ValidationData()) return false;
        if (!ValidationObservations()) return false;
        ApproxCoords.clear();
        if (!CalFreeStationMethod()) return false;
        if (!InitAdjData->KnownPoints.empty()) {
            const bool ok = CoordinateFourParamTransfer();
            PointSort();
            if (!ok) return false;
        }
        if (!AllCoordsFinite()) {
            SetErrorMsg(Gbk("近似坐标计算结果不是有效数值"));
            return false;
        }
        return true;
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        const std::string what = e.what() ? e.what() : "";
        SetErrorMsg(Gbk("异常错误") + (what.empty() ? std::string("Unknown exception") : what));
        return false;
    }
}

}  // namespace Quenor_Engine
