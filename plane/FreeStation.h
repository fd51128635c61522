// The free-station solution of one station: the station at the origin of a local frame whose X axis
// points along the station's first direction (Y 90° clockwise from X, the sense in which readings grow),
// and every target placed by polar coordinates from its reading and its measured distance.
#pragma once

#include <memory>
#include <vector>

#include "foundation/Point2D.h"
#include "foundation/SurveyStationDataInfo.h"

namespace Quenor_Engine {

class FreeStation {
public:
    /// No points.
    FreeStation() = default;
    /// Solves the station at once; the record is only read here (a null pointer gives no points).
    /// Points: the station (0, 0) first; if it has directions and the first direction's target has a
    /// distance (the first distance of this station to that name) not below −100 m, the first target at
    /// (S0, 0); then, in DirValues order, each further target at X = Si·cos δ, Y = Si·sin δ with
    /// δ = reading − first reading in [0, 2π). The first direction whose target has no such distance ends
    /// the solution, keeping the points solved so far, and so does a null direction record (null distance
    /// records are skipped). A target sighted twice gives two points of one name.
    explicit FreeStation(const SurveyStationDataInfo* surveySatation);
    /// Deep copy of the solved points.
    FreeStation(const FreeStation& other);
    FreeStation& operator=(const FreeStation& other);
    FreeStation(FreeStation&&) noexcept = default;
    FreeStation& operator=(FreeStation&&) noexcept = default;
    ~FreeStation() = default;

    /// The solution, owned: station first, then the solved targets in direction order (metres, local frame).
    std::vector<std::unique_ptr<Point2D>> Points;
};

}  // namespace Quenor_Engine
