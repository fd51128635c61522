#include "facade/quenor/FreeStation.h"

namespace Quenor {

namespace {

std::unique_ptr<Quenor_Engine::FreeStation> Solve(const Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>& station) {
    if (!station) throw Host::NullReferenceError("MFreeStation: the station is null");
    return std::make_unique<Quenor_Engine::FreeStation>(station->GetData());
}

}  // namespace

MFreeStation::MFreeStation(const Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>& surveySatation)
    : EngineFacade(Solve(surveySatation)) {}

Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>> MFreeStation::GetPoints() const {
    return Quenor_Base::WrapCopies<Quenor_Adjust::MPoint2D>(Live().Points);
}

}  // namespace Quenor
