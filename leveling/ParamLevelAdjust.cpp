#include "leveling/ParamLevelAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "foundation/CodePage.h"
#include "foundation/ParallelRecords.h"
#include "foundation/Resources.h"

namespace Quenor_Engine {

namespace {

/// Terms of DX = Q·W with a factor below this magnitude are skipped.
constexpr double DX_SMALL_TERM = 1e-14;

/// Shortest line length accepted with distance weights, km (1 mm): the weight 1/Dist stays below 1e6.
constexpr double MIN_LINE_LENGTH = ParamLevelAdjust::MinLineLength;
/// Longest line length accepted with distance weights, km.
constexpr double MAX_LINE_LENGTH = ParamLevelAdjust::MaxLineLength;

/// Bit-for-bit equality of two doubles (NaN equals the same NaN).
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// "SP->EP," for the lists of offending observations in the messages.
std::string LineLabel(const ElevationDifference& o) { return o.SP + "->" + o.EP + ","; }

std::string IllConditionedMessage() {
    return Gbk("平差法方程病态，解算结果不可靠，请检查路线长度、测站数与高差观测值");
}

std::string ExceptionText(const std::exception& e) {
    const char* what = e.what();
    return (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
}

}  // namespace

ParamLevelAdjust::ParamLevelAdjust(const std::vector<ElevationDifference>& levelDiffObs,
                                   const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType)
    : LevelMeasAdjustBaseInfo(levelDiffObs, knHeights, levelWgType),
      WeightType(levelWgType) {
    ObsNum = static_cast<int>(LevelDiffObs.size());
    KnownNum = static_cast<int>(KnHeights.size());
    CalTotalPoint();
}

ParamLevelAdjust::~ParamLevelAdjust() = default;

// ---------------------------------------------------------------------------------------------------------
// Point list

void ParamLevelAdjust::CalTotalPoint() {
    ApproxHeights.clear();
    std::unordered_set<std::string> named;
    for (const auto& k : KnHeights) {
        ApproxHeights.push_back(std::make_unique<KnownHeightPoint>(*k));
        named.insert(k->PName);
    }
    auto addPoint = [&](const std::string& name) {
        if (named.insert(name).second) {
            auto p = std::make_unique<KnownHeightPoint>();
            p->PName = name;
            p->H = NO_HEIGHT;
            ApproxHeights.push_back(std::move(p));
        }
    };
    for (const auto& o : LevelDiffObs) {
        addPoint(o->SP);
        addPoint(o->EP);
    }
    // Without benchmarks the network is seeded at the start point of its first combined observation.
    // (A benchmark is never re-seeded, whatever height it was given.)
    if (KnHeights.empty() && !ApproxHeights.empty() && !HasHeight(ApproxHeights.front()->H))
        ApproxHeights.front()->H = 0.0;
    PointSortByName();
    ObsNum = static_cast<int>(LevelDiffObs.size());
    TotalPointNum = static_cast<int>(ApproxHeights.size());
    ParamNum = TotalPointNum - KnownNum;
    m_knownCount = KnHeights.size();
    IndexPoints();
}

bool ParamLevelAdjust::PointSortByName() {
    // The unknown points have distinct names, so any sort gives the one ascending byte order.
    const std::size_t first = std::min(KnHeights.size(), ApproxHeights.size());
    std::sort(ApproxHeights.begin() + static_cast<std::ptrdiff_t>(first), ApproxHeights.end(),
              [](const std::unique_ptr<KnownHeightPoint>& x, const std::unique_ptr<KnownHeightPoint>& y) {
                  return x->PName < y->PName;
              });
    return true;
}

void ParamLevelAdjust::IndexPoints() {
    m_pointIndex.clear();
    m_pointIndex.reserve(ApproxHeights.size());
    for (std::size_t p = 0; p < ApproxHeights.size(); ++p)
        m_pointIndex[ApproxHeights[p]->PName] = static_cast<int>(p);  // the last of equal names wins
    m_obsSP.resize(LevelDiffObs.size());
    m_obsEP.resize(LevelDiffObs.size());
    ForEachRecord(LevelDiffObs.size(), [&](std::size_t k) {
        m_obsSP[k] = GetPointNumber(LevelDiffObs[k]->SP);
        m_obsEP[k] = GetPointNumber(LevelDiffObs[k]->EP);
    });
}

int ParamLevelAdjust::GetPointNumber(const std::string& pName) const {
    const auto it = m_pointIndex.find(pName);
    return it == m_pointIndex.end() ? -1 : it->second;
}

std::int64_t ParamLevelAdjust::GetIndex(int row, int col) {
    const std::int64_t r = row >= col ? row : col;
    const std::int64_t c = row >= col ? col : row;
    return r * (r + 1) / 2 + c;
}

// ---------------------------------------------------------------------------------------------------------
// The cached point numbers against the public lists

int ParamLevelAdjust::FixedPointCount() const { return static_cast<int>(KnHeights.size()); }

bool ParamLevelAdjust::NetworkInStep() const {
    const std::size_t n = LevelDiffObs.size();
    const std::size_t m = ApproxHeights.size();
    if (ObsNum < 0 || static_cast<std::size_t>(ObsNum) != n || m_obsSP.size() != n || m_obsEP.size() != n)
        return false;
    if (TotalPointNum < 0 || static_cast<std::size_t>(TotalPointNum) != m) return false;
    if (KnownNum != FixedPointCount() || KnownNum > TotalPointNum || ParamNum != TotalPointNum - KnownNum)
        return false;
    if (KnHeights.size() != m_knownCount || m_knownCount > m) return false;
    for (const auto& h : ApproxHeights)
        if (!h) return false;
    // The benchmarks head the point list with their names and heights.
    for (std::size_t p = 0; p < m_knownCount; ++p) {
        const KnownHeightPoint* k = KnHeights[p].get();
        if (!k || k->PName != ApproxHeights[p]->PName) return false;
        // (a height in the "none yet" range is refused by the input checks; propagation may fill it)
        if (HasHeight(k->H) && !SameBits(k->H, ApproxHeights[p]->H)) return false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const ElevationDifference* o = LevelDiffObs[k].get();
        const int a = m_obsSP[k];
        const int b = m_obsEP[k];
        if (!o || a < 0 || b < 0 || static_cast<std::size_t>(a) >= m || static_cast<std::size_t>(b) >= m) return false;
        if (ApproxHeights[static_cast<std::size_t>(a)]->PName != o->SP) return false;
        if (ApproxHeights[static_cast<std::size_t>(b)]->PName != o->EP) return false;
    }
    for (const auto& o : OriLevelDiffObs)
        if (!o) return false;
    return true;
}

std::string ParamLevelAdjust::StaleMessage() {
    return Gbk("水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象");
}

bool ParamLevelAdjust::CheckNetworkInStep() {
    if (NetworkInStep()) return true;
    ErrorMsg = StaleMessage();
    return false;
}

bool ParamLevelAdjust::ResultsInStep() const {
    if (!NetworkInStep()) return false;
    const std::size_t n = static_cast<std::size_t>(ObsNum);
    const std::size_t t = static_cast<std::size_t>(ParamNum);
    if (AdjustedHeights.size() != static_cast<std::size_t>(TotalPointNum)) return false;
    for (const auto& h : AdjustedHeights)
        if (!h) return false;
    if (V.size() != n || P.size() != n || t != static_cast<std::size_t>(ParamNum)) return false;
    return m_system && m_system->Factorised() && m_system->Order() == ParamNum;
}

double ParamLevelAdjust::GetWeight(int i, int j) const {
    if (i != j || i < 0 || static_cast<std::size_t>(i) >= P.size()) return 0.0;
    return P[static_cast<std::size_t>(i)];
}

bool ParamLevelAdjust::CheckArrays(bool inStep) {
    if (inStep) return true;
    ErrorMsg = Gbk("平差中间数组与水准网的大小不一致，请按顺序运行平差的各个步骤");
    return false;
}

double ParamLevelAdjust::WorkArrayBytes(std::int64_t n, std::int64_t t) {
    const double dn = static_cast<double>(n);
    const double dt = static_cast<double>(t);
    // Three packed arrays (N, its inverse, Qxx: t(t+1)/2 each); the design rows B and the weighted rows
    // BᵀP (n + 1 row starts of 8 bytes and at most 2n coefficients of 4 + 8 bytes each: 8n + 2 doubles'
    // worth together) and the diagonal P, L, V (3n); W, DX and the pivots (3t) and the inversion's work
    // strips (3·48 doubles per unknown).
    return 8.0 * (1.5 * dt * (dt + 1.0) + 11.0 * dn + 147.0 * dt + 2.0);
}

double ParamLevelAdjust::SparseWorkArrayBytes(std::int64_t n, std::int64_t t) {
    const double dn = static_cast<double>(n);
    const double dt = static_cast<double>(t);
    // Entries of the factor (and of its selected inverse, on the same pattern): the fill of a minimum-
    // degree ordering of a map-like network, never more than the whole triangle.
    const double lg = std::log2(dt + 1.0);
    const double fill = std::min(0.5 * dt * (dt + 1.0), 0.2 * dt * lg * lg + dn);
    return 8.0 * (11.0 * dn + 2.0) + 8.0 * 24.0 * dt + 2.0 * (12.0 * (dt + dn) + 8.0 * (dt + 1.0)) + 20.0 * fill;
}

double ParamLevelAdjust::MemoryEstimate(std::int64_t n, std::int64_t t, SolverChoice choice) {
    t = std::max<std::int64_t>(t, 0);
    const int unknowns = static_cast<int>(std::min<std::int64_t>(t, std::numeric_limits<int>::max()));
    return UseSparseSolver(choice, unknowns) ? SparseWorkArrayBytes(n, t) : WorkArrayBytes(n, t);
}

double ParamLevelAdjust::MemoryCeilingBytes() { return Resources::MemoryBudget(); }

bool ParamLevelAdjust::CheckSize() {
    const double need = MemoryEstimate(ObsNum, ParamNum, m_choice);
    const double ceiling = MemoryCeilingBytes();
    if (need <= ceiling) return true;
    const auto mib = [](double bytes) { return std::to_string(static_cast<long long>(std::ceil(bytes / 1048576.0))); };
    ErrorMsg = Gbk("水准网规模过大（") + std::to_string(ObsNum) + Gbk("个观测值、") + std::to_string(ParamNum) +
               Gbk("个未知数），平差数组需要约") + mib(need) + Gbk("MB内存，超过上限") + mib(ceiling) + "MB";
    return false;
}

bool ParamLevelAdjust::Contains(const std::vector<std::unique_ptr<KnownHeightPoint>>& heightLS, const std::string& pName) {
    for (const auto& h : heightLS)
        if (h->PName == pName) return true;
    return false;
}

int ParamLevelAdjust::GetOppositeNumber(const std::vector<std::unique_ptr<OppositeElevationDifference>>& oppositeLdiffs,
                                        const ElevationDifference& levelDiff) {
    for (std::size_t k = 0; k < oppositeLdiffs.size(); ++k) {
        const auto& r = *oppositeLdiffs[k];
        if ((r.SP == levelDiff.SP && r.EP == levelDiff.EP) || (r.SP == levelDiff.EP && r.EP == levelDiff.SP))
            return static_cast<int>(k);
    }
    return -1;
}

bool ParamLevelAdjust::HasAllApproxHeights() const {
    if (ApproxHeights.empty()) return false;
    for (const auto& h : ApproxHeights)
        if (!HasHeight(h->H)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Approximate heights

bool ParamLevelAdjust::CalApproxH0() {
    try {
        return RunApproxH0();
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionText(e);
        return false;
    }
}

bool ParamLevelAdjust::RunApproxH0() {
    if (!CheckNetworkInStep()) return false;
    // Heights computed before: every point has one. (Testing only the last point is not enough: in a
    // network without benchmarks the seeded point can sort last.)
    if (HasAllApproxHeights()) return true;
    const int knCount = static_cast<int>(KnHeights.size());
    const int needed = TotalPointNum - knCount;
    int count = 0;  // points after the benchmarks that have a height: the seeded one, or none
    for (int p = knCount; p < TotalPointNum; ++p)
        if (HasHeight(ApproxHeights[static_cast<std::size_t>(p)]->H)) ++count;
    for (int pass = 1;; ++pass) {
        int assigned = 0;
        for (std::size_t k = 0; k < LevelDiffObs.size(); ++k) {
            const int a = m_obsSP[k];
            const int b = m_obsEP[k];
            if (a < 0 || b < 0) {  // a name missing from the point list: the lists are out of step
                ErrorMsg = StaleMessage();
                return false;
            }
            KnownHeightPoint& pa = *ApproxHeights[static_cast<std::size_t>(a)];
            KnownHeightPoint& pb = *ApproxHeights[static_cast<std::size_t>(b)];
            const double h = LevelDiffObs[k]->DiffValue;
            if (HasHeight(pa.H) && !HasHeight(pb.H)) {
                pb.H = pa.H + h;
                ++count;
                ++assigned;
            } else if (HasHeight(pb.H) && !HasHeight(pa.H)) {
                pa.H = pb.H - h;
                ++count;
                ++assigned;
            }
        }
        if (count >= needed) return true;
        // A pass that reaches no new point cannot be followed by one that does.
        if (pass > ParamNum || assigned == 0) {
            std::string msg = Gbk("下列点无法计算出概略高程:\r\n");
            for (const auto& h : ApproxHeights)
                if (!HasHeight(h->H)) msg += h->PName + ",";
            ErrorMsg = msg;
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Adjustment

bool ParamLevelAdjust::CheckInput() {
    if (!CheckNetworkInStep()) return false;
    if (OriLevelDiffObs.empty() || LevelDiffObs.empty()) {
        ErrorMsg = Gbk("水准网中没有高差观测值");
        return false;
    }
    std::string names;
    auto fail = [this, &names](const char* text) {
        if (names.empty()) return false;
        ErrorMsg = Gbk(text) + names;
        return true;
    };
    for (const auto& k : KnHeights)
        if (!std::isfinite(k->H)) names += k->PName + ",";
    if (fail("下列已知点高程不是有限数:\r\n")) return false;
    // A benchmark at or below the sentinel limit would count as a point without height and be overwritten.
    for (const auto& k : KnHeights)
        if (!HasHeight(k->H)) names += k->PName + ",";
    if (fail("下列已知点高程不高于-999999m，不能作为已知高程:\r\n")) return false;
    for (const auto& k : KnHeights)
        if (k->H > MaxHeight) names += k->PName + ",";
    if (fail("下列已知点高程高于999999m，不能作为已知高程:\r\n")) return false;
    // One name given twice with different heights: which one holds cannot be told. Equal duplicates pass
    // (the later record is the one the observations reach).
    {
        std::unordered_map<std::string, double> first;
        std::unordered_set<std::string> listed;
        for (const auto& k : KnHeights) {
            const auto [it, added] = first.emplace(k->PName, k->H);
            if (!added && it->second != k->H && listed.insert(k->PName).second) names += k->PName + ",";
        }
    }
    if (fail("下列已知点名称重复且高程不同:\r\n")) return false;

    // The observations as measured, then the combined ones (public, so they are checked as well).
    for (const auto* list : {&OriLevelDiffObs, &LevelDiffObs}) {
        for (const auto& o : *list)
            if (!std::isfinite(o->DiffValue)) names += LineLabel(*o);
        if (fail("下列高差观测值不是有限数:\r\n")) return false;
        for (const auto& o : *list)
            if (std::fabs(o->DiffValue) > MaxHeightDifference) names += LineLabel(*o);
        if (fail("下列高差观测值的绝对值大于100000m:\r\n")) return false;
        if (WeightType == LWTStationNumber) {
            for (const auto& o : *list)
                if (o->StaNum <= 0) names += LineLabel(*o);
            if (fail("下列高差观测值的测站数不是正数:\r\n")) return false;
            // The length does not weight the lines here (0 = not recorded), but it is summed and searched.
            for (const auto& o : *list)
                if (!(o->Dist >= 0.0) || !std::isfinite(o->Dist)) names += LineLabel(*o);
            if (fail("下列高差观测值的路线长度为负数或不是有限数:\r\n")) return false;
        } else {
            for (const auto& o : *list)
                if (!(o->Dist > 0.0) || !std::isfinite(o->Dist)) names += LineLabel(*o);
            if (fail("下列高差观测值的路线长度不是正数:\r\n")) return false;
            for (const auto& o : *list)
                if (o->Dist < MIN_LINE_LENGTH) names += LineLabel(*o);
            if (fail("下列高差观测值的路线长度小于0.000001km(1mm):\r\n")) return false;
            for (const auto& o : *list)
                if (o->Dist > MAX_LINE_LENGTH) names += LineLabel(*o);
            if (fail("下列高差观测值的路线长度大于100000km:\r\n")) return false;
        }
        for (const auto& o : *list)
            if (o->SP == o->EP) names += LineLabel(*o);
        if (fail("下列高差观测值的起点与终点相同:\r\n")) return false;
    }
    return CheckDatum();
}

bool ParamLevelAdjust::CheckDatum() {
    if (!HasDatum()) {
        ErrorMsg = Gbk("水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差");
        return false;
    }
    return true;
}

bool ParamLevelAdjust::HasDatum() const { return !KnHeights.empty(); }

bool ParamLevelAdjust::LeastSquareAdust() {
    try {
        return RunAdjustment();
    } catch (const CodePageError&) {
        m_adjusted = false;
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        m_adjusted = false;
        ErrorMsg = ExceptionText(e);
        return false;
    }
}

bool ParamLevelAdjust::RunAdjustment() {
    if (!CheckInput()) return false;
    if (!CheckSize()) return false;
    if (!CalApproxH0()) return false;
    m_adjusted = false;  // from here on the arrays are being replaced
    if (!CalB() || !CalP() || !CalL()) return false;
    if (!CalBTPBAndBTPL()) return false;
    if (!CalDX()) return false;
    for (double dx : DX) {
        if (!std::isfinite(dx)) {
            ErrorMsg = Gbk("平差计算结果不是有限数，请检查观测值");
            return false;
        }
    }
    AdjustedHeights.clear();
    AdjustedHeights.reserve(ApproxHeights.size());
    for (int p = 0; p < TotalPointNum; ++p) {
        const KnownHeightPoint& h0 = *ApproxHeights[static_cast<std::size_t>(p)];
        auto h = std::make_unique<KnownHeightPoint>();
        h->PName = h0.PName;
        h->H = p >= KnownNum ? h0.H + DX[static_cast<std::size_t>(p - KnownNum)] : h0.H;
        AdjustedHeights.push_back(std::move(h));
    }
    if (!CalVAndPVV()) return false;
    CalUnitWeight();
    if (!CalQxx()) return false;
    if (!CheckResults()) return false;
    m_adjusted = true;
    return true;
}

bool ParamLevelAdjust::CheckResults() {
    bool finite = std::isfinite(PVV) && std::isfinite(Sigma0);
    for (const auto& h : AdjustedHeights) finite = finite && std::isfinite(h->H);
    for (double v : V) finite = finite && std::isfinite(v);
    // The diagonal of Qxx gives the standard errors: finite, and not negative (a negative variance is
    // the inverse of a matrix that rounding has left indefinite).
    bool definite = true;
    if (finite) {
        // The diagonal read on the library's threads for a large network, then scanned in order.
        if (m_system) m_system->PrepareReads();
        std::vector<double> diagonal(static_cast<std::size_t>(ParamNum > 0 ? ParamNum : 0));
        ForEachRecord(diagonal.size(), [&](std::size_t j) { diagonal[j] = QxxEntry(static_cast<int>(j), static_cast<int>(j)); });
        for (std::size_t j = 0; j < diagonal.size() && finite; ++j) {
            const double q = diagonal[j];
            finite = std::isfinite(q);
            definite = definite && q >= 0.0;
        }
    }
    if (!finite) {
        ErrorMsg = Gbk("平差计算结果不是有限数，请检查观测值");
        return false;
    }
    if (!definite) {
        ErrorMsg = IllConditionedMessage();
        return false;
    }
    // The least-squares residuals satisfy the normal equations BᵀP·V = 0: at every unknown point the
    // weighted residuals of its lines balance. Rounding leaves an imbalance of the order of the height
    // resolution; an inversion that broke down (an ill-conditioned normal matrix) leaves one of the
    // order of the misclosures. Measured per point as Σ ±p·v / Σ p, in metres.
    const std::size_t t = static_cast<std::size_t>(ParamNum);
    std::vector<double> imbalance(t, 0.0);
    std::vector<double> weight(t, 0.0);
    for (int k = 0; k < ObsNum; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const double p = P[kk];
        const double pv = p * V[kk];
        const int a = m_obsSP[kk] - KnownNum;
        const int b = m_obsEP[kk] - KnownNum;
        if (a >= 0) {
            imbalance[static_cast<std::size_t>(a)] -= pv;
            weight[static_cast<std::size_t>(a)] += p;
        }
        if (b >= 0) {
            imbalance[static_cast<std::size_t>(b)] += pv;
            weight[static_cast<std::size_t>(b)] += p;
        }
    }
    for (std::size_t j = 0; j < t; ++j) {
        if (!(std::fabs(imbalance[j]) <= NormalEquationTolerance * weight[j])) {
            ErrorMsg = IllConditionedMessage();
            return false;
        }
    }
    return true;
}

bool ParamLevelAdjust::CalB() {
    if (!CheckNetworkInStep()) return false;
    B.Reset(ParamNum);
    B.Reserve(ObsNum, 2);
    for (int k = 0; k < ObsNum; ++k) {
        const int a = m_obsSP[static_cast<std::size_t>(k)];
        const int b = m_obsEP[static_cast<std::size_t>(k)];
        B.BeginRow();
        if (a >= KnownNum) B.Set(a - KnownNum, -1.0);
        if (b >= KnownNum) B.Set(b - KnownNum, 1.0);
        B.EndRow();
    }
    return true;
}

bool ParamLevelAdjust::CalP() {
    if (!CheckNetworkInStep()) return false;
    P.assign(static_cast<std::size_t>(ObsNum), 0.0);
    for (int k = 0; k < ObsNum; ++k) {
        const ElevationDifference& o = *LevelDiffObs[static_cast<std::size_t>(k)];
        P[static_cast<std::size_t>(k)] = WeightType == LWTStationNumber ? 1.0 / static_cast<double>(o.StaNum) : 1.0 / o.Dist;
    }
    return true;
}

bool ParamLevelAdjust::CalL() {
    if (!CheckNetworkInStep()) return false;
    L.assign(static_cast<std::size_t>(ObsNum), 0.0);
    for (std::size_t k = 0; k < L.size(); ++k) {
        const double h0a = ApproxHeights[static_cast<std::size_t>(m_obsSP[k])]->H;
        const double h0b = ApproxHeights[static_cast<std::size_t>(m_obsEP[k])]->H;
        L[k] = h0a + LevelDiffObs[k]->DiffValue - h0b;
    }
    return true;
}

bool ParamLevelAdjust::CalBTPBAndBTPL() {
    if (!CheckNetworkInStep()) return false;
    const int n = ObsNum;
    const int t = ParamNum;
    if (!CheckArrays(B.Rows() == n && B.Cols() == t && P.size() == static_cast<std::size_t>(n) &&
                     L.size() == static_cast<std::size_t>(n)))
        return false;
    // The system is made here for this network's size and the choice: the later steps use it.
    m_system.reset();
    m_system = NormalSystem::Create(m_choice, t, NormalArrays{&InvBTPB, &Qxx}, DX_SMALL_TERM);
    // BᵀP held as P·B, one weighted row per observation; freed with this step like the dense work
    // matrices Bᵀ and BᵀP it stands for.
    DesignRows btp;
    NormalEquations::WeightRows(B, P, btp);
    m_system->FormNormal(btp, B, Normal());
    NormalEquations::RightHandSide(btp, L, t, BTPL);
    return true;
}

bool ParamLevelAdjust::CalDX() {
    if (!CheckNetworkInStep()) return false;
    const int t = ParamNum;
    if (!CheckArrays(m_system != nullptr && m_system->Order() == t && BTPL.size() == static_cast<std::size_t>(t)))
        return false;
    // InvBTPB = a copy of BTPB inverted in place; DX[i] = Σⱼ InvBTPB(i, j)·BTPL[j], j = 0 … t−1, skipping
    // a term with a factor below 1e-14 in magnitude (sparse path: the factorisation and two solves). The
    // input checks have secured the datum, so a singular N is one that rounding has broken.
    if (!m_system->Solve(Normal(), BTPL, DX)) {
        m_adjusted = false;  // the earlier results went with their factorisation
        ErrorMsg = m_system->Message() == NormalSingularMessage() ? IllConditionedMessage() : m_system->Message();
        return false;
    }
    return true;
}

bool ParamLevelAdjust::CalVAndPVV() {
    if (!CheckNetworkInStep()) return false;
    if (!CheckArrays(AdjustedHeights.size() == static_cast<std::size_t>(TotalPointNum) &&
                     P.size() == static_cast<std::size_t>(ObsNum)))
        return false;
    V.assign(static_cast<std::size_t>(ObsNum), 0.0);
    PVV = 0.0;
    for (int k = 0; k < ObsNum; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const double ha = AdjustedHeights[static_cast<std::size_t>(m_obsSP[kk])]->H;
        const double hb = AdjustedHeights[static_cast<std::size_t>(m_obsEP[kk])]->H;
        V[kk] = hb - ha - LevelDiffObs[kk]->DiffValue;
        PVV += P[kk] * (V[kk] * V[kk]);
    }
    return true;
}

void ParamLevelAdjust::CalUnitWeight() {
    const int r = ObsNum - ParamNum;
    Sigma0 = r >= 1 ? std::sqrt(PVV / r) : 0.0;
}

bool ParamLevelAdjust::CalQxx() {
    if (!CheckNetworkInStep()) return false;
    if (!CheckArrays(m_system != nullptr && m_system->Factorised() && m_system->Order() == ParamNum)) return false;
    // Qxx = a copy of InvBTPB.
    return FormCofactors(NormalDatum{});
}

bool ParamLevelAdjust::FormCofactors(const NormalDatum& datum) {
    if (!m_system->FormCofactors(&datum)) {
        ErrorMsg = m_system->Message();
        return false;
    }
    return true;
}

double ParamLevelAdjust::QxxEntry(int i, int j) const {
    return m_system ? m_system->Qxx(i, j) : std::numeric_limits<double>::quiet_NaN();
}

void ParamLevelAdjust::QxxLineColumn(int i, int j, std::vector<double>& col) const {
    // Qxx·bᵀ of the row b with +1 at j and −1 at i: 0.0 + Qxx(u, j) − Qxx(u, i) on the dense path.
    const int idx[2] = {j, i};
    const double coef[2] = {1.0, -1.0};
    if (m_system)
        m_system->QxxTimes(idx, coef, 2, col);
    else
        col.assign(static_cast<std::size_t>(ParamNum > 0 ? ParamNum : 0), std::numeric_limits<double>::quiet_NaN());
}

void ParamLevelAdjust::QxxColumn(int j, std::vector<double>& col) const {
    if (m_system)
        m_system->QxxColumn(j, col);
    else
        col.assign(static_cast<std::size_t>(ParamNum > 0 ? ParamNum : 0), std::numeric_limits<double>::quiet_NaN());
}

bool ParamLevelAdjust::MakeFullQxx() {
    if (!m_adjusted) {
        ErrorMsg = Gbk("水准网尚未成功平差，无法形成协因数阵");
        return false;
    }
    if (!ResultsUsable()) return false;
    if (m_system->FullCofactors(MemoryCeilingBytes(), false)) return true;
    ErrorMsg = m_system->Message();
    return false;
}

}  // namespace Quenor_Engine
