// A named height: a benchmark of known height, or the approximate or adjusted height of a network point.
#pragma once

#include <string>

namespace Quenor_Engine {

/// Heights below this value mean "no height yet" (the sentinel NO_HEIGHT is far below it).
constexpr double HEIGHT_LIMIT = -999999.0;
/// The height a point carries before one has been propagated to it, metres.
constexpr double NO_HEIGHT = -10000000.0;

/// True when h is a height, false when it is the "no height yet" sentinel (any value below HEIGHT_LIMIT).
/// A non-finite value counts as a height here, so that propagation assigns every point at most once.
inline bool HasHeight(double h) { return !(h < HEIGHT_LIMIT); }

/// A named height. A new record has an empty name and H = 0.
class KnownHeightPoint {
public:
    /// Point name (GBK bytes), compared by exact byte equality.
    std::string PName;
    /// Height, metres (a benchmark: −999999 to 999999).
    double H = 0.0;
};

}  // namespace Quenor_Engine
