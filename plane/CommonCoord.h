// The pairs of points that two coordinate frames share, matched by name: the common points from which a
// transformation between the frames is estimated.
#pragma once

#include <vector>

#include "foundation/Point2D.h"

namespace Quenor_Engine {

class CommonCoord {
public:
    /// Both lists empty.
    CommonCoord() = default;
    /// For each point of oldLS in order, the first point of newLS with the same name (exact bytes); a pair
    /// is appended when one is found, points without a partner (and null entries) are skipped. The pair
    /// list refers to the given points and owns none of them: they must outlive it.
    CommonCoord(std::vector<Point2D*> oldLS, std::vector<Point2D*> newLS);

    /// Points of the source frame (borrowed).
    std::vector<Point2D*> OldPoints;
    /// Points of the target frame (borrowed); element i has the name of OldPoints[i].
    std::vector<Point2D*> NewPoints;
};

}  // namespace Quenor_Engine
