// Everything the leveling adjustment report prints, gathered by the host after an adjustment.
#pragma once

#include <optional>
#include <vector>

#include "leveling/KnownHeightPoint.h"
#include "leveling/LevelAccuracy.h"

namespace Quenor_Engine {

/// The results of one leveling adjustment. The record holds its own copies of every record (the lists
/// are held by value), so copying the record copies all of them. A new record has empty lists, no
/// LevelParamAcy and AdjustType 0.
class LevelAdjustResultInfo {
public:
    /// Adjusted observations (one per combined observation).
    std::vector<LevelDiffAccuracy> LevelDiffAcys;
    /// Every point with its approximate height, metres.
    std::vector<KnownHeightPoint> ApproxHeight;
    /// The benchmarks, metres.
    std::vector<KnownHeightPoint> KnPtHeight;
    /// Overall accuracy; none when the host has not given one.
    std::optional<LevelParameterAccuracy> LevelParamAcy;
    /// Adjusted points, benchmarks first (as CalLevelPointAccuracy yields them).
    std::vector<LevelPointAccuracy> LevelPointAcys;
    /// 0 (or less): adjustment with fixed benchmarks; 1 or more: free-network adjustment.
    int AdjustType = 0;
};

}  // namespace Quenor_Engine
