// The leveling network store: the observations as measured, the benchmarks, and one combined observation
// per pair of points (repeated measurements of a line reduced to their weighted mean).
#pragma once

#include <memory>
#include <vector>

#include "leveling/ElevationDifference.h"
#include "leveling/KnownHeightPoint.h"

namespace Quenor_Engine {

class LevelMeasAdjustBaseInfo {
public:
    /// A network with four empty lists.
    LevelMeasAdjustBaseInfo();
    /// Combines levelDiffObs with CombinLevelDiff(levelDiffObs, levelWgType), then keeps its own copies of
    /// the benchmarks (KnHeights) and of the observations (OriLevelDiffObs), in input order. The caller's
    /// records are never changed.
    LevelMeasAdjustBaseInfo(const std::vector<ElevationDifference>& levelDiffObs,
                            const std::vector<KnownHeightPoint>& knHeights, LevelingWeightType levelWgType);
    LevelMeasAdjustBaseInfo(const LevelMeasAdjustBaseInfo&) = delete;
    LevelMeasAdjustBaseInfo& operator=(const LevelMeasAdjustBaseInfo&) = delete;
    virtual ~LevelMeasAdjustBaseInfo();

    /// Rebuilds LevelDiffObs: one record per unordered pair of points, in order of the pair's first
    /// occurrence, running in the direction of that first measurement, with its SP, EP, Dist and StaNum
    /// (lengths are not summed) and DiffValue the weighted mean of all the pair's measurements (a
    /// measurement in the other direction enters with its sign changed). Weights 1/Dist (LWTDistance) or
    /// 1/StaNum (LWTStationNumber); a zero weight field gives a non-finite DiffValue (the adjustment
    /// rejects such input). Always true.
    bool CombinLevelDiff(const std::vector<ElevationDifference>& oriLevelDiffObs, LevelingWeightType lWgTyp);
    /// The same from a list of owned records (e.g. OriLevelDiffObs itself).
    bool CombinLevelDiff(const std::vector<std::unique_ptr<ElevationDifference>>& oriLevelDiffObs,
                         LevelingWeightType lWgTyp);

    /// True when some record of levelDiffLS joins the same two points as levelDiff, in either direction.
    static bool Contains(const std::vector<std::unique_ptr<ElevationDifference>>& levelDiffLS,
                         const ElevationDifference& levelDiff);

    /// Combined observations, one per unordered pair of points.
    std::vector<std::unique_ptr<ElevationDifference>> LevelDiffObs;
    /// The observations as supplied (the network's own copies), in input order. Their addresses stay
    /// fixed for the network's lifetime: forth-and-back pairs point at them.
    std::vector<std::unique_ptr<ElevationDifference>> OriLevelDiffObs;
    /// Forth-and-back pairs; empty until CalMd fills it.
    std::vector<std::unique_ptr<OppositeElevationDifference>> OppsiteDiffObs;
    /// The known benchmarks as supplied (own copies), in input order.
    std::vector<std::unique_ptr<KnownHeightPoint>> KnHeights;

private:
    bool Combine(const std::vector<const ElevationDifference*>& obs, LevelingWeightType lWgTyp);
};

}  // namespace Quenor_Engine
