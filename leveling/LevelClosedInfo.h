// One leveling loop or one line between two benchmarks, with its closure.
#pragma once

#include <string>
#include <vector>

namespace Quenor_Engine {

/// A loop or a benchmark-to-benchmark line. A new record has an empty name list and zeros.
class LevelClosedInfo {
public:
    /// Point names along the loop or line in traversal order; a loop repeats its first name at the end.
    std::vector<std::string> Points;
    /// Total length, kilometres.
    double LineLength = 0.0;
    /// Closure, millimetres: sum of the measured height differences along Points minus the known height
    /// difference between the last and the first point (zero for a loop).
    double ClosedError = 0.0;
};

}  // namespace Quenor_Engine
