// Leveling records for the host: observations, benchmarks, forth-and-back pairs, accuracy and closure
// records, the two plain result holders and the weight choice.
#pragma once

#include <memory>
#include <vector>

#include "facade/RecordFacade.h"
#include "leveling/ElevationDifference.h"
#include "leveling/KnownHeightPoint.h"
#include "leveling/LevelAccuracy.h"
#include "leveling/LevelClosedInfo.h"

namespace Quenor_Adjust {

/// Weight of a leveling line (the engine's LevelingWeightType values).
enum class LevelWeightType : int {
    /// 1 / Dist.
    LWTDistance = 0,
    /// 1 / StaNum.
    LWTStationNumber = 1,
};

/// One measured leveling line. Besides its own record it keeps m_outLevelDiff, the copy handed out by
/// GetData() and Data: each such call frees the previous copy and makes a fresh one, so a pointer from
/// GetData() stays valid only until the next GetData()/Data call on the same object or its Dispose().
/// The refresh and the release belong to the record base's GetData(), get_Data() and Dispose(), so they
/// happen whether the object is reached as MElevationDifference or through its base. Any call but
/// Dispose() after Dispose() raises Host::InvalidOperationError.
class MElevationDifference : public Quenor_Base::RecordFacade<Quenor_Engine::ElevationDifference> {
public:
    /// Empty names, zeros.
    MElevationDifference() = default;
    /// Adopts the record.
    explicit MElevationDifference(std::unique_ptr<Quenor_Engine::ElevationDifference> record)
        : RecordFacade(std::move(record)) {}

    /// Start point name. Setting null raises Host::NullReferenceError.
    Host::String get_SP() const { return GetText(Live().SP); }
    void set_SP(const Host::String& value) { SetText(Live().SP, value); }
    /// End point name.
    Host::String get_EP() const { return GetText(Live().EP); }
    void set_EP(const Host::String& value) { SetText(Live().EP, value); }
    /// Measured height difference H(EP) − H(SP), metres.
    double get_DiffValue() const { return Live().DiffValue; }
    void set_DiffValue(double value) { Live().DiffValue = value; }
    /// Line length, kilometres (positive for distance weights).
    double get_Dist() const { return Live().Dist; }
    void set_Dist(double value) { Live().Dist = value; }
    /// Number of stations (positive for station weights).
    int get_StaNum() const { return Live().StaNum; }
    void set_StaNum(int value) { Live().StaNum = value; }

protected:
    /// A fresh copy of the record, kept in m_outLevelDiff (the previous copy is freed).
    Quenor_Engine::ElevationDifference* HandOut() const override;
    /// Frees m_outLevelDiff.
    void DisposeExtra() noexcept override { m_outLevelDiff.reset(); }

private:
    mutable std::unique_ptr<Quenor_Engine::ElevationDifference> m_outLevelDiff;
};

/// A named height: benchmark, approximate or adjusted height.
class MKnHeight : public Quenor_Base::RecordFacade<Quenor_Engine::KnownHeightPoint> {
public:
    /// Empty name, H = 0.
    MKnHeight() = default;
    /// Adopts the record.
    explicit MKnHeight(std::unique_ptr<Quenor_Engine::KnownHeightPoint> record) : RecordFacade(std::move(record)) {}

    Host::String get_PName() const { return GetText(Live().PName); }
    void set_PName(const Host::String& value) { SetText(Live().PName, value); }
    /// Height, metres (−10000000.0: no approximate height could be found).
    double get_H() const { return Live().H; }
    void set_H(double value) { Live().H = value; }
};

/// A line measured forth and back (or repeated). The object owns its pair record together with its own
/// copies of the measurements the record lists: adopting a record copies the measurements it points to,
/// so the object never depends on the network that built the pair. GetData()/Data refresh
/// m_outLevelDiff as MElevationDifference does (through the record base, however the object is reached);
/// the fresh copy lists its own copies of the measurements, valid until the next GetData()/Data call or
/// Dispose().
class MOppositeLevelDiff : public Quenor_Base::RecordFacade<Quenor_Engine::OppositeElevationDifference> {
public:
    /// Empty names, zeros, no measurements.
    MOppositeLevelDiff() = default;
    /// Adopts the record and copies the measurements it lists (null entries are dropped).
    explicit MOppositeLevelDiff(std::unique_ptr<Quenor_Engine::OppositeElevationDifference> record);

    Host::String get_SP() const { return GetText(Live().SP); }
    void set_SP(const Host::String& value) { SetText(Live().SP, value); }
    Host::String get_EP() const { return GetText(Live().EP); }
    void set_EP(const Host::String& value) { SetText(Live().EP, value); }
    /// Forth-and-back discrepancy, millimetres.
    double get_DiffValue() const { return Live().DiffValue; }
    void set_DiffValue(double value) { Live().DiffValue = value; }
    /// Length of the first measurement, kilometres.
    double get_Dist() const { return Live().Dist; }
    void set_Dist(double value) { Live().Dist = value; }
    /// A new array with one MElevationDifference per listed measurement, each owning a copy.
    Host::Array<Host::Ref<MElevationDifference>> get_OppositeLevelDiffs() const;
    /// A non-empty array replaces the list with copies of the elements' records, in array order; null or
    /// an empty array leaves it unchanged. A null element raises Host::NullReferenceError (list unchanged).
    void set_OppositeLevelDiffs(const Host::Array<Host::Ref<MElevationDifference>>& value);

protected:
    /// A fresh copy of the record (with its own measurement copies), kept in m_outLevelDiff; Data's value
    /// copy lists the measurements of m_outLevelDiff.
    Quenor_Engine::OppositeElevationDifference* HandOut() const override;
    /// Frees m_outLevelDiff and the measurements (Dispose() then frees the record).
    void DisposeExtra() noexcept override;

private:
    void AdoptMeasurements();

    std::vector<std::unique_ptr<Quenor_Engine::ElevationDifference>> m_levelDiffs;
    mutable std::unique_ptr<Quenor_Engine::OppositeElevationDifference> m_outLevelDiff;
    mutable std::vector<std::unique_ptr<Quenor_Engine::ElevationDifference>> m_outLevelDiffs;
};

/// Overall accuracy of one adjustment.
class MLevelParameterAccuracy : public Quenor_Base::RecordFacade<Quenor_Engine::LevelParameterAccuracy> {
public:
    MLevelParameterAccuracy() = default;
    explicit MLevelParameterAccuracy(std::unique_ptr<Quenor_Engine::LevelParameterAccuracy> record)
        : RecordFacade(std::move(record)) {}

    /// Unit-weight standard error, mm.
    double get_Sigma() const { return Live().Sigma; }
    void set_Sigma(double value) { Live().Sigma = value; }
    /// Redundancy.
    int get_R() const { return Live().R; }
    void set_R(int value) { Live().R = value; }
    /// Mean redundancy number R / LuNumber.
    double get_Ri() const { return Live().Ri; }
    void set_Ri(double value) { Live().Ri = value; }
    /// [pvv], mm².
    double get_PVV() const { return Live().PVV; }
    void set_PVV(double value) { Live().PVV = value; }
    int get_KnPNum() const { return Live().KnPNum; }
    void set_KnPNum(int value) { Live().KnPNum = value; }
    int get_UknPNum() const { return Live().UknPNum; }
    void set_UknPNum(int value) { Live().UknPNum = value; }
    int get_LuNumber() const { return Live().LuNumber; }
    void set_LuNumber(int value) { Live().LuNumber = value; }
    /// Total length of the combined observations, km.
    double get_SumDist() const { return Live().SumDist; }
    void set_SumDist(double value) { Live().SumDist = value; }
};

/// One adjusted point.
class MLevelPointAccuracy : public Quenor_Base::RecordFacade<Quenor_Engine::LevelPointAccuracy> {
public:
    MLevelPointAccuracy() = default;
    explicit MLevelPointAccuracy(std::unique_ptr<Quenor_Engine::LevelPointAccuracy> record)
        : RecordFacade(std::move(record)) {}

    Host::String get_PName() const { return GetText(Live().PName); }
    void set_PName(const Host::String& value) { SetText(Live().PName, value); }
    /// Adjusted height, metres.
    double get_H() const { return Live().H; }
    void set_H(double value) { Live().H = value; }
    /// Standard error of the adjusted height, mm (0 for fixed points).
    double get_Mh() const { return Live().Mh; }
    void set_Mh(double value) { Live().Mh = value; }
};

/// One combined observation after adjustment.
class MLevelDiffAccuracy : public Quenor_Base::RecordFacade<Quenor_Engine::LevelDiffAccuracy> {
public:
    MLevelDiffAccuracy() = default;
    explicit MLevelDiffAccuracy(std::unique_ptr<Quenor_Engine::LevelDiffAccuracy> record)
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
    /// Adjusted height difference, m.
    double get_Rlt() const { return Live().Rlt; }
    void set_Rlt(double value) { Live().Rlt = value; }
    /// Standard error of the adjusted height difference, mm.
    double get_M() const { return Live().M; }
    void set_M(double value) { Live().M = value; }
    int get_StaNum() const { return Live().StaNum; }
    void set_StaNum(int value) { Live().StaNum = value; }
    /// Line length, km.
    double get_Dist() const { return Live().Dist; }
    void set_Dist(double value) { Live().Dist = value; }
    /// Weight used in the adjustment.
    double get_P() const { return Live().P; }
    void set_P(double value) { Live().P = value; }
};

/// One loop or benchmark-to-benchmark line with its closure.
class MLevelCloseInfo : public Quenor_Base::RecordFacade<Quenor_Engine::LevelClosedInfo> {
public:
    MLevelCloseInfo() = default;
    explicit MLevelCloseInfo(std::unique_ptr<Quenor_Engine::LevelClosedInfo> record) : RecordFacade(std::move(record)) {}

    /// Point names in traversal order (a loop repeats its first name at the end).
    Host::Array<Host::String> get_Points() const { return m_dataConverter.NarrowListToArray(Live().Points); }
    /// Replaces the names; a null array gives an empty list, a null element raises
    /// Host::NullReferenceError (names unchanged).
    void set_Points(const Host::Array<Host::String>& value) { Live().Points = m_dataConverter.ArrayToNarrowList(value); }
    /// Length, km.
    double get_LineLength() const { return Live().LineLength; }
    void set_LineLength(double value) { Live().LineLength = value; }
    /// Closure, mm.
    double get_ClosedError() const { return Live().ClosedError; }
    void set_ClosedError(double value) { Live().ClosedError = value; }
};

/// Plain holder of point accuracy results; no engine object, no Dispose, no copying of what it holds.
class MLevelPointAccuracyStat {
public:
    /// Fields null and 0.
    MLevelPointAccuracyStat() = default;
    /// Stores the three values as given.
    MLevelPointAccuracyStat(Host::Array<Host::Ref<MLevelPointAccuracy>> lPointAcys, double aveMh,
                            Host::Ref<MLevelPointAccuracy> maxErrorMhPoint)
        : LevelPointAcys(std::move(lPointAcys)), MaxErrorPoint(std::move(maxErrorMhPoint)), AvgeMh(aveMh) {}

    Host::Array<Host::Ref<MLevelPointAccuracy>> LevelPointAcys;
    Host::Ref<MLevelPointAccuracy> MaxErrorPoint;
    /// Mean standard error, mm.
    double AvgeMh = 0.0;
};

/// Plain holder of the line and loop closures; both null when made.
class MLoopAndLineClouser {
public:
    MLoopAndLineClouser() = default;

    Host::Array<Host::Ref<MLevelCloseInfo>> LineClouser;
    Host::Array<Host::Ref<MLevelCloseInfo>> LoopClouser;
};

}  // namespace Quenor_Adjust
