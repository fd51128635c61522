#include "facade/Quenor_Base.h"

#include "foundation/SurveyBaseAlogorithm.h"

namespace Quenor_Base {

using Quenor_Engine::SurveyBaseAlogorithm;

double MSurveyBaseAlogorithm::CalDistance(double startX, double startY, double endX, double endY) const {
    return SurveyBaseAlogorithm::CalDistance(startX, startY, endX, endY);
}

double MSurveyBaseAlogorithm::CalculteAzimuth(double deltaX, double deltaY) const {
    return SurveyBaseAlogorithm::CalculteAzimuth(deltaX, deltaY);
}

double MSurveyBaseAlogorithm::CosineTheoremCaclute(double s1, double s2, double hz1, double hz2) const {
    return SurveyBaseAlogorithm::CosineTheoremCaclute(s1, s2, hz1, hz2);
}

}  // namespace Quenor_Base
