// MFreeStation: the free-station solution of one station for the host.
#pragma once

#include <memory>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/adjust/PlaneInput.h"
#include "facade/adjust/Point2D.h"
#include "plane/FreeStation.h"

namespace Quenor {

/// Solves one station at construction: the station at (0, 0), X along its first direction. The station
/// object may be disposed afterwards. Any call but Dispose() after Dispose() raises
/// Host::InvalidOperationError.
class MFreeStation : public Quenor_Base::EngineFacade<Quenor_Engine::FreeStation> {
public:
    /// Solves the record of surveySatation; a null reference raises Host::NullReferenceError. A direction
    /// reading or a distance that is NaN or infinite raises Host::ArgumentError (the solution would put
    /// targets at NaN); every other reading is solved as it is.
    explicit MFreeStation(const Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>& surveySatation);
    /// Adopts a solution.
    explicit MFreeStation(std::unique_ptr<Quenor_Engine::FreeStation> solution)
        : EngineFacade(std::move(solution)) {}

    /// Copies of the solution's points in solution order (the station first; at least one element),
    /// metres in the station's local frame.
    Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>> GetPoints() const;
    /// A copy of the solution.
    Quenor_Engine::FreeStation get_Data() const { return Live(); }
    /// The solution itself, still owned by this object.
    Quenor_Engine::FreeStation* GetData() { return &Live(); }
};

}  // namespace Quenor
