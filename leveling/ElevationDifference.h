// The leveling observation records: one measured line, a line measured forth and back, and the choice of
// line weight.
#pragma once

#include <string>
#include <vector>

namespace Quenor_Engine {

/// One measured leveling line from SP to EP. A new record has empty names and zeros.
class ElevationDifference {
public:
    /// Name of the start point.
    std::string SP;
    /// Name of the end point.
    std::string EP;
    /// Measured height difference H(EP) − H(SP), metres (the adjustment accepts at most 100000 in
    /// magnitude).
    double DiffValue = 0.0;
    /// Length of the line, kilometres: 0.000001 (1 mm) to 100000 when it weights the line, otherwise 0
    /// (not recorded) or more (ParamLevelAdjust::LeastSquareAdust refuses other values).
    double Dist = 0.0;
    /// Number of instrument stations on the line (at least 1 when it weights the line).
    int StaNum = 0;
};

/// A line measured more than once (forth and back, or repeated), built by ParamLevelAdjust::CalMd.
/// A new record has empty names, zeros and an empty measurement list.
class OppositeElevationDifference {
public:
    /// Start point of the first measurement of the pair.
    std::string SP;
    /// End point of the first measurement.
    std::string EP;
    /// Forth-and-back discrepancy, millimetres: (|h1| − |h2|)·1000 for two measurements, the spread
    /// max − min of the absolute values (sign of the first discrepancy kept) for more.
    double DiffValue = 0.0;
    /// Length of the first measurement, kilometres.
    double Dist = 0.0;
    /// The measurements of this line in the order they were found. Not owned: when built by CalMd they
    /// are records of the network's OriLevelDiffObs and stay valid as long as the network exists.
    /// Copying the record copies the pointers only.
    std::vector<ElevationDifference*> OppositeLevelDiffs;
};

/// Weight of a leveling line.
enum LevelingWeightType : int {
    /// 1 / Dist (a 1 km line has weight 1).
    LWTDistance = 0,
    /// 1 / StaNum.
    LWTStationNumber = 1,
};

}  // namespace Quenor_Engine
