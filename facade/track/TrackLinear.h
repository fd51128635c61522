// The track classes for the host: the measurement record, the joint algorithm and their enumerations.
#pragma once

#include <memory>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/RecordFacade.h"
#include "track/TrackLinearDataInfo.h"
#include "track/TrackLinearJointAlgorithm.h"

namespace Quenor_TrackLinear {

/// The joint method requested (same values as the engine's JPMethod); recorded, read by no step.
enum class MJPMethod : int {
    MDEFAULT = 0,
    MBEFORE = 1,
    MAFTER = 2,
    MREPLACE = 3,
    MMIN_BEFORE_MAX_AFTER = 4,
    MMIN_AFTER_MAX_BEFORE = 5,
    MMIN_BEFORE_MAX_REPLACE = 6,
    MMIN_REPLACE_MAX_BEFORE = 7,
    MMIN_AFTER_MAX_REPLACE = 8,
    MMIN_REPLACE_MAX_AFTER = 9,
};

/// Which ends of a section have joint data (same values as the engine's JPStatus). The value 3 is
/// spelled with a full-width low line (U+FF3F) between MMIN and AND_MAX, as hosts know it.
enum class MJPStatus : int {
    MNONE = 0,
    MMIN = 1,
    MMAX = 2,
    MMIN＿AND_MAX = 3,
};

/// One measured track point (wraps TrackLinearDataInfo). Names are converted on every access;
/// coordinates, heights and chainage in metres, deviations, superelevation and gauge in millimetres.
/// As a joint record it counts as present only when DesignGauge > 0.
class MTrackLDataInfo : public Quenor_Base::RecordFacade<Quenor_Engine::TrackLinearDataInfo> {
public:
    using Record = Quenor_Engine::TrackLinearDataInfo;

    /// Empty names, all numbers 0.
    MTrackLDataInfo() = default;
    /// Adopts the record.
    explicit MTrackLDataInfo(std::unique_ptr<Record> record) : RecordFacade(std::move(record)) {}
    /// Owns a copy of the record.
    explicit MTrackLDataInfo(const Record& record) : RecordFacade(std::make_unique<Record>(record)) {}

    /// Null raises Host::NullReferenceError; characters outside code page 936 are stored as '?'.
    Host::String get_SleeperName() const { return GetText(Live().SleeperName); }
    void set_SleeperName(const Host::String& value) { SetText(Live().SleeperName, value); }
    Host::String get_SlabName() const { return GetText(Live().SlabName); }
    void set_SlabName(const Host::String& value) { SetText(Live().SlabName, value); }

    /// Chainage, metres.
    double get_Chainage() const { return Live().Chainage; }
    void set_Chainage(double value) { Live().Chainage = value; }
    /// DesignCenterX, metres.
    double get_DesignCenterX() const { return Live().DesignCenterX; }
    void set_DesignCenterX(double value) { Live().DesignCenterX = value; }
    /// DesignCenterY, metres.
    double get_DesignCenterY() const { return Live().DesignCenterY; }
    void set_DesignCenterY(double value) { Live().DesignCenterY = value; }
    /// DesignCenterH, metres.
    double get_DesignCenterH() const { return Live().DesignCenterH; }
    void set_DesignCenterH(double value) { Live().DesignCenterH = value; }
    /// MeasCenterX, metres.
    double get_MeasCenterX() const { return Live().MeasCenterX; }
    void set_MeasCenterX(double value) { Live().MeasCenterX = value; }
    /// MeasCenterY, metres.
    double get_MeasCenterY() const { return Live().MeasCenterY; }
    void set_MeasCenterY(double value) { Live().MeasCenterY = value; }
    /// MeasCenterH, metres.
    double get_MeasCenterH() const { return Live().MeasCenterH; }
    void set_MeasCenterH(double value) { Live().MeasCenterH = value; }
    /// CenterHorzOfs, millimetres.
    double get_CenterHorzOfs() const { return Live().CenterHorzOfs; }
    void set_CenterHorzOfs(double value) { Live().CenterHorzOfs = value; }
    /// CenterVertOfs, millimetres.
    double get_CenterVertOfs() const { return Live().CenterVertOfs; }
    void set_CenterVertOfs(double value) { Live().CenterVertOfs = value; }
    /// LeftHoriOfs, millimetres.
    double get_LeftHoriOfs() const { return Live().LeftHoriOfs; }
    void set_LeftHoriOfs(double value) { Live().LeftHoriOfs = value; }
    /// RightHoriOfs, millimetres.
    double get_RightHoriOfs() const { return Live().RightHoriOfs; }
    void set_RightHoriOfs(double value) { Live().RightHoriOfs = value; }
    /// LeftVertOfs, millimetres.
    double get_LeftVertOfs() const { return Live().LeftVertOfs; }
    void set_LeftVertOfs(double value) { Live().LeftVertOfs = value; }
    /// RightVertOfs, millimetres.
    double get_RightVertOfs() const { return Live().RightVertOfs; }
    void set_RightVertOfs(double value) { Live().RightVertOfs = value; }
    /// DesignSuperElevation, millimetres.
    double get_DesignSuperElevation() const { return Live().DesignSuperElevation; }
    void set_DesignSuperElevation(double value) { Live().DesignSuperElevation = value; }
    /// MeasSuperElevation, millimetres.
    double get_MeasSuperElevation() const { return Live().MeasSuperElevation; }
    void set_MeasSuperElevation(double value) { Live().MeasSuperElevation = value; }
    /// SuperElevationOfs, millimetres.
    double get_SuperElevationOfs() const { return Live().SuperElevationOfs; }
    void set_SuperElevationOfs(double value) { Live().SuperElevationOfs = value; }
    /// DesignGauge, millimetres.
    double get_DesignGauge() const { return Live().DesignGauge; }
    void set_DesignGauge(double value) { Live().DesignGauge = value; }
    /// MeasGauge, millimetres.
    double get_MeasGauge() const { return Live().MeasGauge; }
    void set_MeasGauge(double value) { Live().MeasGauge = value; }
    /// GaugeOFs, millimetres.
    double get_GaugeOFs() const { return Live().GaugeOFs; }
    void set_GaugeOFs(double value) { Live().GaugeOFs = value; }
};

/// Joins a track section to its neighbours (wraps TrackLinearJointAlgorithm; see there for the checks,
/// messages and bounds). Any call but Dispose() after Dispose() raises Host::InvalidOperationError.
class MTrackLinearJointAlgorithm : public Quenor_Base::EngineFacade<Quenor_Engine::TrackLinearJointAlgorithm> {
public:
    /// dataItems: the section's points (copied, in array order; null raises Host::NullReferenceError, a
    /// null element too; empty gives an empty section). minJointData / maxJointData: the neighbours'
    /// records at the MIN and MAX end (copied); null stands for an absent joint (a record with empty
    /// names, all numbers 0 and DesignGauge = −1000).
    MTrackLinearJointAlgorithm(const Host::Array<Host::Ref<MTrackLDataInfo>>& dataItems,
                               const Host::Ref<MTrackLDataInfo>& minJointData,
                               const Host::Ref<MTrackLDataInfo>& maxJointData, MJPMethod method);

    /// Joint-point limits, millimetres.
    void SetLateralOfsLimit(double value) { Live().SetLateralOfsLimit(value); }
    void SetVerticalOfsLimit(double value) { Live().SetVerticalOfsLimit(value); }
    void SetGaugeOfsLimit(double value) { Live().SetGaugeOfsLimit(value); }
    void SetSuperElevationOfsLimit(double value) { Live().SetSuperElevationOfsLimit(value); }
    /// Stored only.
    void SetIteratorLimit(double value) { Live().SetIteratorLimit(value); }
    /// Taper rates, millimetres per metre (finite, ≥ 0).
    void SetLateralP(double value) { Live().SetLateralP(value); }
    void SetVerticalP(double value) { Live().SetVerticalP(value); }
    void SetGaugeP(double value) { Live().SetGaugeP(value); }
    void SetSuperElevationP(double value) { Live().SetSuperElevationP(value); }

    /// Validation of the points in their current order; false stores a message.
    bool IsValidData() { return Live().IsValidData(); }
    /// The whole joint; false stores a message.
    bool CalJoint() { return Live().CalJoint(); }
    /// Which joint records are present.
    MJPStatus GetJointStatus() { return static_cast<MJPStatus>(Live().GetJointStatus()); }
    /// New array, one object per point in list order, each owning a copy of the record.
    Host::Array<Host::Ref<MTrackLDataInfo>> GetJonitData();
    /// The latest failure message; null while nothing has failed.
    Host::String GetErrorMsg();
};

}  // namespace Quenor_TrackLinear
