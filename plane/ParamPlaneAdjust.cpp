#include "plane/ParamPlaneAdjust.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelRecords.h"
#include "foundation/Resources.h"
#include "foundation/SurveyBaseAlogorithm.h"
#include "plane/QusiStablePlaneBaseAdjust.h"

namespace Quenor_Engine {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// Stations with more new targets than this get no target pairs in the factor's pattern in advance.
constexpr std::size_t kMaxPairedTargets = 32;

std::string ExceptionText(const std::exception& e) {
    const char* what = e.what();
    return (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
}

std::uint64_t PairKey(int k1, int k2) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k1)) << 32) | static_cast<std::uint32_t>(k2);
}

/// "SP->EP," for the lists of offending observations in the messages.
std::string LineLabel(const std::string& sp, const std::string& ep) { return sp + "->" + ep + ","; }

/// "AT:FROM->TO," for an angle in the messages.
std::string AngleLabel(const SurveyAngleData& a) { return a.StationName + ":" + a.BackName + "->" + a.ForeName + ","; }

/// An angle difference (radians) reduced to (−π, π].
double Reduced(double x) {
    double r = std::remainder(x, TWO_PI);
    if (r <= -PI) r += TWO_PI;
    return r;
}

std::string NotFiniteMessage() { return Gbk("平差计算结果不是有限数，请检查观测值"); }

/// Unordered pair of names, for the observed-line set.
struct NamePairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const {
        const std::hash<std::string> h;
        return h(p.first) * 1000003u ^ h(p.second);
    }
};
std::pair<std::string, std::string> Unordered(const std::string& a, const std::string& b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

/// Forms `count` records each by itself (ForEachRecord) and appends them to `list` in their order; when
/// one fails the exception goes on to the caller and `list` is left as it was.
template <class Record, class Make>
void FormRecords(std::size_t count, std::vector<Record*>& list, const Make& make) {
    std::vector<std::unique_ptr<Record>> recs(count);
    ForEachRecord(count, [&](std::size_t i) { recs[i] = make(i); });
    list.reserve(list.size() + count);
    for (auto& r : recs)
        if (r) list.push_back(r.release());
}

}  // namespace

ParamPlaneAdjust::ParamPlaneAdjust(AdjustInitDataInfo* initAdjData_, const std::vector<Point2D*>& approxCoords,
                                   SideMSEType sideMSEType_, UnitWeightType unitWeightType_, int iterLimitTimes_)
    : sideMSEType(sideMSEType_),
      initAdjData(initAdjData_),
      iterLimitTimes(iterLimitTimes_),
      ApproxCoords(approxCoords),
      unitWeightType(unitWeightType_),
      m_solver(std::make_shared<PackedInverseSolver>(SMALL_TERM, NormalPivotLimit)) {
    if (initAdjData) {
        MSError = initAdjData->MSError;
        FixedError = initAdjData->FixedError;
        ScaledError = initAdjData->ScaledError;
    }
    Initialize();
}

ParamPlaneAdjust::~ParamPlaneAdjust() = default;

void ParamPlaneAdjust::SetSolver(std::unique_ptr<NormalSolver> solver) {
    if (solver) m_solver = std::move(solver);
}

// ---------------------------------------------------------------------------------------------------------
// Lists, counts and indexes

void ParamPlaneAdjust::Initialize() {
    DirStaList.clear();
    DirObsList.clear();
    SidObsList.clear();
    if (initAdjData) {
        for (const auto& st : initAdjData->ObserverValues) {
            if (!st) continue;
            if (!st->DirValues.empty()) {
                DirStaList.push_back(st.get());
                for (const auto& d : st->DirValues) DirObsList.push_back(d.get());
            }
            for (const auto& s : st->SideValus) SidObsList.push_back(s.get());
        }
    }
    AngObsList.clear();
    AziObsList.clear();
    if (initAdjData) {
        for (const auto& a : initAdjData->AngleValues)
            if (a) AngObsList.push_back(a.get());
        for (const auto& z : initAdjData->AzimuthValues)
            if (z) AziObsList.push_back(z.get());
    }
    AngNum = static_cast<int>(AngObsList.size());
    AziObsNum = static_cast<int>(AziObsList.size());
    KnPNum = initAdjData ? static_cast<int>(initAdjData->KnownPoints.size()) : 0;
    DirStaNum = static_cast<int>(DirStaList.size());
    UknPNum = static_cast<int>(ApproxCoords.size()) - KnPNum;
    DirNum = static_cast<int>(DirObsList.size());
    SidNum = static_cast<int>(SidObsList.size());
    BuildIndexes();
}

void ParamPlaneAdjust::BuildIndexes() {
    m_pointIndex.clear();
    m_pointIndex.reserve(ApproxCoords.size());
    for (std::size_t i = 0; i < ApproxCoords.size(); ++i)
        if (ApproxCoords[i]) m_pointIndex.emplace(ApproxCoords[i]->PointName, static_cast<int>(i));  // first match
    m_dirIndex.clear();
    m_sidIndex.clear();
    m_dirStaIndex.clear();
    for (std::size_t g = 0; g < DirObsList.size(); ++g) {
        const SurveyDirectData* d = DirObsList[g];
        if (!d) continue;
        m_dirIndex.emplace(PairKey(GetPointNumber(d->StationName), GetPointNumber(d->TargetName)), static_cast<int>(g));
    }
    for (std::size_t g = 0; g < SidObsList.size(); ++g) {
        const SurveySideData* s = SidObsList[g];
        if (!s) continue;
        m_sidIndex.emplace(PairKey(GetPointNumber(s->StationName), GetPointNumber(s->TargetName)), static_cast<int>(g));
    }
    for (std::size_t s = 0; s < DirStaList.size(); ++s)
        m_dirStaIndex.emplace(DirStaList[s]->StationName, static_cast<int>(s));
    // Each row's own record (set) and, within a record, the first row to each target.
    m_dirRowStation.clear();
    m_dirSetIndex.clear();
    for (std::size_t s = 0; s < DirStaList.size(); ++s)
        for (const auto& d : DirStaList[s]->DirValues) {
            const int row = static_cast<int>(m_dirRowStation.size());
            m_dirRowStation.push_back(static_cast<int>(s));
            m_dirSetIndex.emplace(PairKey(static_cast<int>(s), GetPointNumber(d->TargetName)), row);
        }
}

void ParamPlaneAdjust::IndexRows() {
    m_dirRowPoints.assign(DirObsList.size(), {-1, -1});
    m_sidRowPoints.assign(SidObsList.size(), {-1, -1});
    for (std::size_t g = 0; g < DirObsList.size(); ++g)
        if (const SurveyDirectData* d = DirObsList[g])
            m_dirRowPoints[g] = {GetPointNumber(d->StationName), GetPointNumber(d->TargetName)};
    for (std::size_t g = 0; g < SidObsList.size(); ++g)
        if (const SurveySideData* sd = SidObsList[g])
            m_sidRowPoints[g] = {GetPointNumber(sd->StationName), GetPointNumber(sd->TargetName)};
}

std::pair<int, int> ParamPlaneAdjust::DirRowPoints(std::size_t g) const {
    if (g >= DirObsList.size() || !DirObsList[g]) return {-1, -1};
    if (m_dirRowPoints.size() == DirObsList.size()) return m_dirRowPoints[g];
    const SurveyDirectData* d = DirObsList[g];
    return {GetPointNumber(d->StationName), GetPointNumber(d->TargetName)};
}

std::pair<int, int> ParamPlaneAdjust::SidRowPoints(std::size_t g) const {
    if (g >= SidObsList.size() || !SidObsList[g]) return {-1, -1};
    if (m_sidRowPoints.size() == SidObsList.size()) return m_sidRowPoints[g];
    const SurveySideData* sd = SidObsList[g];
    return {GetPointNumber(sd->StationName), GetPointNumber(sd->TargetName)};
}

int ParamPlaneAdjust::GetPointNumber(const std::string& pointName) const {
    const auto it = m_pointIndex.find(pointName);
    return it == m_pointIndex.end() ? -1 : it->second;
}

std::int64_t ParamPlaneAdjust::GetIndex(int row, int col) { return CMatrix::GetIndex(row, col); }

int ParamPlaneAdjust::GetDirSeriNum(int k1, int k2) const {
    const auto it = m_dirIndex.find(PairKey(k1, k2));
    return it == m_dirIndex.end() ? -1 : it->second;
}

int ParamPlaneAdjust::GetSidSeriNum(int k1, int k2) const {
    const auto it = m_sidIndex.find(PairKey(k1, k2));
    return it == m_sidIndex.end() ? -1 : it->second;
}

NormalSystem& ParamPlaneAdjust::Equations() {
    if (!m_system || m_system->Order() != UnknownCount()) {
        m_system = NormalSystem::Create(SolverChoice::Dense, UnknownCount(), NormalArrays{&InvBTPB, &Qxx}, SMALL_TERM, m_solver);
        m_qxxReady = false;
    }
    return *m_system;
}

double ParamPlaneAdjust::InverseEntry(int i, int j) const {
    if (!m_system || i < 0 || j < 0 || i >= m_system->Order() || j >= m_system->Order()) return 0.0;
    return m_system->Inverse(i, j);
}

void ParamPlaneAdjust::EnsureQxx() {
    if (m_qxxReady || !m_system) return;
    CalQxx();
    m_qxxReady = true;
}

double ParamPlaneAdjust::QxxEntry(int i, int j) {
    if (!m_system || i < 0 || j < 0 || i >= m_system->Order() || j >= m_system->Order()) return 0.0;
    EnsureQxx();
    return m_system->Qxx(i, j);
}

void ParamPlaneAdjust::AddDatum(const PlaneDatum& datum) {
    NormalDatum d;
    for (int r = 0; r < datum.Rows; ++r) d.G.Rows.push_back(datum.G[r]);
    Equations().AddDatum(Normal(), d);
}

void ParamPlaneAdjust::CalFreeNetQxx(const std::function<const PlaneDatum*()>& buildDatum) {
    m_qxxReady = true;
    if (!m_system || !m_system->Factorised()) {
        Qxx.clear();
        return;
    }
    const PlaneDatum* datum = buildDatum();
    if (datum == nullptr) {
        ErrorMsg = Gbk("自由网平差计算附加矩阵GT失败！");
        m_system->FormCofactors(nullptr);
        return;
    }
    NormalDatum d;
    for (int r = 0; r < datum->Rows; ++r) d.G.Rows.push_back(datum->G[r]);
    m_system->FormCofactors(&d);
}

std::vector<std::pair<int, int>> ParamPlaneAdjust::StationTargetPairs() const {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> targets;
    auto add = [&]() {
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        // A station sighting many points (a radial survey) would put a dense block of all their pairs
        // into the factor; the relative accuracy then puts in only the close pairs it reads.
        if (targets.size() > kMaxPairedTargets) return;
        for (std::size_t a = 0; a < targets.size(); ++a)
            for (std::size_t b = a + 1; b < targets.size(); ++b) {
                const int u1 = targets[a] - KnPNum, u2 = targets[b] - KnPNum;
                for (int x = 0; x < 2; ++x)
                    for (int y = 0; y < 2; ++y) pairs.emplace_back(2 * u2 + y, 2 * u1 + x);
            }
    };
    // The rows of DirObsList and SidObsList run through the stations in their order.
    std::size_t dirRow = 0, sidRow = 0;
    for (const auto& st : initAdjData->ObserverValues) {
        if (!st) continue;
        targets.clear();
        for (std::size_t i = 0; i < st->DirValues.size(); ++i) {
            const int k = DirRowPoints(dirRow++).second;
            if (k >= KnPNum) targets.push_back(k);
        }
        add();
        targets.clear();
        for (std::size_t i = 0; i < st->SideValus.size(); ++i) {
            const int k = SidRowPoints(sidRow++).second;
            if (k >= KnPNum) targets.push_back(k);
        }
        add();
    }
    return pairs;
}

bool ParamPlaneAdjust::EnsurePointPairs(const std::vector<std::pair<int, int>>& points) {
    if (!m_system) return false;
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(4 * points.size());
    for (const auto& [k1, k2] : points) {
        if (k1 < KnPNum || k2 < KnPNum || k1 == k2) continue;  // a known point has no unknowns
        const int u1 = k1 - KnPNum, u2 = k2 - KnPNum;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) {
                const int i = 2 * u1 + a, j = 2 * u2 + b;
                if (!m_system->InPattern(i, j)) pairs.emplace_back(std::max(i, j), std::min(i, j));
            }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    if (m_system->EnsurePairs(pairs)) return true;
    ErrorMsg = m_system->Message();
    return false;
}

bool ParamPlaneAdjust::CalFullCofactors(double maxBytes) {
    if (!m_adjusted || !m_system) {
        ErrorMsg = Gbk("平面网尚未成功平差，没有协因数阵");
        return false;
    }
    EnsureQxx();
    // InvBTPB and Qxx: two packed arrays of order n.
    if (!(maxBytes > 0.0)) maxBytes = Resources::MemoryBudget();
    if (m_system->FullCofactors(maxBytes, true)) return true;
    if (!m_system->Message().empty()) ErrorMsg = m_system->Message();
    return false;
}

double ParamPlaneAdjust::SparseMemoryEstimate() const {
    double coefficients = 0.0, entries = static_cast<double>(UnknownCount());
    auto rows = [&](const SurveyStationDataInfo& st) {
        const double j = GetPointNumber(st.StationName) >= KnPNum ? 2.0 : 0.0;
        for (const auto& d : st.DirValues) {
            const double k = j + (GetPointNumber(d->TargetName) >= KnPNum ? 2.0 : 0.0) + 1.0;
            coefficients += k;
            entries += 0.5 * k * (k + 1.0);
        }
        for (const auto& d : st.SideValus) {
            const double k = j + (GetPointNumber(d->TargetName) >= KnPNum ? 2.0 : 0.0);
            coefficients += k;
            entries += 0.5 * k * (k + 1.0);
        }
    };
    for (const auto& st : initAdjData->ObserverValues)
        if (st) rows(*st);
    // Angles (up to six coefficients) and azimuths (up to four), counted at their largest.
    coefficients += 6.0 * AngNum + 4.0 * AziObsNum;
    entries += 21.0 * AngNum + 10.0 * AziObsNum;
    // Design rows and weighted rows (a double and an int, rounded up to 16 bytes); four copies of N (the
    // two groups, their sum, the solver's) at 12 bytes an entry; the factor and its selected inverse.
    return 2.0 * 16.0 * coefficients + 4.0 * 12.0 * entries + 20.0 * 12.0 * entries;
}

// ---------------------------------------------------------------------------------------------------------
// Input checks

bool ParamPlaneAdjust::CheckInput(double iterLim) {
    if (!initAdjData || ObservationCount() == 0) {
        ErrorMsg = Gbk("平面网中没有观测值");
        return false;
    }
    if (std::isnan(iterLim)) {
        ErrorMsg = Gbk("平差迭代限差不是数值");
        return false;
    }
    // The known points head the approximate list: they are the fixed ones.
    if (static_cast<int>(ApproxCoords.size()) < KnPNum ||
        std::find(ApproxCoords.begin(), ApproxCoords.end(), nullptr) != ApproxCoords.end()) {
        ErrorMsg = Gbk("近似坐标列表须先列出全部已知点，再列出其余各点");
        return false;
    }
    {
        std::unordered_set<std::string> known;
        for (const auto& k : initAdjData->KnownPoints)
            if (k) known.insert(k->PointName);
        std::string names;
        for (int i = 0; i < KnPNum; ++i)
            if (!known.count(ApproxCoords[static_cast<std::size_t>(i)]->PointName))
                names += ApproxCoords[static_cast<std::size_t>(i)]->PointName + ",";
        if (!names.empty()) {
            ErrorMsg = Gbk("近似坐标列表须先列出全部已知点，下列点不是已知点:\r\n") + names;
            return false;
        }
    }
    {
        std::string names;
        for (const Point2D* p : ApproxCoords)
            if (!std::isfinite(p->X) || !std::isfinite(p->Y)) names += p->PointName + ",";
        if (!names.empty()) {
            ErrorMsg = Gbk("下列点的近似坐标不是有限数:\r\n") + names;
            return false;
        }
    }
    // A name given twice. A known point at two places (two records of the bundle, or two entries of the
    // approximate list) leaves open which place holds. Otherwise a second entry of one name would be a point
    // that no observation reaches (GetPointNumber finds the first): only a fixed point given twice at one
    // place is harmless, and is taken as one.
    {
        std::unordered_set<std::string_view> known;
        for (const auto& k : initAdjData->KnownPoints)
            if (k) known.insert(k->PointName);
        std::string names;
        std::unordered_set<std::string_view> named;
        auto twoPlaces = [&](std::unordered_map<std::string_view, const Point2D*>& first, const Point2D* p) {
            const auto [it, added] = first.emplace(p->PointName, p);
            if (!added && !(it->second->X == p->X && it->second->Y == p->Y) && named.insert(p->PointName).second)
                names += p->PointName + ",";
        };
        std::unordered_map<std::string_view, const Point2D*> inBundle, inList;
        for (const auto& k : initAdjData->KnownPoints)
            if (k) twoPlaces(inBundle, k.get());
        for (const Point2D* p : ApproxCoords)
            if (known.count(p->PointName)) twoPlaces(inList, p);
        if (!names.empty()) {
            ErrorMsg = Gbk("下列已知点名称重复且坐标不同:\r\n") + names;
            return false;
        }
        std::unordered_map<std::string_view, int> firstIndex;
        for (int i = 0; i < static_cast<int>(ApproxCoords.size()); ++i) {
            const Point2D* p = ApproxCoords[static_cast<std::size_t>(i)];
            const auto [it, added] = firstIndex.emplace(p->PointName, i);
            if (!added && !(i < KnPNum && it->second < KnPNum) && named.insert(p->PointName).second)
                names += p->PointName + ",";
        }
        if (!names.empty()) {
            ErrorMsg = Gbk("下列点在近似坐标列表中出现不止一次:\r\n") + names;
            return false;
        }
    }
    // Every station and target must have an approximate coordinate.
    {
        std::string names;
        std::unordered_set<std::string> listed;
        auto need = [&](const std::string& name) {
            if (GetPointNumber(name) < 0 && listed.insert(name).second) names += name + ",";
        };
        for (const auto& st : initAdjData->ObserverValues) {
            if (!st) continue;
            if (!st->DirValues.empty() || !st->SideValus.empty()) need(st->StationName);
            for (const auto& d : st->DirValues) need(d->TargetName);
            for (const auto& s : st->SideValus) need(s->TargetName);
        }
        for (const SurveyAngleData* a : AngObsList) {
            need(a->StationName);
            need(a->BackName);
            need(a->ForeName);
        }
        for (const SurveyAzimuthData* z : AziObsList) {
            need(z->StationName);
            need(z->TargetName);
        }
        if (!names.empty()) {
            ErrorMsg = Gbk("下列点没有近似坐标:\r\n") + names;
            return false;
        }
    }
    std::string mismatch, notFinite, coincide;
    for (const auto& st : initAdjData->ObserverValues) {
        if (!st) continue;
        const int j = GetPointNumber(st->StationName);
        auto check = [&](const std::string& obsStation, const std::string& target, double value) {
            const std::string label = LineLabel(obsStation, target);
            if (obsStation != st->StationName) mismatch += label;
            if (!std::isfinite(value)) notFinite += label;
            const int k = GetPointNumber(target);
            if (k == j || SurveyBaseAlogorithm::CalDistance(ApproxCoords[static_cast<std::size_t>(j)],
                                                            ApproxCoords[static_cast<std::size_t>(k)]) == 0.0)
                coincide += label;
        };
        for (const auto& d : st->DirValues) check(d->StationName, d->TargetName, d->DirValue);
        for (const auto& s : st->SideValus) check(s->StationName, s->TargetName, s->SideValue);
    }
    // Angles and azimuths: a leg or line of no length, and an angle between one leg twice.
    std::string backFore;
    auto same = [this](const std::string& p, const std::string& q) {
        const int i = GetPointNumber(p), k = GetPointNumber(q);
        return i == k || SurveyBaseAlogorithm::CalDistance(ApproxCoords[static_cast<std::size_t>(i)],
                                                           ApproxCoords[static_cast<std::size_t>(k)]) == 0.0;
    };
    for (const SurveyAngleData* a : AngObsList) {
        const std::string label = AngleLabel(*a);
        if (!std::isfinite(a->AngleValue)) notFinite += label;
        if (same(a->StationName, a->BackName) || same(a->StationName, a->ForeName))
            coincide += label;
        else if (same(a->BackName, a->ForeName))
            backFore += label;
    }
    for (const SurveyAzimuthData* z : AziObsList) {
        const std::string label = LineLabel(z->StationName, z->TargetName);
        if (!std::isfinite(z->AzimuthValue)) notFinite += label;
        if (same(z->StationName, z->TargetName)) coincide += label;
    }
    if (!mismatch.empty()) {
        ErrorMsg = Gbk("下列观测值的测站名与所在测站不符:\r\n") + mismatch;
        return false;
    }
    if (!notFinite.empty()) {
        ErrorMsg = Gbk("下列观测值不是有限数:\r\n") + notFinite;
        return false;
    }
    if (!coincide.empty()) {
        ErrorMsg = Gbk("下列观测值的测站与照准点重合:\r\n") + coincide;
        return false;
    }
    if (!backFore.empty()) {
        ErrorMsg = Gbk("下列角度观测值的后视与前视为同一点:\r\n") + backFore;
        return false;
    }
    {
        std::string bad;
        // A negative a-priori error gives a positive weight (the weights go by squares), but is no error:
        // refused as well, for the unit weight MSError (it names every observation), a direction's, angle's or
        // azimuth's MSErr, and either part of a distance's error (one part may be zero, not both).
        const bool unitBad = !(MSError > 0.0) || !std::isfinite(MSError);
        for (int g = 0; g < DirNum; ++g) {
            const double p = !unitBad && DirObsList[static_cast<std::size_t>(g)]->MSErr > 0.0 ? PDir[static_cast<std::size_t>(g)] : 0.0;
            if (!std::isfinite(p) || !(p > 0.0)) bad += LineLabel(DirObsList[static_cast<std::size_t>(g)]->StationName,
                                                                  DirObsList[static_cast<std::size_t>(g)]->TargetName);
        }
        for (int g = 0; g < SidNum; ++g) {
            const SurveySideData* s = SidObsList[static_cast<std::size_t>(g)];
            const double p = !unitBad && s->FixedErr >= 0.0 && s->ScaledErr >= 0.0 ? PSid[static_cast<std::size_t>(g)] : 0.0;
            if (!std::isfinite(p) || !(p > 0.0)) bad += LineLabel(SidObsList[static_cast<std::size_t>(g)]->StationName,
                                                                  SidObsList[static_cast<std::size_t>(g)]->TargetName);
        }
        for (int i = 0; i < AngNum; ++i) {
            const double p = !unitBad && AngObsList[static_cast<std::size_t>(i)]->MSErr > 0.0 ? PDir[static_cast<std::size_t>(AngleRow(i))] : 0.0;
            if (!std::isfinite(p) || !(p > 0.0)) bad += AngleLabel(*AngObsList[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < AziObsNum; ++i) {
            const SurveyAzimuthData* z = AziObsList[static_cast<std::size_t>(i)];
            const double p = !unitBad && z->MSErr > 0.0 ? PDir[static_cast<std::size_t>(AzimuthRow(i))] : 0.0;
            if (!std::isfinite(p) || !(p > 0.0)) bad += LineLabel(z->StationName, z->TargetName);
        }
        if (!bad.empty()) {
            ErrorMsg = Gbk("下列观测值的权不是正的有限数，请检查先验中误差:\r\n") + bad;
            return false;
        }
    }
    if (!CheckDatum()) return false;
    // Dense path: five packed arrays of order n (the two groups' normal matrices, their sum, the inverse,
    // Qxx). Sparse path: the estimate of the header comment.
    const std::int64_t n = 2 * static_cast<std::int64_t>(UknPNum) + DirStaNum;
    const double bytes = UsesSparse() ? SparseMemoryEstimate()
                                  : 5.0 * 8.0 * 0.5 * static_cast<double>(n) * static_cast<double>(n + 1);
    if (n > INT_MAX / 2 || !Resources::FitsInMemory(bytes)) {
        ErrorMsg = Gbk("平面网过大，法方程所需内存超出本机内存");
        return false;
    }
    return true;
}

bool ParamPlaneAdjust::CheckDatum() {
    // Union-find over the points joined by observations.
    const int total = static_cast<int>(ApproxCoords.size());
    std::vector<int> parent(static_cast<std::size_t>(total));
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&parent](int v) {
        while (parent[static_cast<std::size_t>(v)] != v) {
            parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
            v = parent[static_cast<std::size_t>(v)];
        }
        return v;
    };
    auto join = [&](int a, int b) {
        if (a < 0 || b < 0) return;
        a = find(a);
        b = find(b);
        if (a != b) parent[static_cast<std::size_t>(a)] = b;
    };
    for (const auto& st : initAdjData->ObserverValues) {
        if (!st) continue;
        const int j = GetPointNumber(st->StationName);
        for (const auto& d : st->DirValues) join(j, GetPointNumber(d->TargetName));
        for (const auto& s : st->SideValus) join(j, GetPointNumber(s->TargetName));
    }
    for (const SurveyAngleData* a : AngObsList) {
        join(GetPointNumber(a->StationName), GetPointNumber(a->BackName));
        join(GetPointNumber(a->StationName), GetPointNumber(a->ForeName));
    }
    for (const SurveyAzimuthData* z : AziObsList) join(GetPointNumber(z->StationName), GetPointNumber(z->TargetName));
    // Per part: the first known point, and whether a second one lies elsewhere.
    constexpr double kCoincident = 1e-6;  // metres
    std::vector<int> firstKnown(static_cast<std::size_t>(total), -1);
    std::vector<char> twoKnown(static_cast<std::size_t>(total), 0);
    for (int i = 0; i < KnPNum && i < total; ++i) {
        const int r = find(i);
        int& f = firstKnown[static_cast<std::size_t>(r)];
        if (f < 0)
            f = i;
        else if (SurveyBaseAlogorithm::CalDistance(ApproxCoords[static_cast<std::size_t>(f)],
                                                   ApproxCoords[static_cast<std::size_t>(i)]) > kCoincident)
            twoKnown[static_cast<std::size_t>(r)] = 1;
    }
    // One known point suffices in a part whose rotation an observed azimuth fixes and whose scale a
    // distance fixes.
    if (AziObsNum > 0) {
        std::vector<char> azimuth(static_cast<std::size_t>(total), 0), distance(static_cast<std::size_t>(total), 0);
        for (const SurveyAzimuthData* z : AziObsList) {
            const int k = GetPointNumber(z->StationName);
            if (k >= 0) azimuth[static_cast<std::size_t>(find(k))] = 1;
        }
        for (const SurveySideData* sd : SidObsList) {
            const int k = GetPointNumber(sd->StationName);
            if (k >= 0) distance[static_cast<std::size_t>(find(k))] = 1;
        }
        for (int r = 0; r < total; ++r)
            if (firstKnown[static_cast<std::size_t>(r)] >= 0 && azimuth[static_cast<std::size_t>(r)] &&
                distance[static_cast<std::size_t>(r)])
                twoKnown[static_cast<std::size_t>(r)] = 1;
    }
    std::string names;
    for (int i = KnPNum; i < total; ++i)
        if (!twoKnown[static_cast<std::size_t>(find(i))]) names += ApproxCoords[static_cast<std::size_t>(i)]->PointName + ",";
    if (!names.empty()) {
        ErrorMsg = Gbk("下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\n") + names;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Weights

bool ParamPlaneAdjust::CalWeight() {
    if (m_weightsFormed) return true;
    PDir.assign(static_cast<std::size_t>(DirGroupNum()), 0.0);
    PSid.assign(static_cast<std::size_t>(SidNum), 0.0);
    std::size_t kd = 0, ks = 0;
    if (initAdjData)
        for (const auto& st : initAdjData->ObserverValues) {
            if (!st) continue;
            for (const auto& d : st->DirValues) PDir[kd++] = (MSError * MSError) / (d->MSErr * d->MSErr);
            for (const auto& s : st->SideValus)
                PSid[ks++] = CalDistanceWeight(MSError, s->FixedErr, s->ScaledErr, s->SideValue);
        }
    // Angles and azimuths after the directions, as their rows.
    for (const SurveyAngleData* a : AngObsList) PDir[kd++] = (MSError * MSError) / (a->MSErr * a->MSErr);
    for (const SurveyAzimuthData* z : AziObsList) PDir[kd++] = (MSError * MSError) / (z->MSErr * z->MSErr);
    m_weightsFormed = true;
    return true;
}

double ParamPlaneAdjust::CalDistanceWeight(double mu, double fixError, double scaleError, double s) const {
    if (sideMSEType == SideMSEType::SMLinear) {
        const double m = (scaleError * s * 0.001 + fixError) * 0.1;  // cm
        return (mu * mu) / (m * m);
    }
    if (sideMSEType == SideMSEType::SMSQRT) {
        const double m2 = ((scaleError * scaleError) * (s * s) * 1e-6 + fixError * fixError) * 0.01;  // cm²
        return (mu * mu) / m2;
    }
    return 0.0;
}

// ---------------------------------------------------------------------------------------------------------
// Observation equations

double ParamPlaneAdjust::CalApproxZ0(SurveyStationDataInfo* station, double* l) {
    const int m = static_cast<int>(station->DirValues.size());
    if (m == 0) return 0.0;
    const Point2D* sp = ApproxCoords[static_cast<std::size_t>(GetPointNumber(station->StationName))];
    std::vector<double> d(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const SurveyDirectData* dir = station->DirValues[static_cast<std::size_t>(i)].get();
        const Point2D* tp = ApproxCoords[static_cast<std::size_t>(GetPointNumber(dir->TargetName))];
        const double alpha = SurveyBaseAlogorithm::CalculteAzimuth(sp, tp);
        d[static_cast<std::size_t>(i)] = alpha - Angle::DMS2RAD(dir->DirValue);
    }
    // Readings on both sides of the circle's zero are brought into one range.
    const int M = SurveyBaseAlogorithm::GetMaxValueIndex(d.data(), m);
    for (int i = 0; i < m; ++i)
        if (d[static_cast<std::size_t>(M)] - d[static_cast<std::size_t>(i)] > PI) d[static_cast<std::size_t>(i)] += TWO_PI;
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += d[static_cast<std::size_t>(i)];
    const double z0 = sum / m;
    double check = 0.0;
    for (int i = 0; i < m; ++i) {
        const double di = d[static_cast<std::size_t>(i)] - z0;
        l[i] = -Angle::RAD2SEC(di);
        check += di;
    }
    if (std::fabs(RHO_SECONDS * check) < 0.01) return z0 >= TWO_PI ? z0 - TWO_PI : z0;
    ErrorMsg = Gbk("计算") + station->StationName + Gbk("测站的定向角近似值失败！");
    return kNaN;
}

namespace {

// δα of the line j→k in the unknowns of its two ends, in arc seconds per centimetre: a·δx_j − b·δy_j at the
// station, −a·δx_k + b·δy_k at the target (a = ρ″·ΔY/S², b = ρ″·ΔX/S², coordinates in cm).
struct LineTerms {
    double a = 0.0, b = 0.0;
};
LineTerms LineOf(const Point2D* pj, const Point2D* pk) {
    const double dX = pk->X - pj->X, dY = pk->Y - pj->Y;
    const double S2 = dX * dX + dY * dY;
    return {RHO_SECONDS * dY / (100.0 * S2), RHO_SECONDS * dX / (100.0 * S2)};
}

}  // namespace

void ParamPlaneAdjust::SetPointTerms(DesignRows& B, int point, double cx, double cy) const {
    if (point < KnPNum) return;  // a known point has no unknowns
    const int u = point - KnPNum;
    B.Set(2 * u, cx);
    B.Set(2 * u + 1, cy);
}

bool ParamPlaneAdjust::CalDirBL() {
    const int n = UnknownCount();
    BDir.Reset(n);
    BDir.Reserve(DirGroupNum(), 5);
    LDir.assign(static_cast<std::size_t>(DirGroupNum()), 0.0);
    std::size_t r = 0;
    std::vector<double> l;
    auto point = [this](int k) { return ApproxCoords[static_cast<std::size_t>(k)]; };
    for (int s = 0; s < DirStaNum; ++s) {
        SurveyStationDataInfo* st = DirStaList[static_cast<std::size_t>(s)];
        const int j = GetPointNumber(st->StationName);
        l.assign(st->DirValues.size(), 0.0);
        if (std::isnan(CalApproxZ0(st, l.data()))) return false;
        for (std::size_t i = 0; i < st->DirValues.size(); ++i) {
            const int k = DirRowPoints(r).second;
            const LineTerms ln = LineOf(point(j), point(k));
            BDir.BeginRow();
            SetPointTerms(BDir, j, ln.a, -ln.b);
            SetPointTerms(BDir, k, -ln.a, ln.b);
            BDir.Set(2 * UknPNum + s, -1.0);
            BDir.EndRow();
            LDir[r++] = l[i];
        }
    }
    // Angles and azimuths: δα of each line from the current coordinates, as in a direction row, without
    // an orientation; l = observed − computed, reduced to (−π, π], in arc seconds.
    for (const SurveyAngleData* ang : AngObsList) {
        const int j = GetPointNumber(ang->StationName);
        const int kb = GetPointNumber(ang->BackName), kf = GetPointNumber(ang->ForeName);
        const LineTerms back = LineOf(point(j), point(kb)), fore = LineOf(point(j), point(kf));
        BDir.BeginRow();
        SetPointTerms(BDir, j, fore.a - back.a, back.b - fore.b);
        SetPointTerms(BDir, kb, back.a, -back.b);
        SetPointTerms(BDir, kf, -fore.a, fore.b);
        BDir.EndRow();
        const double computed = SurveyBaseAlogorithm::CalculteAzimuth(point(j), point(kf)) -
                                SurveyBaseAlogorithm::CalculteAzimuth(point(j), point(kb));
        LDir[r++] = Angle::RAD2SEC(Reduced(Angle::DMS2RAD(ang->AngleValue) - computed));
    }
    for (const SurveyAzimuthData* az : AziObsList) {
        const int j = GetPointNumber(az->StationName), k = GetPointNumber(az->TargetName);
        const LineTerms ln = LineOf(point(j), point(k));
        BDir.BeginRow();
        SetPointTerms(BDir, j, ln.a, -ln.b);
        SetPointTerms(BDir, k, -ln.a, ln.b);
        BDir.EndRow();
        LDir[r++] = Angle::RAD2SEC(Reduced(Angle::DMS2RAD(az->AzimuthValue) -
                                           SurveyBaseAlogorithm::CalculteAzimuth(point(j), point(k))));
    }
    return true;
}

bool ParamPlaneAdjust::CalSideBL() {
    const int n = UnknownCount();
    BSid.Reset(n);
    BSid.Reserve(SidNum, 4);
    LSid.assign(static_cast<std::size_t>(SidNum), 0.0);
    std::size_t r = 0;
    for (const auto& st : initAdjData->ObserverValues) {
        if (!st || st->SideValus.empty()) continue;
        const int j = GetPointNumber(st->StationName);
        const Point2D* pj = ApproxCoords[static_cast<std::size_t>(j)];
        for (const auto& sd : st->SideValus) {
            const int k = SidRowPoints(r).second;
            const Point2D* pk = ApproxCoords[static_cast<std::size_t>(k)];
            const double dX = pk->X - pj->X, dY = pk->Y - pj->Y;
            const double S0 = std::sqrt(dY * dY + dX * dX);
            const double c = dX / S0, s = dY / S0;
            BSid.BeginRow();
            SetPointTerms(BSid, j, -c, -s);
            SetPointTerms(BSid, k, c, s);
            BSid.EndRow();
            LSid[r++] = (sd->SideValue - S0) * 100.0;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Normal equations and solution

bool ParamPlaneAdjust::CalDirBTPB() {
    if (!CalDirBL()) return false;
    NormalEquations::WeightRows(BDir, PDir, BTPDir);
    Equations().FormNormal(BTPDir, BDir, DirNormal());
    return true;
}

bool ParamPlaneAdjust::CalSideBTPB() {
    if (!CalSideBL()) return false;
    NormalEquations::WeightRows(BSid, PSid, BTPSid);
    Equations().FormNormal(BTPSid, BSid, SidNormal());
    return true;
}

bool ParamPlaneAdjust::CalBTPB() {
    if (!CalDirBTPB()) return false;
    if (!CalSideBTPB()) return false;
    Equations().Sum(DirNormal(), SidNormal(), Normal());
    return true;
}

bool ParamPlaneAdjust::CalBTPL() {
    const int n = UnknownCount();
    NormalEquations::RightHandSide(BTPDir, LDir, n, BTPLDir);
    NormalEquations::RightHandSide(BTPSid, LSid, n, BTPLSid);
    NormalEquations::Add(BTPLDir, BTPLSid, BTPL);
    return true;
}

double ParamPlaneAdjust::CalDX() {
    const int n = UnknownCount();
    m_qxxReady = false;
    if (!Equations().Solve(Normal(), BTPL, DX)) {
        // The results of an earlier solution are gone with its factorisation: none is left to read.
        m_adjusted = false;
        ErrorMsg = m_system->Message();
        return kNaN;
    }
    double maxCorr = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = DX[static_cast<std::size_t>(i)];
        if (!std::isfinite(v)) {
            ErrorMsg = NotFiniteMessage();
            return kNaN;
        }
        if (i < 2 * UknPNum && std::fabs(v) > maxCorr) maxCorr = std::fabs(v);
    }
    return maxCorr;
}

// ---------------------------------------------------------------------------------------------------------
// Adjustment

bool ParamPlaneAdjust::LeastSquareAdjust(double iterLim) {
    m_adjusted = false;
    try {
        return RunAdjustment(iterLim);
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = Gbk("发生异常错误") + ExceptionText(e);
        return false;
    }
}

bool ParamPlaneAdjust::RunAdjustment(double iterLim) {
    CalWeight();
    const int n = UnknownCount();
    m_system.reset();
    m_system = NormalSystem::Create(m_choice, n, NormalArrays{&InvBTPB, &Qxx}, SMALL_TERM, m_solver);
    m_qxxReady = false;
    m_dirRowPoints.clear();
    m_sidRowPoints.clear();
    if (!CheckInput(iterLim)) return false;
    IndexRows();
    // The coordinate pairs of two targets of one station go into the factor's pattern from the start:
    // the relative accuracy by search distance reads a subset of them, without a re-factorisation.
    m_system->SetExtraPairs(StationTargetPairs());
    DX.assign(static_cast<std::size_t>(n), 0.0);
    auto applyDX = [this](int u) {
        Point2D* p = ApproxCoords[static_cast<std::size_t>(KnPNum + u)];
        p->X += DX[static_cast<std::size_t>(2 * u)] * 0.01;
        p->Y += DX[static_cast<std::size_t>(2 * u + 1)] * 0.01;
    };
    for (int t = 0;;) {
        for (int u = 0; u < UknPNum; ++u) applyDX(u);
        if (!CalBTPB()) return false;
        CalBTPL();
        const double maxCorr = CalDX();
        ++t;
        if (std::isnan(maxCorr)) return false;
        if (t > iterLimitTimes) {
            ErrorMsg = Gbk("最小二乘平差迭代不收敛！");
            return false;
        }
        if (!(maxCorr > iterLim)) break;
    }
    AdjCoords.clear();
    for (int i = 0; i < static_cast<int>(ApproxCoords.size()); ++i) {
        if (i >= KnPNum) applyDX(i - KnPNum);
        AdjCoords.push_back(ApproxCoords[static_cast<std::size_t>(i)]);
    }
    if (!CalV()) return false;
    bool finite = std::isfinite(PvvDir) && std::isfinite(PvvSid);
    for (double v : VDir) finite = finite && std::isfinite(v);
    for (double v : VSid) finite = finite && std::isfinite(v);
    if (!finite) {
        ErrorMsg = NotFiniteMessage();
        return false;
    }
    CalUnitWeight();
    if (!std::isfinite(UnitWeight)) {
        ErrorMsg = NotFiniteMessage();
        return false;
    }
    m_adjusted = true;
    return true;
}

bool ParamPlaneAdjust::CalV() {
    try {
        PvvDir = 0.0;
        PvvSid = 0.0;
        NormalEquations::Residuals(BDir, DX, LDir, 1e-10, VDir);
        for (int i = 0; i < DirGroupNum(); ++i) {
            const double v = VDir[static_cast<std::size_t>(i)];
            PvvDir += PDir[static_cast<std::size_t>(i)] * (v * v);
        }
        NormalEquations::Residuals(BSid, DX, LSid, 1e-9, VSid);
        for (int i = 0; i < SidNum; ++i) {
            const double v = VSid[static_cast<std::size_t>(i)];
            PvvSid += PSid[static_cast<std::size_t>(i)] * (v * v);
        }
        return true;
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = Gbk("计算最小二乘残差及[pvv]失败！") + ExceptionText(e);
        return false;
    }
}

void ParamPlaneAdjust::CalUnitWeight() {
    if (unitWeightType == UnitWeightType::UWPriori) {
        UnitWeight = MSError;
    } else if (unitWeightType == UnitWeightType::UWPosterior) {
        const int r = SidNum - 2 * UknPNum - DirStaNum + DirNum + AngNum + AziObsNum;
        UnitWeight = r > 0 ? std::sqrt((PvvSid + PvvDir) / r) : 0.0;
    }
}

void ParamPlaneAdjust::CalQxx() {
    m_qxxReady = true;
    static const NormalDatum none;  // the parametric network: Qxx = N⁻¹, nothing to subtract
    if (m_system) m_system->FormCofactors(&none);
}

std::unique_ptr<PlaneParameterAccuracy> ParamPlaneAdjust::CalParaAcy() {
    auto rec = std::make_unique<PlaneParameterAccuracy>();
    rec->PrioUW = MSError;
    rec->MSErr = MSError;
    rec->PostUW = UnitWeight;
    rec->FixedErr = FixedError;
    rec->ScaledErr = ScaledError;
    rec->Pvv1 = PvvDir;
    rec->Pvv2 = PvvSid;
    rec->DirNum = DirNum;
    rec->SidNum = SidNum;
    rec->AngNum = AngNum;
    rec->ObsAziNum = AziObsNum;
    rec->R = ObservationCount() - 2 * UknPNum - DirStaNum;
    rec->Ri = ObservationCount() > 0 ? static_cast<double>(rec->R) / static_cast<double>(ObservationCount()) : 0.0;
    const int known = initAdjData ? static_cast<int>(initAdjData->KnownPoints.size()) : 0;
    rec->KnPNum = known;
    rec->UknPNum = static_cast<int>(ApproxCoords.size()) - known;
    rec->StaNum = initAdjData ? static_cast<int>(initAdjData->ObserverValues.size()) : 0;
    rec->AziNum = 0;
    rec->BslNum = 0;
    return rec;
}

// ---------------------------------------------------------------------------------------------------------
// Accuracy

void ParamPlaneAdjust::CalPointAccuracy(std::vector<PointAccuracy*>& CAAList) {
    CAAList.clear();
    if (!m_adjusted) return;
    EnsureQxx();
    if (m_system) m_system->PrepareReads();
    const double s0 = UnitWeight;
    FormRecords(AdjCoords.size(), CAAList, [&](std::size_t i) {
        auto rec = std::make_unique<PointAccuracy>();
        rec->PName = AdjCoords[i]->PointName;
        rec->X = AdjCoords[i]->X;
        rec->Y = AdjCoords[i]->Y;
        if (static_cast<int>(i) >= KnPNum) {
            const int u = static_cast<int>(i) - KnPNum;
            double qxx = QxxEntry(2 * u, 2 * u);
            double qyy = QxxEntry(2 * u + 1, 2 * u + 1);
            const double qxy = QxxEntry(2 * u, 2 * u + 1);
            if (qxx < 0) qxx = 0.0;
            if (qyy < 0) qyy = 0.0;
            rec->Mx = std::sqrt(qxx) * s0 * 10.0;
            rec->My = std::sqrt(qyy) * s0 * 10.0;
            rec->Mp = std::sqrt(rec->Mx * rec->Mx + rec->My * rec->My);
            // Semi-axes from the eigenvalues of the 2×2 cofactor block: (qxx + qyy ± K)/2.
            const double K = std::sqrt(4.0 * qxy * qxy + (qxx - qyy) * (qxx - qyy));
            rec->E = std::sqrt((qxx + qyy + K) / 2.0) * s0 * 10.0;
            rec->F = qxx + qyy - K < 0 ? 0.0 : std::sqrt((qxx + qyy - K) / 2.0) * s0 * 10.0;
            // Major axis: tan 2φ = 2qxy / (qxx − qyy).
            rec->T = Angle::RAD2DMS(0.5 * SurveyBaseAlogorithm::CalculteAzimuth(qxx - qyy, 2.0 * qxy));
        }
        return rec;
    });
}

void ParamPlaneAdjust::CalDirAcy(std::vector<DirectAccuaracy*>& DAList) {
    DAList.clear();
    if (!m_adjusted) return;
    if (m_system) m_system->PrepareReads();
    FormRecords(DirObsList.size(), DAList, [&](std::size_t i) {
        const SurveyDirectData* d = DirObsList[i];
        auto rec = std::make_unique<DirectAccuaracy>();
        rec->SP = d->StationName;
        rec->EP = d->TargetName;
        rec->Type.assign(1, 'L');  // (not = "L": GCC 12 -Wrestrict false positive)
        rec->L = d->DirValue;
        rec->V = VDir[i];
        rec->Ri = Cal_DirRowRi(static_cast<int>(i));
        rec->Rlt = Angle::RAD2DMS(Angle::DMS2RAD(rec->L) + Angle::SEC2RAD(rec->V));
        rec->M = UnitWeight;
        return rec;
    });
}

void ParamPlaneAdjust::CalSidAcy(std::vector<SideAccuracy*>& SAList) {
    SAList.clear();
    if (!m_adjusted) return;
    if (m_system) m_system->PrepareReads();
    FormRecords(SidObsList.size(), SAList, [&](std::size_t i) {
        const SurveySideData* s = SidObsList[i];
        const auto [k1, k2] = SidRowPoints(i);
        auto rec = std::make_unique<SideAccuracy>();
        rec->SP = s->StationName;
        rec->EP = s->TargetName;
        rec->Type.assign(1, 'S');
        rec->S = s->SideValue;
        rec->V = VSid[i] * 10.0;
        rec->Rlt = VSid[i] * 0.01 + s->SideValue;
        rec->Ri = Cal_SidRi(k1, k2);
        rec->M = std::sqrt(1.0 / PSid[i]) * UnitWeight * 10.0;
        return rec;
    });
}

void ParamPlaneAdjust::CalAngleAcy(std::vector<AngleAccuracy*>& AAList) {
    AAList.clear();
    if (!m_adjusted) return;
    if (m_system) m_system->PrepareReads();
    FormRecords(static_cast<std::size_t>(AngNum), AAList, [&](std::size_t ii) {
        const int i = static_cast<int>(ii);
        const SurveyAngleData* a = AngObsList[static_cast<std::size_t>(i)];
        const std::size_t row = static_cast<std::size_t>(AngleRow(i));
        auto rec = std::make_unique<AngleAccuracy>();
        rec->SP = a->StationName;
        rec->BP = a->BackName;
        rec->EP = a->ForeName;
        rec->Type.assign(1, 'A');
        rec->L = a->AngleValue;
        rec->V = VDir[row];
        rec->Rlt = Angle::RAD2DMS(Angle::DMS2RAD(rec->L) + Angle::SEC2RAD(rec->V));
        rec->M = std::sqrt(1.0 / PDir[row]) * UnitWeight;
        rec->Ri = Cal_AngleRi(i);
        return rec;
    });
}

void ParamPlaneAdjust::CalAzimuthAcy(std::vector<AzimuthAccuracy*>& ZAList) {
    ZAList.clear();
    if (!m_adjusted) return;
    if (m_system) m_system->PrepareReads();
    FormRecords(static_cast<std::size_t>(AziObsNum), ZAList, [&](std::size_t ii) {
        const int i = static_cast<int>(ii);
        const SurveyAzimuthData* z = AziObsList[static_cast<std::size_t>(i)];
        const std::size_t row = static_cast<std::size_t>(AzimuthRow(i));
        auto rec = std::make_unique<AzimuthAccuracy>();
        rec->SP = z->StationName;
        rec->EP = z->TargetName;
        rec->Type.assign(1, 'Z');
        rec->L = z->AzimuthValue;
        rec->V = VDir[row];
        rec->Rlt = Angle::RAD2DMS(Angle::DMS2RAD(rec->L) + Angle::SEC2RAD(rec->V));
        rec->M = std::sqrt(1.0 / PDir[row]) * UnitWeight;
        rec->Ri = Cal_AzimuthRi(i);
        return rec;
    });
}

double ParamPlaneAdjust::Cal_ab(int k1, int k2, double* A, int* Ain) {
    const int total = static_cast<int>(ApproxCoords.size());
    if (k1 < 0 || k2 < 0 || k1 >= total || k2 >= total) return kNaN;
    const Point2D* p1 = ApproxCoords[static_cast<std::size_t>(k1)];
    const Point2D* p2 = ApproxCoords[static_cast<std::size_t>(k2)];
    const double S = SurveyBaseAlogorithm::CalDistance(p1, p2);
    const double alpha = SurveyBaseAlogorithm::CalculteAzimuth(p1, p2);
    const double a = RHO_SECONDS * std::sin(alpha) / (100.0 * S);
    const double b = RHO_SECONDS * std::cos(alpha) / (100.0 * S);
    if (k1 >= KnPNum) {
        A[0] = a;
        Ain[0] = 2 * (k1 - KnPNum);
        A[1] = -b;
        Ain[1] = Ain[0] + 1;
    }
    if (k2 >= KnPNum) {
        A[2] = -a;
        Ain[2] = 2 * (k2 - KnPNum);
        A[3] = b;
        Ain[3] = Ain[2] + 1;
    }
    return alpha;
}

double ParamPlaneAdjust::Cal_cd(int k1, int k2, double* A, int* Ain) {
    const int total = static_cast<int>(ApproxCoords.size());
    if (k1 < 0 || k2 < 0 || k1 >= total || k2 >= total) return kNaN;
    const Point2D* p1 = ApproxCoords[static_cast<std::size_t>(k1)];
    const Point2D* p2 = ApproxCoords[static_cast<std::size_t>(k2)];
    const double S = SurveyBaseAlogorithm::CalDistance(p1, p2);
    const double alpha = SurveyBaseAlogorithm::CalculteAzimuth(p1, p2);
    if (k1 >= KnPNum) {
        A[0] = -std::cos(alpha);
        Ain[0] = 2 * (k1 - KnPNum);
        A[1] = -std::sin(alpha);
        Ain[1] = Ain[0] + 1;
    }
    if (k2 >= KnPNum) {
        A[2] = std::cos(alpha);
        Ain[2] = 2 * (k2 - KnPNum);
        A[3] = std::sin(alpha);
        Ain[3] = Ain[2] + 1;
    }
    return S;
}

double ParamPlaneAdjust::QuadraticForm(const double* A, const int* Ain, int count) const {
    // q = A·InvBTPB·Aᵀ: first t(i) = Σₘ InvBTPB(Ain[m], i)·A[m], needed only at the indices i = Ain[·],
    // then q = Σₘ t(Ain[m])·A[m].
    // The zero coefficients (of a known point, whose index is a placeholder) are skipped: on the sparse
    // path their cofactors may lie off the factor's pattern, where each would cost a solve. The sums lose
    // only exact zeros (products of a zero and a finite cofactor), so the dense figures keep their bits.
    double t[6];
    if (count > 6) count = 6;
    for (int c = 0; c < count; ++c) {
        double s = 0.0;
        if (A[c] == 0.0) {
            t[c] = 0.0;
            continue;
        }
        for (int m = 0; m < count; ++m)
            if (A[m] != 0.0) s += InverseEntry(Ain[m], Ain[c]) * A[m];
        t[c] = s;
    }
    double q = 0.0;
    for (int c = 0; c < count; ++c) q += t[c] * A[c];
    return q;
}

double ParamPlaneAdjust::Cal_DirRi(int k1, int k2) {
    if (!m_adjusted) return 0.0;
    return Cal_DirRowRi(GetDirSeriNum(k1, k2));
}

double ParamPlaneAdjust::Cal_DirRowRi(int g) {
    // The orientation of the row's own record (with one record per station, the first station of that
    // name) and the weight of the record's first direction to the same target (the row itself when it is
    // the first).
    if (!m_adjusted || g < 0 || g >= DirNum || static_cast<std::size_t>(g) >= m_dirRowStation.size()) return 0.0;
    const auto [k1, k2] = DirRowPoints(static_cast<std::size_t>(g));
    double A[5] = {0, 0, 0, 0, 0};
    int Ain[5] = {0, 0, 0, 0, 0};
    if (std::isnan(Cal_ab(k1, k2, A, Ain))) return 0.0;
    const int s = m_dirRowStation[static_cast<std::size_t>(g)];
    const auto first = m_dirSetIndex.find(PairKey(s, k2));
    const int g0 = first == m_dirSetIndex.end() ? g : first->second;
    A[4] = -1.0;
    Ain[4] = 2 * UknPNum + s;
    const double q = QuadraticForm(A, Ain, 5);
    return 1.0 - PDir[static_cast<std::size_t>(g0)] * q;
}

double ParamPlaneAdjust::Cal_AngleCoefficients(int j, int b, int f, double* A, int* Ain) {
    // δα(j→f) − δα(j→b): the two lines' direction coefficients, the vertex's summed.
    double back[4] = {0, 0, 0, 0}, fore[4] = {0, 0, 0, 0};
    int backIn[4] = {0, 0, 0, 0}, foreIn[4] = {0, 0, 0, 0};
    const double ab = Cal_ab(j, b, back, backIn);
    const double af = Cal_ab(j, f, fore, foreIn);
    if (std::isnan(ab) || std::isnan(af)) return std::numeric_limits<double>::quiet_NaN();
    if (j >= KnPNum) {
        A[0] = fore[0] - back[0];
        Ain[0] = foreIn[0];
        A[1] = fore[1] - back[1];
        Ain[1] = foreIn[1];
    }
    if (b >= KnPNum) {
        A[2] = -back[2];
        Ain[2] = backIn[2];
        A[3] = -back[3];
        Ain[3] = backIn[3];
    }
    if (f >= KnPNum) {
        A[4] = fore[2];
        Ain[4] = foreIn[2];
        A[5] = fore[3];
        Ain[5] = foreIn[3];
    }
    return af - ab;
}

double ParamPlaneAdjust::RowRi(const double* A, const int* Ain, int count, double p) const {
    return 1.0 - p * QuadraticForm(A, Ain, count);
}

double ParamPlaneAdjust::Cal_AngleRi(int i) {
    if (!m_adjusted || i < 0 || i >= AngNum) return 0.0;
    const SurveyAngleData* a = AngObsList[static_cast<std::size_t>(i)];
    double A[6] = {0, 0, 0, 0, 0, 0};
    int Ain[6] = {0, 0, 0, 0, 0, 0};
    if (std::isnan(Cal_AngleCoefficients(GetPointNumber(a->StationName), GetPointNumber(a->BackName),
                                         GetPointNumber(a->ForeName), A, Ain)))
        return 0.0;
    return RowRi(A, Ain, 6, PDir[static_cast<std::size_t>(AngleRow(i))]);
}

double ParamPlaneAdjust::Cal_AzimuthRi(int i) {
    if (!m_adjusted || i < 0 || i >= AziObsNum) return 0.0;
    const SurveyAzimuthData* z = AziObsList[static_cast<std::size_t>(i)];
    double A[4] = {0, 0, 0, 0};
    int Ain[4] = {0, 0, 0, 0};
    if (std::isnan(Cal_ab(GetPointNumber(z->StationName), GetPointNumber(z->TargetName), A, Ain))) return 0.0;
    return RowRi(A, Ain, 4, PDir[static_cast<std::size_t>(AzimuthRow(i))]);
}

double ParamPlaneAdjust::Cal_SidRi(int k1, int k2) {
    if (!m_adjusted) return 0.0;
    const int g = GetSidSeriNum(k1, k2);
    if (g < 0 || g >= SidNum) return 0.0;
    double A[4] = {0, 0, 0, 0};
    int Ain[4] = {0, 0, 0, 0};
    if (std::isnan(Cal_cd(k1, k2, A, Ain))) return 0.0;
    const double q = QuadraticForm(A, Ain, 4);
    return 1.0 - PSid[static_cast<std::size_t>(g)] * q;
}

// ---------------------------------------------------------------------------------------------------------
// Relative accuracy

bool ParamPlaneAdjust::Contains(const std::vector<SPEPName*>& SENListArray, const SPEPName* SEN) {
    for (const SPEPName* p : SENListArray)
        if ((p->SPName == SEN->SPName && p->EPName == SEN->EPName) ||
            (p->SPName == SEN->EPName && p->EPName == SEN->SPName))
            return true;
    return false;
}

bool ParamPlaneAdjust::Contains(const std::vector<Point2D*>& PointList, const std::string& pName) {
    for (const Point2D* p : PointList)
        if (p && p->PointName == pName) return true;
    return false;
}

bool ParamPlaneAdjust::Contains(const std::vector<std::unique_ptr<Point2D>>& PointList, const std::string& pName) {
    for (const auto& p : PointList)
        if (p && p->PointName == pName) return true;
    return false;
}

std::vector<SPEPName*> ParamPlaneAdjust::SrchRelAcyPName() {
    std::vector<SPEPName*> list;
    // A line is the unordered pair of its ends: of their point numbers where both are network points (one
    // number per name), of the names otherwise.
    std::unordered_set<std::uint64_t> seenPoints;
    std::unordered_set<std::pair<std::string, std::string>, NamePairHash> seen;
    auto add = [&](const std::string& sp, const std::string& ep, int k1, int k2) {
        if (k1 >= 0 && k2 >= 0) {
            if (!seenPoints.insert(PairKey(std::min(k1, k2), std::max(k1, k2))).second) return;
        } else if (!seen.insert(Unordered(sp, ep)).second) {
            return;
        }
        auto p = std::make_unique<SPEPName>();
        p->SPName = sp;
        p->EPName = ep;
        list.push_back(p.release());
    };
    auto byName = [&](const std::string& sp, const std::string& ep) { add(sp, ep, GetPointNumber(sp), GetPointNumber(ep)); };
    seenPoints.reserve(DirObsList.size() + SidObsList.size());
    for (std::size_t g = 0; g < DirObsList.size(); ++g) {
        const auto [k1, k2] = DirRowPoints(g);
        add(DirObsList[g]->StationName, DirObsList[g]->TargetName, k1, k2);
    }
    for (std::size_t g = 0; g < SidObsList.size(); ++g) {
        const auto [k1, k2] = SidRowPoints(g);
        add(SidObsList[g]->StationName, SidObsList[g]->TargetName, k1, k2);
    }
    // An angle's two legs and an azimuth's line are observed lines too (after the stated ones).
    for (const SurveyAngleData* a : AngObsList) {
        byName(a->StationName, a->BackName);
        byName(a->StationName, a->ForeName);
    }
    for (const SurveyAzimuthData* z : AziObsList) byName(z->StationName, z->TargetName);
    return list;
}

std::vector<SPEPName*> ParamPlaneAdjust::SrchRelAcyStaObs(double raDist) {
    std::vector<SPEPName*> list;
    if (!initAdjData || !(raDist > 0.0)) return list;  // d < raDist never holds
    std::unordered_set<std::string> known;
    for (const auto& k : initAdjData->KnownPoints)
        if (k) known.insert(k->PointName);
    // Per point number: a known point's name (no relative accuracy is listed for it).
    std::vector<char> knownPoint(ApproxCoords.size(), 0);
    for (std::size_t k = 0; k < ApproxCoords.size(); ++k)
        knownPoint[k] = ApproxCoords[k] && known.count(ApproxCoords[k]->PointName) ? 1 : 0;
    // A pair listed already: the unordered pair of its point numbers (one number per name).
    std::unordered_set<std::uint64_t> seen;
    // Cells a little larger than the radius: two points closer than raDist lie in the same or in
    // neighbouring cells whatever the rounding of x/cell.
    const double cell = raDist * (1.0 + 1e-9);
    std::vector<std::pair<int, int>> pairs;
    std::unordered_map<std::uint64_t, std::vector<int>> grid;
    auto search = [&](const std::vector<const std::string*>& targets, const std::vector<int>& numbers) {
        const int count = static_cast<int>(targets.size());
        std::vector<const Point2D*> pts(static_cast<std::size_t>(count), nullptr);
        for (int i = 0; i < count; ++i) {
            const int k = numbers[static_cast<std::size_t>(i)];
            if (k >= 0 && !knownPoint[static_cast<std::size_t>(k)]) pts[static_cast<std::size_t>(i)] = ApproxCoords[static_cast<std::size_t>(k)];
        }
        pairs.clear();
        auto test = [&](int i, int j) {
            if (SurveyBaseAlogorithm::CalDistance(pts[static_cast<std::size_t>(i)], pts[static_cast<std::size_t>(j)]) < raDist)
                pairs.emplace_back(i, j);
        };
        bool useGrid = count > 16 && std::isfinite(cell);
        std::vector<std::pair<std::int64_t, std::int64_t>> cellOf(static_cast<std::size_t>(count));
        if (useGrid)
            for (int i = 0; i < count && useGrid; ++i) {
                const Point2D* p = pts[static_cast<std::size_t>(i)];
                if (!p) continue;
                const double cx = std::floor(p->X / cell), cy = std::floor(p->Y / cell);
                if (!(std::fabs(cx) < 1e15) || !(std::fabs(cy) < 1e15)) useGrid = false;
                cellOf[static_cast<std::size_t>(i)] = {static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy)};
            }
        if (!useGrid) {
            for (int i = 0; i + 1 < count; ++i)
                if (pts[static_cast<std::size_t>(i)])
                    for (int j = i + 1; j < count; ++j)
                        if (pts[static_cast<std::size_t>(j)]) test(i, j);
        } else {
            auto key = [](std::int64_t x, std::int64_t y) {
                return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
            };
            grid.clear();
            for (int i = 0; i < count; ++i)
                if (pts[static_cast<std::size_t>(i)])
                    grid[key(cellOf[static_cast<std::size_t>(i)].first, cellOf[static_cast<std::size_t>(i)].second)].push_back(i);
            for (int i = 0; i < count; ++i) {
                if (!pts[static_cast<std::size_t>(i)]) continue;
                const auto [cx, cy] = cellOf[static_cast<std::size_t>(i)];
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    for (std::int64_t dy = -1; dy <= 1; ++dy) {
                        const auto it = grid.find(key(cx + dx, cy + dy));
                        if (it == grid.end()) continue;
                        for (int j : it->second) {
                            // A hash collision of two far cells only adds candidates; the distance decides.
                            if (j > i && cellOf[static_cast<std::size_t>(j)].first == cx + dx &&
                                cellOf[static_cast<std::size_t>(j)].second == cy + dy)
                                test(i, j);
                        }
                    }
            }
            std::sort(pairs.begin(), pairs.end());
        }
        for (const auto& [i, j] : pairs) {
            const std::string& a = *targets[static_cast<std::size_t>(i)];
            const std::string& b = *targets[static_cast<std::size_t>(j)];
            const int ka = numbers[static_cast<std::size_t>(i)], kb = numbers[static_cast<std::size_t>(j)];
            if (!seen.insert(PairKey(std::min(ka, kb), std::max(ka, kb))).second) continue;
            auto p = std::make_unique<SPEPName>();
            p->SPName = a;
            p->EPName = b;
            list.push_back(p.release());
        }
    };
    std::vector<const std::string*> targets;
    std::vector<int> numbers;
    std::size_t dirRow = 0, sidRow = 0;  // the rows of DirObsList and SidObsList run through the stations
    for (const auto& st : initAdjData->ObserverValues) {
        if (!st) continue;
        targets.clear();
        numbers.clear();
        for (const auto& d : st->DirValues) {
            targets.push_back(&d->TargetName);
            numbers.push_back(DirRowPoints(dirRow++).second);
        }
        search(targets, numbers);
        targets.clear();
        numbers.clear();
        for (const auto& s : st->SideValus) {
            targets.push_back(&s->TargetName);
            numbers.push_back(SidRowPoints(sidRow++).second);
        }
        search(targets, numbers);
    }
    return list;
}

void ParamPlaneAdjust::CalRelAcy(const std::vector<SPEPName*>& SENList, std::vector<RelativeAccuracy*>& CRAList) {
    CRAList.clear();
    if (!m_adjusted) return;
    std::vector<std::pair<int, int>> ends(SENList.size());
    {
        // All the pairs' cofactors at hand first (sparse path: into the factor's pattern, one
        // re-factorisation at most); a failed one leaves no records, rather than figures without cofactors.
        // The pairs' point numbers once, looked up on the library's threads (each its own slot).
        ForEachRecord(SENList.size(), [&](std::size_t n) {
            const SPEPName* sen = SENList[n];
            ends[n] = {GetPointNumber(sen->SPName), GetPointNumber(sen->EPName)};
        });
        std::vector<std::pair<int, int>> points;
        points.reserve(SENList.size());
        for (const auto& [i1, i2] : ends)
            if (i1 >= 0 && i2 >= 0) points.emplace_back(i1, i2);
        if (!EnsurePointPairs(points)) return;
    }
    EnsureQxx();
    if (m_system) m_system->PrepareReads();
    const double s0 = UnitWeight;
    auto q = [this](int i, int j) { return QxxEntry(i, j); };
    FormRecords(SENList.size(), CRAList, [&](std::size_t n) -> std::unique_ptr<RelativeAccuracy> {
        const SPEPName* sen = SENList[n];
        const auto [i1, i2] = ends[n];
        if (i1 < 0 || i2 < 0) return nullptr;  // not a network point: no record
        auto rec = std::make_unique<RelativeAccuracy>();
        rec->SP = sen->SPName;
        rec->EP = sen->EPName;
        const Point2D* p1 = ApproxCoords[static_cast<std::size_t>(i1)];
        const Point2D* p2 = ApproxCoords[static_cast<std::size_t>(i2)];
        rec->A = Angle::RAD2DMS(SurveyBaseAlogorithm::CalculteAzimuth(p1, p2));
        double a[4] = {0, 0, 0, 0};
        int k[4] = {0, 0, 0, 0};
        Cal_ab(i1, i2, a, k);
        // (a known point has no unknowns: its coefficients are zero and its indices placeholders, whose
        // cofactors are not read; the terms they would give are exact zeros.)
        const bool isNew[4] = {i1 >= KnPNum, i1 >= KnPNum, i2 >= KnPNum, i2 >= KnPNum};
        double Q4[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) Q4[r][c] = isNew[r] && isNew[c] ? q(k[r], k[c]) : 0.0;
        double qa = 0.0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) qa += a[r] * Q4[r][c] * a[c];
        if (std::fabs(qa) < 1e-14) qa = 1e-14;
        rec->MA = std::sqrt(qa) * s0;
        rec->S = SurveyBaseAlogorithm::CalDistance(p1, p2);
        double cc[4] = {0, 0, 0, 0};
        int kc[4] = {0, 0, 0, 0};
        Cal_cd(i1, i2, cc, kc);
        double qs = 0.0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) qs += cc[r] * Q4[r][c] * cc[c];
        if (std::fabs(qs) < 1e-14) qs = 1e-14;
        rec->MS = std::sqrt(qs) * s0 * 10.0;
        // 1/N of the distance, N saturated to the int32 range (two known points give MS at its floor).
        const double ratio = std::floor(rec->S * 1000.0 / rec->MS);
        if (std::isnan(ratio))
            rec->SDivMS = 0;
        else if (ratio >= static_cast<double>(INT_MAX))
            rec->SDivMS = INT_MAX;
        else if (ratio <= static_cast<double>(INT_MIN))
            rec->SDivMS = INT_MIN;
        else
            rec->SDivMS = static_cast<int>(ratio);
        // Transverse error MA·S/ρ (m → mm) combined with the longitudinal one.
        const double tr = rec->MA * 1000.0 * rec->S / RHO_SECONDS;
        rec->M = std::sqrt(tr * tr + rec->MS * rec->MS);
        // Relative error ellipse from the cofactors of the coordinate difference.
        const bool new1 = i1 >= KnPNum, new2 = i2 >= KnPNum;
        const int u1 = i1 - KnPNum, u2 = i2 - KnPNum;
        const double qx1x1 = new1 ? q(2 * u1, 2 * u1) : 0.0, qx1y1 = new1 ? q(2 * u1, 2 * u1 + 1) : 0.0,
                     qy1y1 = new1 ? q(2 * u1 + 1, 2 * u1 + 1) : 0.0;
        const double qx2x2 = new2 ? q(2 * u2, 2 * u2) : 0.0, qx2y2 = new2 ? q(2 * u2, 2 * u2 + 1) : 0.0,
                     qy2y2 = new2 ? q(2 * u2 + 1, 2 * u2 + 1) : 0.0;
        const bool both = new1 && new2;
        const double qx1x2 = both ? q(2 * u1, 2 * u2) : 0.0, qx1y2 = both ? q(2 * u1, 2 * u2 + 1) : 0.0,
                     qy1x2 = both ? q(2 * u1 + 1, 2 * u2) : 0.0, qy1y2 = both ? q(2 * u1 + 1, 2 * u2 + 1) : 0.0;
        const double qdxdx = qx1x1 + qx2x2 - 2.0 * qx1x2;
        const double qdydy = qy1y1 + qy2y2 - 2.0 * qy1y2;
        const double qdxdy = qx1y1 + qx2y2 - qx1y2 - qy1x2;
        const double K = std::sqrt(4.0 * qdxdy * qdxdy + (qdxdx - qdydy) * (qdxdx - qdydy));
        double e = qdxdx + qdydy + K;
        if (std::fabs(e) < 1e-14) e = 1e-14;
        double f = std::fabs(qdxdx + qdydy - K);
        if (f < 1e-14) f = 1e-14;
        rec->E = std::sqrt(s0 * 0.5 * s0 * e) * 10.0;
        rec->F = std::sqrt(s0 * 0.5 * s0 * f) * 10.0;
        rec->T = Angle::RAD2DMS(0.5 * SurveyBaseAlogorithm::CalculteAzimuth(qdxdx - qdydy, 2.0 * qdxdy));
        return rec;
    });
}

namespace {
// The pair list a search returns, freed however the evaluation ends (a failure inside it is thrown).
struct OwnedPairs {
    std::vector<SPEPName*> list;
    ~OwnedPairs() {
        for (SPEPName* p : list) delete p;
    }
};
}  // namespace

void ParamPlaneAdjust::CalRelAcyByObs(std::vector<RelativeAccuracy*>& CRAList) {
    const OwnedPairs pairs{SrchRelAcyPName()};
    CalRelAcy(pairs.list, CRAList);
}

void ParamPlaneAdjust::CalRelAcyBySrchDist(double raDist, std::vector<RelativeAccuracy*>& CRAList) {
    const OwnedPairs pairs{SrchRelAcyStaObs(raDist)};
    CalRelAcy(pairs.list, CRAList);
}

}  // namespace Quenor_Engine
