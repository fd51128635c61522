// A named height: a benchmark of known height, or the approximate or adjusted height of a network point.
#pragma once

#include <string>

namespace Quenor_Engine {

/// A point has a height only when its H is greater than this value; at or below it H means "no height
/// yet" (the sentinel NO_HEIGHT is far below it).
constexpr double HEIGHT_LIMIT = -999999.0;
/// The height a point carries before one has been propagated to it, metres.
constexpr double NO_HEIGHT = -10000000.0;

/// True when h is a height (greater than HEIGHT_LIMIT), false when it marks "no height yet" (HEIGHT_LIMIT
/// itself or any value below). HEIGHT_LIMIT itself is no height: the stated rule gives a height to a point
/// "whose H is greater than −999999.0" (an earlier form of this test counted −999999.0 as one, so a
/// benchmark of exactly −999999 m was fixed while the reduction to the Gauss plane would overwrite it).
/// A NaN counts as a height here, so that propagation assigns every point at most once; the callers
/// refuse or skip non-finite heights themselves.
inline bool HasHeight(double h) { return !(h <= HEIGHT_LIMIT); }

/// A named height. A new record has an empty name and H = 0.
class KnownHeightPoint {
public:
    /// Point name (GBK bytes), compared by exact byte equality.
    std::string PName;
    /// Height, metres (a benchmark: −999999 to 999999).
    double H = 0.0;
};

}  // namespace Quenor_Engine
