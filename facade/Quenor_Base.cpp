#include "facade/Quenor_Base.h"

#include <cmath>

#include "foundation/CodePage.h"
#include "foundation/Resources.h"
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

using Quenor_Engine::Resources;

int MResources::GetThreadCount() { return Resources::ThreadCount(); }

void MResources::SetThreadCount(int n) {
    if (n < 0 || n > Resources::MaxThreads)
        throw Host::ArgumentError("the thread count must lie between 0 (OpenMP's number) and 1024");
    Resources::SetThreadCount(n);
}

double MResources::GetMemoryBudget() { return Resources::MemoryBudget(); }

void MResources::SetMemoryBudget(double bytes) {
    if (!std::isfinite(bytes) || bytes < 0.0)
        throw Host::ArgumentError("the memory budget must be a finite number of bytes, 0 for the default");
    Resources::SetMemoryBudget(bytes);
}

double MResources::GetSystemMemory() { return Resources::SystemMemoryBytes(); }

Host::String MResources::GetTextConversionProblem() {
    const std::optional<std::string> problem = Quenor_Engine::CodePageProblem();
    if (!problem) return std::nullopt;
    return std::u16string(problem->begin(), problem->end());  // ASCII
}

}  // namespace Quenor_Base
