#include "plane/FreeStation.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"

namespace Quenor_Engine {

namespace {

/// A distance below this value (metres) marks a distance as not measured.
constexpr double kNoDistance = -100.0;

/// Above this many distances a station's distances are indexed by target instead of scanned per direction.
constexpr std::size_t kIndexThreshold = 16;

/// The first distance of the station to each target (metres): a scan for a few, an index for many.
class Distances {
public:
    explicit Distances(const SurveyStationDataInfo* station) : m_station(station) {
        if (station->SideValus.size() <= kIndexThreshold) return;
        m_first.reserve(station->SideValus.size());
        for (const auto& side : station->SideValus)
            if (side) m_first.try_emplace(side->TargetName, side->SideValue);
    }
    /// False when the station has no distance to the target, or it is below −100 m (not measured).
    bool To(const std::string& target, double& s) const {
        if (m_first.empty()) {
            const SurveySideData* found = nullptr;
            for (const auto& side : m_station->SideValus)
                if (side && side->TargetName == target) {
                    found = side.get();
                    break;
                }
            if (!found) return false;
            s = found->SideValue;
        } else {
            const auto it = m_first.find(target);
            if (it == m_first.end()) return false;
            s = it->second;
        }
        return !(s < kNoDistance);
    }

private:
    const SurveyStationDataInfo* m_station;
    std::unordered_map<std::string_view, double> m_first;
};

}  // namespace

FreeStation::FreeStation(const SurveyStationDataInfo* surveySatation) {
    if (!surveySatation) return;
    auto station = std::make_unique<Point2D>();
    station->PointName = surveySatation->StationName;
    Points.push_back(std::move(station));
    const auto& dirs = surveySatation->DirValues;
    if (dirs.empty() || !dirs[0]) return;

    const Distances distances(surveySatation);
    const double d0 = Angle::DMS2RAD(dirs[0]->DirValue);
    double s0 = 0.0;
    if (!distances.To(dirs[0]->TargetName, s0)) return;
    auto first = std::make_unique<Point2D>();
    first->PointName = dirs[0]->TargetName;
    first->X = s0;
    first->Y = 0.0;
    Points.push_back(std::move(first));

    for (std::size_t i = 1; i < dirs.size(); ++i) {
        if (!dirs[i]) return;
        const double di = Angle::DMS2RAD(dirs[i]->DirValue);
        double si = 0.0;
        if (!distances.To(dirs[i]->TargetName, si)) return;
        const double delta = SurveyBaseAlogorithm::GetDeltaAnzimuth(d0, di);
        // Oriented on the line station -> first target (Points[0] -> Points[1]).
        auto p = SurveyBaseAlogorithm::Polarpositioning(Points[0].get(), Points[1].get(), si, delta);
        p->PointName = dirs[i]->TargetName;
        Points.push_back(std::move(p));
    }
}

FreeStation::FreeStation(const FreeStation& other) {
    Points.reserve(other.Points.size());
    for (const auto& p : other.Points) Points.push_back(p ? std::make_unique<Point2D>(*p) : nullptr);
}

FreeStation& FreeStation::operator=(const FreeStation& other) {
    if (this != &other) {
        FreeStation copy(other);
        *this = std::move(copy);
    }
    return *this;
}

}  // namespace Quenor_Engine
