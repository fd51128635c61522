#include "leveling/LevelMeasAdjustBaseInfo.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Quenor_Engine {

namespace {

/// The unordered pair of names as one unambiguous key (the length prefix keeps "ab"+"c" apart from
/// "a"+"bc").
std::string PairKey(const std::string& a, const std::string& b) {
    const std::string& lo = a < b ? a : b;
    const std::string& hi = a < b ? b : a;
    return std::to_string(lo.size()) + ':' + lo + hi;
}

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
    std::unordered_map<std::string, std::vector<std::size_t>> byPair;
    byPair.reserve(obs.size());
    std::vector<std::string> keys(obs.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        keys[i] = PairKey(obs[i]->SP, obs[i]->EP);
        byPair[keys[i]].push_back(i);
    }
    std::unordered_set<std::string> done;
    done.reserve(byPair.size());
    for (std::size_t i = 0; i < obs.size(); ++i) {
        if (!done.insert(keys[i]).second) continue;  // the pair already has its combined record
        const ElevationDifference& first = *obs[i];
        double sumValue = 0.0;
        double sumWeight = 0.0;
        for (std::size_t j : byPair[keys[i]]) {
            const ElevationDifference& o = *obs[j];
            double h;
            if (o.SP == first.SP && o.EP == first.EP)
                h = o.DiffValue;
            else
                h = -o.DiffValue;  // measured the other way
            const double d = LineWeightDivisor(o, lWgTyp);
            sumValue += h / d;
            sumWeight += 1.0 / d;
        }
        auto c = std::make_unique<ElevationDifference>();
        c->SP = first.SP;
        c->EP = first.EP;
        c->Dist = first.Dist;
        c->StaNum = first.StaNum;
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
