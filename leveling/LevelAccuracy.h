// Accuracy records of a leveling adjustment: the whole adjustment, one adjusted point, one adjusted
// observation. Plain values; a new record has empty names and zeros.
#pragma once

#include <string>

namespace Quenor_Engine {

/// Overall accuracy of one adjustment.
class LevelParameterAccuracy {
public:
    /// Unit-weight standard error, millimetres (σ0 × 1000).
    double Sigma = 0.0;
    /// Redundancy: observations minus unknowns (plus one for a free network).
    int R = 0;
    /// Mean redundancy number R / LuNumber.
    double Ri = 0.0;
    /// Weighted sum of squared residuals [pvv], mm² ([pvv] in m² × 1 000 000).
    double PVV = 0.0;
    /// Number of known benchmarks given.
    int KnPNum = 0;
    /// Number of other points.
    int UknPNum = 0;
    /// Number of combined observations.
    int LuNumber = 0;
    /// Total length of the combined observations, kilometres.
    double SumDist = 0.0;
};

/// One adjusted point.
class LevelPointAccuracy {
public:
    /// Point name.
    std::string PName;
    /// Adjusted height, metres.
    double H = 0.0;
    /// Standard error of the adjusted height, millimetres; 0 for fixed points.
    double Mh = 0.0;
};

/// One combined observation after adjustment.
class LevelDiffAccuracy {
public:
    /// Start point.
    std::string SP;
    /// End point.
    std::string EP;
    /// Observed (combined) height difference, metres.
    double L = 0.0;
    /// Residual, millimetres.
    double V = 0.0;
    /// Adjusted height difference L + v, metres.
    double Rlt = 0.0;
    /// Standard error of the adjusted height difference, millimetres.
    double M = 0.0;
    /// Number of stations.
    int StaNum = 0;
    /// Line length, kilometres.
    double Dist = 0.0;
    /// Weight used in the adjustment.
    double P = 0.0;
};

}  // namespace Quenor_Engine
