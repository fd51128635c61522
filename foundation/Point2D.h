// The named plane point.
#pragma once

#include <string>

namespace Quenor_Engine {

/// A named plane point. Points are looked up by name only (exact byte equality of the GBK names).
class Point2D {
public:
    /// Point name (GBK bytes); empty for computed points.
    std::string PointName;
    /// First plane coordinate, metres (northing in the Gauss plane).
    double X = 0.0;
    /// Second plane coordinate, metres (easting).
    double Y = 0.0;
};

}  // namespace Quenor_Engine
