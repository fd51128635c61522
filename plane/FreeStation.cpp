#include "plane/FreeStation.h"

#include <utility>

#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"

namespace Quenor_Engine {

namespace {

/// A distance below this value (metres) marks a distance as not measured.
constexpr double kNoDistance = -100.0;

/// The first distance of the station to the target, metres; false when there is none usable.
bool DistanceTo(const SurveyStationDataInfo* station, const std::string& target, double& s) {
    if (!SurveyBaseAlogorithm::FoundSid(station, target, s)) return false;
    return !(s < kNoDistance);
}

}  // namespace

FreeStation::FreeStation(const SurveyStationDataInfo* surveySatation) {
    if (!surveySatation) return;
    auto station = std::make_unique<Point2D>();
    station->PointName = surveySatation->StationName;
    Points.push_back(std::move(station));
    const auto& dirs = surveySatation->DirValues;
    if (dirs.empty()) return;

    const double d0 = Angle::DMS2RAD(dirs[0]->DirValue);
    double s0 = 0.0;
    if (!DistanceTo(surveySatation, dirs[0]->TargetName, s0)) return;
    auto first = std::make_unique<Point2D>();
    first->PointName = dirs[0]->TargetName;
    first->X = s0;
    first->Y = 0.0;
    Points.push_back(std::move(first));

    for (std::size_t i = 1; i < dirs.size(); ++i) {
        const double di = Angle::DMS2RAD(dirs[i]->DirValue);
        double si = 0.0;
        if (!DistanceTo(surveySatation, dirs[i]->TargetName, si)) return;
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
