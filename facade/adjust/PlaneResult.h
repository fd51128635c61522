// The plane result bundle, the over-limit tolerances and the three plane output files for the host.
#pragma once

#include <memory>

#include "facade/DataTypeConverter.h"
#include "facade/RecordFacade.h"
#include "facade/adjust/PlaneAccuracy.h"
#include "facade/adjust/Point2D.h"
#include "plane/PlaneAdjustFileIO.h"
#include "plane/PlaneAdjustResultInformation.h"

namespace Quenor_Adjust {

/// What the plane reports print, gathered by the host from an adjuster. The bundle keeps its own copies
/// of what it is given and every getter returns new objects owning copies, so the host may dispose
/// either side at any time. Any call but Dispose() after Dispose() raises Host::InvalidOperationError.
class MPlaneAjustResult : public Quenor_Base::RecordFacade<Quenor_Engine::PlaneAdjustResultInformation> {
public:
    /// Empty lists, no ParamAcy, numbers 0.
    MPlaneAjustResult() = default;
    /// Adopts the bundle.
    explicit MPlaneAjustResult(std::unique_ptr<Quenor_Engine::PlaneAdjustResultInformation> pAdjRlt)
        : RecordFacade(std::move(pAdjRlt)) {}

    // List properties. The getter returns a new array with one new object per stored record, each owning
    // a copy (an empty array for an empty list; a null entry of an adopted bundle gives a null element).
    // The setter replaces the stored list with copies of the elements' records in array order; a null
    // array empties the list, except for NeighborRelAcys, which a null array leaves as it is. A null
    // element raises Host::NullReferenceError, a disposed one Host::InvalidOperationError, and the list
    // is then unchanged.

    /// Approximate coordinates used by the adjustment.
    Host::Array<Host::Ref<MPoint2D>> get_ApproxCoords() const;
    void set_ApproxCoords(const Host::Array<Host::Ref<MPoint2D>>& value);
    /// Known points with their given coordinates.
    Host::Array<Host::Ref<MPoint2D>> get_KnownPoints() const;
    void set_KnownPoints(const Host::Array<Host::Ref<MPoint2D>>& value);
    /// Adjusted directions.
    Host::Array<Host::Ref<MDirAccuaracy>> get_DirAcys() const;
    void set_DirAcys(const Host::Array<Host::Ref<MDirAccuaracy>>& value);
    /// Adjusted distances.
    Host::Array<Host::Ref<MSideAccuracy>> get_SidAcys() const;
    void set_SidAcys(const Host::Array<Host::Ref<MSideAccuracy>>& value);
    /// Adjusted points (known points first in a constrained network).
    Host::Array<Host::Ref<MPointAccuracy>> get_PointAcys() const;
    void set_PointAcys(const Host::Array<Host::Ref<MPointAccuracy>>& value);
    /// Point pairs evaluated for relative accuracy.
    Host::Array<Host::Ref<MRelativeAccuracy>> get_RelativeAcys() const;
    void set_RelativeAcys(const Host::Array<Host::Ref<MRelativeAccuracy>>& value);
    /// Pairs of neighbouring control points. A null array keeps the stored list; an empty one empties it.
    Host::Array<Host::Ref<MRelativeAccuracy>> get_NeighborRelAcys() const;
    void set_NeighborRelAcys(const Host::Array<Host::Ref<MRelativeAccuracy>>& value);

    /// Null when none is stored, otherwise a new object owning a copy.
    Host::Ref<MPlaneParameterAccuracy> get_ParamAcy() const;
    /// Stores a copy of the object's record, replacing any previous one. Null removes the stored record
    /// (the adjustment report then refuses the bundle). A disposed object raises
    /// Host::InvalidOperationError.
    void set_ParamAcy(const Host::Ref<MPlaneParameterAccuracy>& value);

    /// The ratios |D(S)/D(T)| of the variance-component iterations: the first Itertimes stored values
    /// when Itertimes > 0 (only those stored when fewer were given: no value is made up), an empty array
    /// otherwise.
    Host::Array<double> get_TS() const;
    /// Replaces the stored ratios with a copy of all given values; a null array is ignored.
    void set_TS(const Host::Array<double>& value);
    /// Exactly two values, [pvv] of the directions and of the distances: the first two stored when
    /// Itertimes > 0, 0.0 and 0.0 otherwise. A value that was never stored reads as NaN (not available),
    /// never as a plausible [pvv].
    Host::Array<double> get_Wcita() const;
    /// Replaces the stored values with a copy of all given values; a null array is ignored.
    void set_Wcita(const Host::Array<double>& value);

    /// Variance component of the directions.
    double get_DeltaDir() const { return Live().DeltaDir; }
    void set_DeltaDir(double value) { Live().DeltaDir = value; }
    /// Variance component of the distances.
    double get_DeltaDis() const { return Live().DeltaDis; }
    void set_DeltaDis(double value) { Live().DeltaDis = value; }
    /// Number of variance-component iterations; 0 (or less) when none were made.
    int get_Itertimes() const { return Live().Itertimes; }
    void set_Itertimes(int value) { Live().Itertimes = value; }
    /// 0 conventional constrained (MParamPlaneAdjust), 1 Helmert constrained
    /// (MHelmertPlaneVarianceEstimation), 2 conventional rank-defect (MFreeNetPlaneAdjust), 3 Helmert
    /// rank-defect (MHelmertFreeNetPlaneAdjust), 4 and 5 quasi-stable; other codes get a generic title.
    int get_AdjustType() const { return Live().AdjustType; }
    void set_AdjustType(int value) { Live().AdjustType = value; }
};

/// The eight tolerances of the over-limit report (all 0 in a new object). Residual limits in mm
/// (distances) and arc seconds (directions), point and relative error limits in mm.
class MPlaneAdjustLimitErrorInfo : public Quenor_Base::RecordFacade<Quenor_Engine::PlaneAdjustLimitErrorInfo> {
public:
    MPlaneAdjustLimitErrorInfo() = default;
    /// Adopts the record.
    explicit MPlaneAdjustLimitErrorInfo(std::unique_ptr<Quenor_Engine::PlaneAdjustLimitErrorInfo> limitAdjErrInfo)
        : RecordFacade(std::move(limitAdjErrInfo)) {}

    double get_FreeNetDisLimitValue() const { return Live().FreeNetDisLimitValue; }
    void set_FreeNetDisLimitValue(double value) { Live().FreeNetDisLimitValue = value; }
    double get_FreeNetDirLimitValue() const { return Live().FreeNetDirLimitValue; }
    void set_FreeNetDirLimitValue(double value) { Live().FreeNetDirLimitValue = value; }
    double get_ConsNetKnDisLimitValue() const { return Live().ConsNetKnDisLimitValue; }
    void set_ConsNetKnDisLimitValue(double value) { Live().ConsNetKnDisLimitValue = value; }
    double get_ConsNetKnDirLimitValue() const { return Live().ConsNetKnDirLimitValue; }
    void set_ConsNetKnDirLimitValue(double value) { Live().ConsNetKnDirLimitValue = value; }
    double get_ConsNetUnKnDisLimitValue() const { return Live().ConsNetUnKnDisLimitValue; }
    void set_ConsNetUnKnDisLimitValue(double value) { Live().ConsNetUnKnDisLimitValue = value; }
    double get_ConsNetUnKnDirLimitValue() const { return Live().ConsNetUnKnDirLimitValue; }
    void set_ConsNetUnKnDirLimitValue(double value) { Live().ConsNetUnKnDirLimitValue = value; }
    double get_ConsNetDPointErrorLimitValue() const { return Live().ConsNetDPointErrorLimitValue; }
    void set_ConsNetDPointErrorLimitValue(double value) { Live().ConsNetDPointErrorLimitValue = value; }
    double get_ConsNetDRefAccErrorLimitValue() const { return Live().ConsNetDRefAccErrorLimitValue; }
    void set_ConsNetDRefAccErrorLimitValue(double value) { Live().ConsNetDRefAccErrorLimitValue = value; }
};

/// Writes the plane adjustment report, the map export file and the over-limit report (GBK text, CR LF).
/// The writers use the bundle in place. File names go to the operating system in its own encoding
/// (UTF-8): a null name raises Host::NullReferenceError, an empty one, one holding a NUL or one that is
/// not valid UTF-16 raises Host::ArgumentError, and nothing is written. A null bundle or limit object
/// raises Host::NullReferenceError, a disposed one Host::InvalidOperationError. A file that cannot be
/// opened gives "Error: print - Error opening file" on standard output and false; a bundle the writer
/// refuses (see PlaneAdjustFileIO) gives false with the reason in GetErrorMsg() and leaves the file
/// untouched. Any call but Dispose() after Dispose() raises Host::InvalidOperationError.
class MPlaneAdjustFileIO {
public:
    /// Creates the writer.
    MPlaneAdjustFileIO();
    MPlaneAdjustFileIO(const MPlaneAdjustFileIO&) = delete;
    MPlaneAdjustFileIO& operator=(const MPlaneAdjustFileIO&) = delete;
    ~MPlaneAdjustFileIO() { Dispose(); }

    /// The adjustment report.
    bool SaveAdjustResultInfo(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName);
    /// The map export file.
    bool SaveAdjustToMapFile(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName);
    /// The over-limit report against the tolerances of planeAdjLtErr.
    bool SaveLimitOverRunInfo(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName,
                              const Host::Ref<MPlaneAdjustLimitErrorInfo>& planeAdjLtErr);
    /// Why the latest save returned false; the empty string after one that succeeded.
    Host::String GetErrorMsg() const;
    /// Frees the writer; harmless when repeated.
    void Dispose() { m_fileIO.reset(); }

private:
    Quenor_Engine::PlaneAdjustFileIO& Live() const;

    std::unique_ptr<Quenor_Engine::PlaneAdjustFileIO> m_fileIO;
    Quenor_Base::DataTypeConverter m_dateConvertor;
};

}  // namespace Quenor_Adjust
