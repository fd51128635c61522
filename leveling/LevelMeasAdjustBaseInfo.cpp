#include "leveling/LevelMeasAdjustBaseInfo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quenor_Engine {

namespace {

/// Weight of one line for the mean of repeated measurements.
double LineWeightDivisor(const ElevationDifference& o, LevelingWeightType type) {
    return type == LWTStationNumber ? static_cast<double>(o.StaNum) : o.Dist;
}

}  // namespace

LevelMeasAdjustBaseInfo::LevelMeasAdjustBaseInfo() = default;

LevelMeasAdjustBaseInfo::LevelMeasAdjustBaseInfo(const std::vector<ElevationDifference>& levelDiffObs,
                                                 const std::vector<KnownHeightPoint>& knHeights,
                                                 LevelingWeightType levelWgType) {
    CombinLevelDiff(levelDiffObs, levelWgType);
    KnHeights.reserve(knHeights.size());
    for (const KnownHeightPoint& k : knHeights) KnHeights.push_back(std::make_unique<KnownHeightPoint>(k));
    OriLevelDiffObs.reserve(levelDiffObs.size());
    for (const ElevationDifference& o : levelDiffObs)
        OriLevelDiffObs.push_back(std::make_unique<ElevationDifference>(o));
}

LevelMeasAdjustBaseInfo::~LevelMeasAdjustBaseInfo() = default;

bool LevelMeasAdjustBaseInfo::CombinLevelDiff(const std::vector<ElevationDifference>& oriLevelDiffObs,
                                              LevelingWeightType lWgTyp) {
    std::vector<const ElevationDifference*> obs;
    obs.reserve(oriLevelDiffObs.size());
    for (const ElevationDifference& o : oriLevelDiffObs) obs.push_back(&o);
    return Combine(obs, lWgTyp);
}

bool LevelMeasAdjustBaseInfo::CombinLevelDiff(const std::vector<std::unique_ptr<ElevationDifference>>& oriLevelDiffObs,
                                              LevelingWeightType lWgTyp) {
    std::vector<const ElevationDifference*> obs;
    obs.reserve(oriLevelDiffObs.size());
    for (const auto& o : oriLevelDiffObs) obs.push_back(o.get());
    return Combine(obs, lWgTyp);
}

bool LevelMeasAdjustBaseInfo::Combine(const std::vector<const ElevationDifference*>& obs, LevelingWeightType lWgTyp) {
    // The group of a pair is formed at its first measurement and holds every later measurement of the same
    // two points; groups formed at later measurements would be discarded, so they are not formed. The
    // measurements of each pair are indexed once (input order kept), which gives the same sums in the
    // same order as scanning every later observation.
    std::vector<std::unique_ptr<ElevationDifference>> combined;
    if (obs.empty()) {
        LevelDiffObs = std::move(combined);
        return true;
    }
    // Points numbered by name, pairs by their first measurement; the measurements of each pair listed in
    // input order (a counting sort by pair).
    std::unordered_map<std::string_view, std::uint32_t> pointOf;
    pointOf.reserve(obs.size());
    const auto point = [&](const std::string& name) {
        return pointOf.try_emplace(std::string_view(name), static_cast<std::uint32_t>(pointOf.size())).first->second;
    };
    std::unordered_map<std::uint64_t, std::size_t> pairOf;
    pairOf.reserve(obs.size());
    std::vector<std::size_t> pairIndex(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        const std::uint64_t a = point(obs[i]->SP), b = point(obs[i]->EP);
        const std::uint64_t key = std::min(a, b) << 32 | std::max(a, b);
        pairIndex[i] = pairOf.try_emplace(key, pairOf.size()).first->second;
    }
    const std::size_t pairs = pairOf.size();
    std::unordered_map<std::uint64_t, std::size_t>().swap(pairOf);
    std::unordered_map<std::string_view, std::uint32_t>().swap(pointOf);
    std::vector<std::size_t> start(pairs + 1, 0), member(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i) ++start[pairIndex[i] + 1];
    for (std::size_t g = 0; g < pairs; ++g) start[g + 1] += start[g];
    {
        std::vector<std::size_t> at(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < obs.size(); ++i) member[at[pairIndex[i]]++] = i;
    }
    combined.reserve(pairs);
    for (std::size_t g = 0; g < pairs; ++g) {
        const ElevationDifference& firstObs = *obs[member[start[g]]];
        double sumValue = 0.0;
        double sumWeight = 0.0;
        for (std::size_t m = start[g]; m < start[g + 1]; ++m) {
            const ElevationDifference& o = *obs[member[m]];
            double h;
            if (o.SP == firstObs.SP && o.EP == firstObs.EP)
                h = o.DiffValue;
            else
                h = -o.DiffValue;  // measured the other way
            const double d = LineWeightDivisor(o, lWgTyp);
            sumValue += h / d;
            sumWeight += 1.0 / d;
        }
        auto c = std::make_unique<ElevationDifference>();
        c->SP = firstObs.SP;
        c->EP = firstObs.EP;
        c->Dist = firstObs.Dist;
        c->StaNum = firstObs.StaNum;
        c->DiffValue = sumValue / sumWeight;
        combined.push_back(std::move(c));
    }
    LevelDiffObs = std::move(combined);
    return true;
}

bool LevelMeasAdjustBaseInfo::Contains(const std::vector<std::unique_ptr<ElevationDifference>>& levelDiffLS,
                                       const ElevationDifference& levelDiff) {
    for (const auto& r : levelDiffLS) {
        if ((r->SP == levelDiff.SP && r->EP == levelDiff.EP) || (r->SP == levelDiff.EP && r->EP == levelDiff.SP))
            return true;
    }
    return false;
}

}  // namespace Quenor_Engine
