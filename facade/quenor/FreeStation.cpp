#include "facade/quenor/FreeStation.h"

#include <cmath>
#include <string>

namespace Quenor {

namespace {

/// Host::ArgumentError for a reading or distance that is not a finite number: the solution would place
/// its targets at NaN.
void RequireFiniteObservations(const Quenor_Engine::SurveyStationDataInfo& station) {
    for (std::size_t i = 0; i < station.DirValues.size(); ++i)
        if (station.DirValues[i] && !std::isfinite(station.DirValues[i]->DirValue))
            throw Host::ArgumentError("MFreeStation: direction " + std::to_string(i) +
                                      " of the station has a reading that is not a finite number");
    for (std::size_t i = 0; i < station.SideValus.size(); ++i)
        if (station.SideValus[i] && !std::isfinite(station.SideValus[i]->SideValue))
            throw Host::ArgumentError("MFreeStation: distance " + std::to_string(i) +
                                      " of the station is not a finite number");
}

std::unique_ptr<Quenor_Engine::FreeStation> Solve(
    const Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>& station) {
    if (!station) throw Host::NullReferenceError("MFreeStation: the station is null");
    const Quenor_Engine::SurveyStationDataInfo* record = station->GetData();
    RequireFiniteObservations(*record);
    return std::make_unique<Quenor_Engine::FreeStation>(record);
}

}  // namespace

MFreeStation::MFreeStation(const Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>& surveySatation)
    : EngineFacade(Solve(surveySatation)) {}

Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>> MFreeStation::GetPoints() const {
    return Quenor_Base::WrapCopies<Quenor_Adjust::MPoint2D>(Live().Points);
}

}  // namespace Quenor
