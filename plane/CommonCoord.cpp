#include "plane/CommonCoord.h"

#include <string_view>
#include <unordered_map>

namespace Quenor_Engine {

namespace {
/// Above this size the partner list is indexed by name instead of scanned for every point.
constexpr std::size_t kIndexThreshold = 16;
}  // namespace

CommonCoord::CommonCoord(std::vector<Point2D*> oldLS, std::vector<Point2D*> newLS) {
    if (newLS.size() <= kIndexThreshold) {
        for (Point2D* oldPoint : oldLS) {
            if (!oldPoint) continue;
            for (Point2D* newPoint : newLS) {
                if (newPoint && newPoint->PointName == oldPoint->PointName) {
                    OldPoints.push_back(oldPoint);
                    NewPoints.push_back(newPoint);
                    break;
                }
            }
        }
        return;
    }
    // Same pairs as the scan: the index keeps the first point of each name.
    std::unordered_map<std::string_view, Point2D*> first;
    first.reserve(newLS.size());
    for (Point2D* newPoint : newLS)
        if (newPoint) first.try_emplace(newPoint->PointName, newPoint);
    for (Point2D* oldPoint : oldLS) {
        if (!oldPoint) continue;
        const auto it = first.find(oldPoint->PointName);
        if (it == first.end()) continue;
        OldPoints.push_back(oldPoint);
        NewPoints.push_back(it->second);
    }
}

}  // namespace Quenor_Engine
