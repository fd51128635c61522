#include "foundation/SurveyStationDataInfo.h"

namespace Quenor_Engine {

SurveyStationDataInfo::SurveyStationDataInfo(const SurveyStationDataInfo& other) : StationName(other.StationName) {
    SideValus.reserve(other.SideValus.size());
    for (const auto& side : other.SideValus) SideValus.push_back(std::make_unique<SurveySideData>(*side));
    DirValues.reserve(other.DirValues.size());
    for (const auto& dir : other.DirValues) DirValues.push_back(std::make_unique<SurveyDirectData>(*dir));
}

SurveyStationDataInfo& SurveyStationDataInfo::operator=(const SurveyStationDataInfo& other) {
    if (this != &other) {
        SurveyStationDataInfo copy(other);
        *this = std::move(copy);
    }
    return *this;
}

}  // namespace Quenor_Engine
