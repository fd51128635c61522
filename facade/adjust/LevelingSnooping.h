// Blunder detection for the host's leveling adjustments: Baarda's w-test with minimal detectable biases
// and external reliability (MLevelObservationTest), and iterative data snooping (MLevelDataSnooping).
//
// Units: residuals, minimal detectable biases and height shifts in millimetres; heights in metres;
// Qvv in the unit of the inverse weight (km with distance weights, stations with station weights).
// σ is the a-priori unit-weight standard error in mm: per √km with distance weights, per station with
// station weights. α is the two-sided significance level (default 0.001, accepted 1e-10 … 0.5), the
// power that of the minimal detectable bias (default 0.80, accepted 0.5 … 0.9999999999).
//
// Both take an adjuster (MParamLevelAdjust or MFreeNetLevelAdjust) and leave it as it was. Every array
// they return owns its records. A null adjuster raises Host::NullReferenceError; a disposed one raises
// Host::InvalidOperationError, as does any call but Dispose() on a disposed test or snooping object.
// Failures are a null result (or false) with the message in GetErrorMsg() (see
// Quenor_Engine::LevelObservationTest and LevelDataSnooping for the texts).
#pragma once

#include <memory>

#include "facade/EngineFacade.h"
#include "facade/RecordFacade.h"
#include "facade/adjust/LevelingAdjust.h"
#include "facade/adjust/LevelingRecords.h"
#include "leveling/LevelObservationTest.h"

namespace Quenor_Adjust {

/// The test of one combined observation.
class MLevelObservationTestInfo : public Quenor_Base::RecordFacade<Quenor_Engine::LevelObservationTestInfo> {
public:
    MLevelObservationTestInfo() = default;
    explicit MLevelObservationTestInfo(std::unique_ptr<Quenor_Engine::LevelObservationTestInfo> record)
        : RecordFacade(std::move(record)) {}

    Host::String get_SP() const { return GetText(Live().SP); }
    void set_SP(const Host::String& value) { SetText(Live().SP, value); }
    Host::String get_EP() const { return GetText(Live().EP); }
    void set_EP(const Host::String& value) { SetText(Live().EP, value); }
    /// Observed (combined) height difference, m.
    double get_L() const { return Live().L; }
    void set_L(double value) { Live().L = value; }
    /// Residual, mm.
    double get_V() const { return Live().V; }
    void set_V(double value) { Live().V = value; }
    /// Cofactor of the residual, km (distance weights) or stations.
    double get_Qvv() const { return Live().Qvv; }
    void set_Qvv(double value) { Live().Qvv = value; }
    /// Redundancy number, 0 … 1.
    double get_Ri() const { return Live().Ri; }
    void set_Ri(double value) { Live().Ri = value; }
    /// Normalized residual w (0 when uncontrolled).
    double get_W() const { return Live().W; }
    void set_W(double value) { Live().W = value; }
    /// |w| above the critical value.
    bool get_Flagged() const { return Live().Flagged; }
    void set_Flagged(bool value) { Live().Flagged = value; }
    /// Redundancy number below 0.001: the observation cannot be tested.
    bool get_Uncontrolled() const { return Live().Uncontrolled; }
    void set_Uncontrolled(bool value) { Live().Uncontrolled = value; }
    /// Minimal detectable bias, mm (0 when uncontrolled).
    double get_MDB() const { return Live().MDB; }
    void set_MDB(double value) { Live().MDB = value; }
    /// Largest height shift that bias causes, mm (0 when uncontrolled).
    double get_ExtReliability() const { return Live().ExtReliability; }
    void set_ExtReliability(double value) { Live().ExtReliability = value; }
    /// The point of that largest shift (empty when none).
    Host::String get_ExtPoint() const { return GetText(Live().ExtPoint); }
    void set_ExtPoint(const Host::String& value) { SetText(Live().ExtPoint, value); }
};

/// One observation rejected by data snooping.
class MLevelRejectedObservation : public Quenor_Base::RecordFacade<Quenor_Engine::LevelRejectedObservation> {
public:
    MLevelRejectedObservation() = default;
    explicit MLevelRejectedObservation(std::unique_ptr<Quenor_Engine::LevelRejectedObservation> record)
        : RecordFacade(std::move(record)) {}

    Host::String get_SP() const { return GetText(Live().SP); }
    void set_SP(const Host::String& value) { SetText(Live().SP, value); }
    Host::String get_EP() const { return GetText(Live().EP); }
    void set_EP(const Host::String& value) { SetText(Live().EP, value); }
    /// Round of rejection, 1 for the first.
    int get_Round() const { return Live().Round; }
    void set_Round(int value) { Live().Round = value; }
    /// Index of the combined observation in the adjuster's GetLevelDiffObs().
    int get_ObsIndex() const { return Live().ObsIndex; }
    void set_ObsIndex(int value) { Live().ObsIndex = value; }
    /// Residual at rejection, mm.
    double get_V() const { return Live().V; }
    void set_V(double value) { Live().V = value; }
    /// Normalized residual at rejection.
    double get_W() const { return Live().W; }
    void set_W(double value) { Live().W = value; }
    /// Redundancy number at rejection.
    double get_Ri() const { return Live().Ri; }
    void set_Ri(double value) { Live().Ri = value; }
    /// Minimal detectable bias at rejection, mm.
    double get_MDB() const { return Live().MDB; }
    void set_MDB(double value) { Live().MDB = value; }
};

/// Baarda's w-test of every combined observation of an adjusted leveling network.
class MLevelObservationTest : public Quenor_Base::EngineFacade<Quenor_Engine::LevelObservationTest> {
public:
    /// σ a-priori in mm per unit weight; α and power as above (checked when the test runs).
    explicit MLevelObservationTest(double sigma, double alpha = 0.001, double power = 0.80);

    double get_Sigma() const { return Live().Sigma; }
    void set_Sigma(double value) { Live().Sigma = value; }
    double get_Alpha() const { return Live().Alpha; }
    void set_Alpha(double value) { Live().Alpha = value; }
    double get_Power() const { return Live().Power; }
    void set_Power(double value) { Live().Power = value; }
    /// z(1 − α/2) of the last successful test; 0 before.
    double get_CriticalValue() const { return Live().CriticalValue; }
    /// δ₀ = z(1 − α/2) + z(power) of the last successful test; 0 before.
    double get_Delta0() const { return Live().Delta0; }

    /// One element per combined observation of the adjuster's last successful adjustment, in the order
    /// of its GetLevelDiffObs(); null when the settings are out of range or the adjuster has not been
    /// adjusted successfully (GetErrorMsg() tells which).
    Host::Array<Host::Ref<MLevelObservationTestInfo>> CalObservationTest(
        const Host::Ref<detail::LevelAdjusterFacade>& adjust);
    /// Message of the last failure; null while there is none.
    Host::String GetErrorMsg();
};

/// Iterative data snooping of a leveling network: reject the observation with the largest |w| above the
/// critical value, adjust again without it, repeat until none is above it or MaxRejections is reached.
class MLevelDataSnooping : public Quenor_Base::EngineFacade<Quenor_Engine::LevelDataSnooping> {
public:
    /// σ a-priori in mm per unit weight, α, power, and the largest number of rejections (default 10;
    /// 0 tests without rejecting). Checked when the snooping runs.
    explicit MLevelDataSnooping(double sigma, double alpha = 0.001, double power = 0.80, int maxRejections = 10);

    double get_Sigma() const { return Live().Sigma; }
    void set_Sigma(double value) { Live().Sigma = value; }
    double get_Alpha() const { return Live().Alpha; }
    void set_Alpha(double value) { Live().Alpha = value; }
    double get_Power() const { return Live().Power; }
    void set_Power(double value) { Live().Power = value; }
    int get_MaxRejections() const { return Live().MaxRejections; }
    void set_MaxRejections(int value) { Live().MaxRejections = value; }
    double get_CriticalValue() const { return Live().CriticalValue; }
    double get_Delta0() const { return Live().Delta0; }
    /// True when the limit stopped the last snooping while an observation was still flagged.
    bool get_LimitReached() const { return Live().LimitReached; }

    /// Snoops a copy of the adjuster's network (the adjuster itself need not have been adjusted and is
    /// not changed). False with GetErrorMsg() set when a setting is out of range or an adjustment fails;
    /// the results of an earlier run are then cleared.
    bool CalDataSnooping(const Host::Ref<detail::LevelAdjusterFacade>& adjust);
    /// The rejected observations in order of rejection (empty before a successful run).
    Host::Array<Host::Ref<MLevelRejectedObservation>> GetRejectedObs();
    /// The tests of the final adjustment, one per remaining combined observation (empty before a run).
    Host::Array<Host::Ref<MLevelObservationTestInfo>> GetFinalObservationTest();
    /// The final adjustment's overall accuracy; null before a successful run.
    Host::Ref<MLevelParameterAccuracy> CalFinalParaAcy();
    /// The final adjustment's points (benchmarks first, then by name); null before a successful run.
    Host::Array<Host::Ref<MLevelPointAccuracy>> CalFinalPointAccuracy();
    /// The final adjustment's remaining combined observations; null before a successful run.
    Host::Array<Host::Ref<MLevelDiffAccuracy>> CalFinalDiffAccuracy();
    /// Message of the last failure; null while there is none.
    Host::String GetErrorMsg();
};

}  // namespace Quenor_Adjust
