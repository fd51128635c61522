// Accuracy of a parametric leveling adjustment and the per-kilometre accidental error from lines
// measured forth and back.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/ParallelRecords.h"
#include "leveling/ParamLevelAdjust.h"

namespace Quenor_Engine {

namespace {

/// Below this unit-weight error (metres) every standard error is reported as 0.
constexpr double SIGMA0_ZERO = 1e-11;

}  // namespace

bool ParamLevelAdjust::ResultsUsable() {
    if (!m_adjusted) return false;
    if (ResultsInStep()) return true;
    ErrorMsg = StaleMessage();
    return false;
}

std::unique_ptr<LevelParameterAccuracy> ParamLevelAdjust::CalParaAcy() {
    if (!ResultsUsable()) return nullptr;
    auto acy = std::make_unique<LevelParameterAccuracy>();
    acy->Sigma = Sigma0 * 1000.0;
    acy->R = ObsNum - ParamNum;
    acy->Ri = static_cast<double>(acy->R) / ObsNum;
    acy->PVV = PVV * 1000000.0;
    acy->KnPNum = static_cast<int>(KnHeights.size());
    acy->UknPNum = TotalPointNum - acy->KnPNum;
    acy->LuNumber = ObsNum;
    double sumDist = 0.0;
    for (const auto& o : LevelDiffObs) sumDist += o->Dist;
    acy->SumDist = sumDist;
    return acy;
}

bool ParamLevelAdjust::CalLevelPointAccuracy(std::vector<std::unique_ptr<LevelPointAccuracy>>& levelPointAccys) {
    levelPointAccys.clear();
    if (!ResultsUsable()) return false;
    // Each point's record by itself (on several threads for a large network): the same figures.
    if (m_system) m_system->PrepareReads();
    std::vector<std::unique_ptr<LevelPointAccuracy>> recs(AdjustedHeights.size());
    ForEachRecord(recs.size(), [&](std::size_t pp) {
        const int p = static_cast<int>(pp);
        auto acy = std::make_unique<LevelPointAccuracy>();
        acy->PName = AdjustedHeights[static_cast<std::size_t>(p)]->PName;
        acy->H = AdjustedHeights[static_cast<std::size_t>(p)]->H;
        if (p >= KnownNum && !(Sigma0 < SIGMA0_ZERO)) {
            const int j = p - KnownNum;
            acy->Mh = std::sqrt(QxxEntry(j, j)) * Sigma0 * 1000.0;
        }
        recs[pp] = std::move(acy);
    });
    levelPointAccys = std::move(recs);
    return true;
}

bool ParamLevelAdjust::CalLevelDiffAccuracy(std::vector<std::unique_ptr<LevelDiffAccuracy>>& levelDiffAccays) {
    levelDiffAccays.clear();
    if (!ResultsUsable()) return false;
    auto q = [this](int i, int j) { return QxxEntry(i, j); };
    // Each observation's record by itself (on several threads for a large network): the same figures.
    if (m_system) m_system->PrepareReads();
    std::vector<std::unique_ptr<LevelDiffAccuracy>> recs(static_cast<std::size_t>(ObsNum));
    ForEachRecord(recs.size(), [&](std::size_t kk) {
        const ElevationDifference& o = *LevelDiffObs[kk];
        auto acy = std::make_unique<LevelDiffAccuracy>();
        acy->SP = o.SP;
        acy->EP = o.EP;
        acy->StaNum = o.StaNum;
        acy->Dist = o.Dist;
        acy->L = o.DiffValue;
        acy->V = V[kk] * 1000.0;
        acy->Rlt = o.DiffValue + V[kk];
        acy->P = P[kk];
        const int i = m_obsSP[kk] - KnownNum;
        const int j = m_obsEP[kk] - KnownNum;
        double qq = 0.0;
        if (i >= 0 && j >= 0)
            qq = q(i, i) - 2.0 * q(i, j) + q(j, j);
        else if (i >= 0)
            qq = q(i, i);
        else if (j >= 0)
            qq = q(j, j);
        if (qq < 0.0) qq = 0.0;  // only rounding makes the variance of a difference negative
        acy->M = Sigma0 < SIGMA0_ZERO ? 0.0 : std::sqrt(qq) * Sigma0 * 1000.0;
        recs[kk] = std::move(acy);
    });
    levelDiffAccays = std::move(recs);
    return true;
}

bool ParamLevelAdjust::CalMd() {
    OppsiteDiffObs.clear();
    for (const auto& o : OriLevelDiffObs) {
        if (!o) {  // the public list was edited: a record removed in place
            ErrorMsg = StaleMessage();
            return false;
        }
    }
    const std::size_t count = OriLevelDiffObs.size();
    // The measurements of each line (unordered pair of points) in input order: the first later
    // measurement joining the same two points is the next one of its line. Points are numbered by name
    // and lines by their first measurement; each line's measurements listed in input order.
    std::vector<std::size_t> lineOf(count), rank(count);
    std::size_t lines = 0;
    {
        std::unordered_map<std::string_view, std::uint32_t> pointOf;
        pointOf.reserve(count);
        const auto point = [&](const std::string& name) -> std::uint64_t {
            return pointOf.try_emplace(std::string_view(name), static_cast<std::uint32_t>(pointOf.size())).first->second;
        };
        std::unordered_map<std::uint64_t, std::size_t> numberOf;
        numberOf.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t a = point(OriLevelDiffObs[i]->SP), b = point(OriLevelDiffObs[i]->EP);
            lineOf[i] = numberOf.try_emplace(std::min(a, b) << 32 | std::max(a, b), numberOf.size()).first->second;
        }
        lines = numberOf.size();
    }
    std::vector<std::size_t> start(lines + 1, 0), member(count);
    for (std::size_t i = 0; i < count; ++i) ++start[lineOf[i] + 1];
    for (std::size_t g = 0; g < lines; ++g) start[g + 1] += start[g];
    {
        std::vector<std::size_t> at(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            rank[i] = at[lineOf[i]] - start[lineOf[i]];
            member[at[lineOf[i]]++] = i;
        }
    }
    // Per pair record: the smallest and largest absolute height difference of the measurements it
    // lists, kept as they are appended, so that widening a record costs the same for every repeat (a
    // line measured m times is linear in m, not quadratic). A NaN value is skipped as the comparisons of
    // a scan would skip it.
    struct Spread {
        double lo = 0.0;
        double hi = 0.0;
        bool any = false;
        void Add(double v) {
            if (std::isnan(v)) return;
            if (!any) {
                lo = hi = v;
                any = true;
                return;
            }
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    };
    std::vector<Spread> spreads;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> recordOf(lines, kNone);  // line -> its pair record
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t line = lineOf[i];
        if (start[line] + rank[i] + 1 >= start[line + 1]) continue;  // no later measurement of this line
        ElevationDifference* oi = OriLevelDiffObs[i].get();
        ElevationDifference* oj = OriLevelDiffObs[member[start[line] + rank[i] + 1]].get();
        if (recordOf[line] == kNone) {
            auto rec = std::make_unique<OppositeElevationDifference>();
            rec->SP = oi->SP;
            rec->EP = oi->EP;
            rec->DiffValue = (std::fabs(oi->DiffValue) - std::fabs(oj->DiffValue)) * 1000.0;
            rec->Dist = oi->Dist;
            rec->OppositeLevelDiffs = {oi, oj};
            recordOf[line] = OppsiteDiffObs.size();
            OppsiteDiffObs.push_back(std::move(rec));
            Spread spread;
            spread.Add(std::fabs(oi->DiffValue));
            spread.Add(std::fabs(oj->DiffValue));
            spreads.push_back(spread);
        } else {
            // The line has been measured more than twice: the spread of all its absolute values, the
            // new one first (a NaN there stays, as in a scan starting from it).
            OppositeElevationDifference& rec = *OppsiteDiffObs[recordOf[line]];
            Spread& spread = spreads[recordOf[line]];
            const double v = std::fabs(oj->DiffValue);
            double lo = v;
            double hi = v;
            if (spread.any && spread.lo < lo) lo = spread.lo;
            if (spread.any && spread.hi > hi) hi = spread.hi;
            rec.DiffValue = rec.DiffValue > 0.0 ? (hi - lo) * 1000.0 : (lo - hi) * 1000.0;
            rec.OppositeLevelDiffs.push_back(oj);
            spread.Add(v);
        }
    }
    if (OppsiteDiffObs.empty()) return false;
    double sum = 0.0;
    for (const auto& rec : OppsiteDiffObs) sum += rec->DiffValue * rec->DiffValue / rec->Dist;
    const double md = std::sqrt(sum / (4.0 * static_cast<double>(OppsiteDiffObs.size())));
    if (!std::isfinite(md)) {
        ErrorMsg = Gbk("往返测高差较差中有无效的路线长度或高差，无法计算每公里偶然中误差");
        return false;
    }
    Md = md;
    return true;
}

}  // namespace Quenor_Engine
