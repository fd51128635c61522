#include "leveling/ParamLevelAdjust.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"

namespace Quenor_Engine {

namespace {

/// Terms of DX = Q·W with a factor below this magnitude are skipped.
constexpr double DX_SMALL_TERM = 1e-14;

/// "SP->EP," for the lists of offending observations in the messages.
std::string LineLabel(const ElevationDifference& o) { return o.SP + "->" + o.EP + ","; }

std::string ExceptionText(const std::exception& e) {
    const char* what = e.what();
    return (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
}

}  // namespace

ParamLevelAdjust::ParamLevelAdjust(const std::vector<ElevationDifference>& levelDiffObs,
                                   const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType)
    : LevelMeasAdjustBaseInfo(levelDiffObs, knHeights, levelWgType), WeightType(levelWgType) {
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
    TotalPointNum = static_cast<int>(ApproxHeights.size());
    ParamNum = TotalPointNum - KnownNum;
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
    for (std::size_t k = 0; k < LevelDiffObs.size(); ++k) {
        m_obsSP[k] = GetPointNumber(LevelDiffObs[k]->SP);
        m_obsEP[k] = GetPointNumber(LevelDiffObs[k]->EP);
    }
}

int ParamLevelAdjust::GetPointNumber(const std::string& pName) const {
    const auto it = m_pointIndex.find(pName);
    return it == m_pointIndex.end() ? -1 : it->second;
}

int ParamLevelAdjust::GetIndex(int row, int col) { return CMatrix::GetIndex(row, col); }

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
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionText(e);
        return false;
    }
}

bool ParamLevelAdjust::RunApproxH0() {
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
            if (a < 0 || b < 0) return false;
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
    if (OriLevelDiffObs.empty() || LevelDiffObs.empty()) {
        ErrorMsg = Gbk("水准网中没有高差观测值");
        return false;
    }
    std::string names;
    for (const auto& k : KnHeights)
        if (!std::isfinite(k->H)) names += k->PName + ",";
    if (!names.empty()) {
        ErrorMsg = Gbk("下列已知点高程不是有限数:\r\n") + names;
        return false;
    }
    // A benchmark below the sentinel limit would count as a point without height and be overwritten.
    for (const auto& k : KnHeights)
        if (!HasHeight(k->H)) names += k->PName + ",";
    if (!names.empty()) {
        ErrorMsg = Gbk("下列已知点高程低于-999999m，不能作为已知高程:\r\n") + names;
        return false;
    }
    for (const auto& o : OriLevelDiffObs)
        if (!std::isfinite(o->DiffValue)) names += LineLabel(*o);
    if (!names.empty()) {
        ErrorMsg = Gbk("下列高差观测值不是有限数:\r\n") + names;
        return false;
    }
    if (WeightType == LWTStationNumber) {
        for (const auto& o : OriLevelDiffObs)
            if (o->StaNum <= 0) names += LineLabel(*o);
        if (!names.empty()) {
            ErrorMsg = Gbk("下列高差观测值的测站数不是正数:\r\n") + names;
            return false;
        }
    } else {
        for (const auto& o : OriLevelDiffObs)
            if (!(o->Dist > 0.0) || !std::isfinite(o->Dist)) names += LineLabel(*o);
        if (!names.empty()) {
            ErrorMsg = Gbk("下列高差观测值的路线长度不是正数:\r\n") + names;
            return false;
        }
    }
    for (const auto& o : OriLevelDiffObs)
        if (o->SP == o->EP) names += LineLabel(*o);
    if (!names.empty()) {
        ErrorMsg = Gbk("下列高差观测值的起点与终点相同:\r\n") + names;
        return false;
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
    } catch (const std::exception& e) {
        m_adjusted = false;
        ErrorMsg = ExceptionText(e);
        return false;
    }
}

bool ParamLevelAdjust::RunAdjustment() {
    if (!CheckInput()) return false;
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
    CalVAndPVV();
    CalUnitWeight();
    CalQxx();
    m_adjusted = true;
    return true;
}

bool ParamLevelAdjust::CalB() {
    B.Resize(ObsNum, ParamNum);
    for (int k = 0; k < ObsNum; ++k) {
        const int a = m_obsSP[static_cast<std::size_t>(k)];
        const int b = m_obsEP[static_cast<std::size_t>(k)];
        if (a >= KnownNum) B[k][a - KnownNum] = -1.0;
        if (b >= KnownNum) B[k][b - KnownNum] = 1.0;
    }
    return true;
}

bool ParamLevelAdjust::CalP() {
    P.Resize(ObsNum, ObsNum);
    for (int k = 0; k < ObsNum; ++k) {
        const ElevationDifference& o = *LevelDiffObs[static_cast<std::size_t>(k)];
        P[k][k] = WeightType == LWTStationNumber ? 1.0 / static_cast<double>(o.StaNum) : 1.0 / o.Dist;
    }
    return true;
}

bool ParamLevelAdjust::CalL() {
    L.assign(static_cast<std::size_t>(ObsNum), 0.0);
    for (std::size_t k = 0; k < L.size(); ++k) {
        const double h0a = ApproxHeights[static_cast<std::size_t>(m_obsSP[k])]->H;
        const double h0b = ApproxHeights[static_cast<std::size_t>(m_obsEP[k])]->H;
        L[k] = h0a + LevelDiffObs[k]->DiffValue - h0b;
    }
    return true;
}

bool ParamLevelAdjust::CalBTPBAndBTPL() {
    const int n = ObsNum;
    const int t = ParamNum;
    BTPB.assign(static_cast<std::size_t>(t) * static_cast<std::size_t>(t + 1) / 2, 0.0);
    BTPL.assign(static_cast<std::size_t>(t), 0.0);
    RowMatrix bt(t, n);
    RowMatrix btp(t, n);
    CMatrix::Transpose(B.Get(), n, t, bt.Get());
    CMatrix::Times(bt.Get(), t, n, P.Get(), n, btp.Get());
    CMatrix::TimesSsgj(btp.Get(), t, n, B.Get(), BTPB.data());
    CMatrix::Times(btp.Get(), t, n, L.data(), BTPL.data());
    return true;
}

bool ParamLevelAdjust::CalDX() {
    const int t = ParamNum;
    InvBTPB = BTPB;
    if (!CMatrix::Inverse(InvBTPB.data(), t)) {
        ErrorMsg = Gbk("平差法方程求逆失败，请确认法方程系数矩阵是否正确");
        return false;
    }
    DX.assign(static_cast<std::size_t>(t), 0.0);
    for (int i = 0; i < t; ++i) {
        double sum = 0.0;
        for (int j = 0; j < t; ++j) {
            const double q = InvBTPB[static_cast<std::size_t>(GetIndex(i, j))];
            const double w = BTPL[static_cast<std::size_t>(j)];
            if (std::fabs(q) < DX_SMALL_TERM || std::fabs(w) < DX_SMALL_TERM) continue;
            sum += q * w;
        }
        DX[static_cast<std::size_t>(i)] = sum;
    }
    return true;
}

bool ParamLevelAdjust::CalVAndPVV() {
    V.assign(static_cast<std::size_t>(ObsNum), 0.0);
    PVV = 0.0;
    for (int k = 0; k < ObsNum; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k);
        const double ha = AdjustedHeights[static_cast<std::size_t>(m_obsSP[kk])]->H;
        const double hb = AdjustedHeights[static_cast<std::size_t>(m_obsEP[kk])]->H;
        V[kk] = hb - ha - LevelDiffObs[kk]->DiffValue;
        PVV += P[k][k] * (V[kk] * V[kk]);
    }
    return true;
}

void ParamLevelAdjust::CalUnitWeight() {
    const int r = ObsNum - ParamNum;
    Sigma0 = r >= 1 ? std::sqrt(PVV / r) : 0.0;
}

bool ParamLevelAdjust::CalQxx() {
    Qxx = InvBTPB;
    return true;
}

}  // namespace Quenor_Engine
