#include "facade/adjust/LevelingAdjust.h"

#include "leveling/LevelLoopBasis.h"

#include <vector>

namespace Quenor_Adjust {

using Quenor_Base::WrapAdopted;
using Quenor_Base::WrapCopies;

namespace {

static_assert(static_cast<int>(MSolverChoice::Auto) == static_cast<int>(Quenor_Engine::SolverChoice::Auto) &&
              static_cast<int>(MSolverChoice::Dense) == static_cast<int>(Quenor_Engine::SolverChoice::Dense) &&
              static_cast<int>(MSolverChoice::Sparse) == static_cast<int>(Quenor_Engine::SolverChoice::Sparse));

template <class Adjuster>
std::unique_ptr<Adjuster> MakeAdjuster(const Host::Array<Host::Ref<MElevationDifference>>& levelDiffObs,
                                       const Host::Array<Host::Ref<MKnHeight>>& knHeights,
                                       LevelWeightType levelWeihtType) {
    const std::vector<Quenor_Engine::ElevationDifference> obs = Quenor_Base::CopyRecordValues(levelDiffObs);
    const std::vector<Quenor_Engine::KnownHeightPoint> known = Quenor_Base::CopyRecordValues(knHeights);
    return std::make_unique<Adjuster>(obs, known, static_cast<Quenor_Engine::LevelingWeightType>(levelWeihtType));
}

}  // namespace

namespace detail {

bool LevelAdjusterFacade::LeastSquareAdjust() { return Live().LeastSquareAdust(); }

Host::Ref<MLevelParameterAccuracy> LevelAdjusterFacade::CalParaAcy() {
    auto record = Live().CalParaAcy();
    if (!record) return nullptr;
    return std::make_shared<MLevelParameterAccuracy>(std::move(record));
}

Host::Array<Host::Ref<MLevelPointAccuracy>> LevelAdjusterFacade::CalLevelPointAccuracy() {
    std::vector<std::unique_ptr<Quenor_Engine::LevelPointAccuracy>> list;
    if (!Live().CalLevelPointAccuracy(list)) return std::nullopt;
    return WrapAdopted<MLevelPointAccuracy>(std::move(list));
}

Host::Array<Host::Ref<MLevelDiffAccuracy>> LevelAdjusterFacade::CalLevelDiffAccuracy() {
    std::vector<std::unique_ptr<Quenor_Engine::LevelDiffAccuracy>> list;
    if (!Live().CalLevelDiffAccuracy(list)) return std::nullopt;
    return WrapAdopted<MLevelDiffAccuracy>(std::move(list));
}

Host::Array<Host::Ref<MKnHeight>> LevelAdjusterFacade::CalApproxHeight() {
    Quenor_Engine::ParamLevelAdjust& adjuster = Live();
    // Every point must have a height for the propagation to count as done: in a network without
    // benchmarks the seeded point may sort last.
    if (!adjuster.ApproxHeights.empty() && !adjuster.HasAllApproxHeights()) adjuster.CalApproxH0();
    return WrapCopies<MKnHeight>(adjuster.ApproxHeights);
}

Host::Array<Host::Ref<MOppositeLevelDiff>> LevelAdjusterFacade::GetOppsiteDiffObs() {
    return WrapCopies<MOppositeLevelDiff>(Live().OppsiteDiffObs);
}

Host::Array<Host::Ref<MElevationDifference>> LevelAdjusterFacade::GetLevelDiffObs() {
    return WrapCopies<MElevationDifference>(Live().LevelDiffObs);
}

Host::String LevelAdjusterFacade::GetErrorMsg() {
    const auto& message = Live().ErrorMsg;
    if (!message) return std::nullopt;
    return m_dataConverter.NarrowToString(*message);
}

MSolverChoice LevelAdjusterFacade::get_SolverChoice() {
    return static_cast<MSolverChoice>(Live().GetSolverChoice());
}

void LevelAdjusterFacade::set_SolverChoice(MSolverChoice value) {
    Quenor_Engine::ParamLevelAdjust& adjuster = Live();
    switch (value) {
        case MSolverChoice::Auto:
        case MSolverChoice::Dense:
        case MSolverChoice::Sparse:
            adjuster.SetSolverChoice(static_cast<Quenor_Engine::SolverChoice>(value));
            return;
    }
    throw Host::ArgumentError("the solver choice is none of Auto, Dense and Sparse");
}

bool LevelAdjusterFacade::get_UsesSparse() { return Live().UsesSparse(); }

double LevelAdjusterFacade::MemoryEstimate(std::int64_t observations, std::int64_t unknowns, MSolverChoice solver) {
    switch (solver) {
        case MSolverChoice::Auto:
        case MSolverChoice::Dense:
        case MSolverChoice::Sparse:
            return Quenor_Engine::ParamLevelAdjust::MemoryEstimate(observations, unknowns,
                                                                 static_cast<Quenor_Engine::SolverChoice>(solver));
    }
    throw Host::ArgumentError("the solver choice is none of Auto, Dense and Sparse");
}

}  // namespace detail

MParamLevelAdjust::MParamLevelAdjust(const Host::Array<Host::Ref<MElevationDifference>>& levelDiffObs,
                                     const Host::Array<Host::Ref<MKnHeight>>& knHeights,
                                     LevelWeightType levelWeihtType)
    : LevelAdjusterFacade(MakeAdjuster<Quenor_Engine::ParamLevelAdjust>(levelDiffObs, knHeights, levelWeihtType)) {}

Host::Array<Host::Ref<MLevelCloseInfo>> MParamLevelAdjust::LoopClosure() {
    return WrapAdopted<MLevelCloseInfo>(Live().LoopClosure());
}

Host::Array<Host::Ref<MLevelCloseInfo>> MParamLevelAdjust::LineClosure() {
    return WrapAdopted<MLevelCloseInfo>(Live().LineClosure());
}

Host::Array<Host::Ref<MLevelCloseInfo>> MParamLevelAdjust::IndependentLoops() {
    std::vector<const Quenor_Engine::ElevationDifference*> obs;
    for (const auto& o : Live().LevelDiffObs) obs.push_back(o.get());
    return WrapAdopted<MLevelCloseInfo>(Quenor_Engine::IndependentLoops(obs));
}

void MParamLevelAdjust::CalMd() { Live().CalMd(); }

double MParamLevelAdjust::GetMd() { return Live().Md; }

MFreeNetLevelAdjust::MFreeNetLevelAdjust(const Host::Array<Host::Ref<MElevationDifference>>& levelDiffObs,
                                         const Host::Array<Host::Ref<MKnHeight>>& knHeights,
                                         LevelWeightType levelWeihtType)
    : LevelAdjusterFacade(MakeAdjuster<Quenor_Engine::FreeNetLevelAdjust>(levelDiffObs, knHeights, levelWeihtType)) {}

}  // namespace Quenor_Adjust
