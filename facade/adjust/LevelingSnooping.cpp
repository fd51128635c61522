/*
 * Runs the engine's observation test and data snooping on an adjuster supplied by the host and
 * turns the outcome into host objects. Records the engine keeps, such as Rejected and FinalTests,
 * are wrapped as copies, while records computed for a single call are adopted without copying. The
 * CalFinal methods compute from the engine's FinalAdjust on each call and return null while there
 * is none.
 */
#include "facade/adjust/LevelingSnooping.h"

#include <vector>

namespace Quenor_Adjust {

using Quenor_Base::WrapAdopted;
using Quenor_Base::WrapCopies;

namespace {

void CheckNotNull(const Host::Ref<detail::LevelAdjusterFacade>& adjust) {
    if (!adjust) throw Host::NullReferenceError("the adjuster is null");
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

MLevelObservationTest::MLevelObservationTest(double sigma, double alpha, double power)
    : EngineFacade(std::make_unique<Quenor_Engine::LevelObservationTest>(sigma, alpha, power)) {}

Host::Array<Host::Ref<MLevelObservationTestInfo>> MLevelObservationTest::CalObservationTest(
    const Host::Ref<detail::LevelAdjusterFacade>& adjust) {
    // Live() comes before the null check, so a disposed test object is reported ahead of a null
    // adjuster.
    Quenor_Engine::LevelObservationTest& test = Live();
    CheckNotNull(adjust);
    const Quenor_Engine::ParamLevelAdjust& engine = adjust->Live();
    std::vector<std::unique_ptr<Quenor_Engine::LevelObservationTestInfo>> list;
    // Failure gives a null array, which the host can tell apart from an empty array, meaning
    // success with no entries. Anything already put in list is freed on return.
    if (!test.CalObservationTest(engine, list)) return std::nullopt;
    return WrapAdopted<MLevelObservationTestInfo>(std::move(list));
}

Host::String MLevelObservationTest::GetErrorMsg() {
    const auto& message = Live().ErrorMsg;
    if (!message) return std::nullopt;
    return m_dataConverter.NarrowToString(*message);
}

// ---------------------------------------------------------------------------------------------------------

MLevelDataSnooping::MLevelDataSnooping(double sigma, double alpha, double power, int maxRejections)
    : EngineFacade(std::make_unique<Quenor_Engine::LevelDataSnooping>(sigma, alpha, power, maxRejections)) {}

bool MLevelDataSnooping::CalDataSnooping(const Host::Ref<detail::LevelAdjusterFacade>& adjust) {
    Quenor_Engine::LevelDataSnooping& snooping = Live();
    CheckNotNull(adjust);
    return snooping.CalDataSnooping(adjust->Live());
}

Host::Array<Host::Ref<MLevelRejectedObservation>> MLevelDataSnooping::GetRejectedObs() {
    // Copies leave the engine's list intact, so the method can be called repeatedly and gives new
    // objects each time.
    return WrapCopies<MLevelRejectedObservation>(Live().Rejected);
}

Host::Array<Host::Ref<MLevelObservationTestInfo>> MLevelDataSnooping::GetFinalObservationTest() {
    return WrapCopies<MLevelObservationTestInfo>(Live().FinalTests);
}

Host::Ref<MLevelParameterAccuracy> MLevelDataSnooping::CalFinalParaAcy() {
    Quenor_Engine::LevelDataSnooping& snooping = Live();
    if (!snooping.FinalAdjust) return nullptr;
    // The accuracy record is created anew for this call and its ownership passes to the returned
    // object, so that object does not depend on the snooping engine afterwards.
    auto record = snooping.FinalAdjust->CalParaAcy();
    if (!record) return nullptr;
    return std::make_shared<MLevelParameterAccuracy>(std::move(record));
}

Host::Array<Host::Ref<MLevelPointAccuracy>> MLevelDataSnooping::CalFinalPointAccuracy() {
    Quenor_Engine::LevelDataSnooping& snooping = Live();
    // Tested before use because the calls below dereference FinalAdjust; a null array is the
    // answer when no final adjustment is held.
    if (!snooping.FinalAdjust) return std::nullopt;
    std::vector<std::unique_ptr<Quenor_Engine::LevelPointAccuracy>> list;
    if (!snooping.FinalAdjust->CalLevelPointAccuracy(list)) return std::nullopt;
    return WrapAdopted<MLevelPointAccuracy>(std::move(list));
}

Host::Array<Host::Ref<MLevelDiffAccuracy>> MLevelDataSnooping::CalFinalDiffAccuracy() {
    Quenor_Engine::LevelDataSnooping& snooping = Live();
    if (!snooping.FinalAdjust) return std::nullopt;
    std::vector<std::unique_ptr<Quenor_Engine::LevelDiffAccuracy>> list;
    // A failed calculation gives the same null array as a missing FinalAdjust, so the return value
    // alone does not tell the two apart.
    if (!snooping.FinalAdjust->CalLevelDiffAccuracy(list)) return std::nullopt;
    return WrapAdopted<MLevelDiffAccuracy>(std::move(list));
}

Host::String MLevelDataSnooping::GetErrorMsg() {
    const auto& message = Live().ErrorMsg;
    // No message gives a null string, whereas a stored message is converted to host text even if
    // it is empty.
    if (!message) return std::nullopt;
    return m_dataConverter.NarrowToString(*message);
}

}  // namespace Quenor_Adjust
