// The leveling result bundle and the two leveling reports for the host.
#pragma once

#include <memory>

#include "facade/EngineFacade.h"
#include "facade/adjust/LevelingRecords.h"
#include "leveling/LevelAdjustFileIO.h"
#include "leveling/LevelAdjustResultInfo.h"

namespace Quenor_Adjust {

/// Everything the adjustment report prints. The bundle keeps its own copies of what it is given, and
/// every getter returns new objects owning copies, so the host may dispose either side at any time.
class MLevelAjustResult : public Quenor_Base::RecordFacade<Quenor_Engine::LevelAdjustResultInfo> {
public:
    /// Empty lists, no parameter accuracy, AdjustType 0.
    MLevelAjustResult() = default;
    /// Adopts the record.
    explicit MLevelAjustResult(std::unique_ptr<Quenor_Engine::LevelAdjustResultInfo> lAdjRlt)
        : RecordFacade(std::move(lAdjRlt)) {}

    // Array properties: the getter returns one new object per stored record, each owning a copy; the
    // setter replaces the stored list with copies of the elements' records in array order when the
    // array is non-empty, and leaves it unchanged when the array is null or empty. A null element raises
    // Host::NullReferenceError and leaves the list unchanged.

    /// Adjusted observations.
    Host::Array<Host::Ref<MLevelDiffAccuracy>> get_LevelDiffAcys() const;
    void set_LevelDiffAcys(const Host::Array<Host::Ref<MLevelDiffAccuracy>>& value);
    /// All points with approximate heights.
    Host::Array<Host::Ref<MKnHeight>> get_ApproxHeight() const;
    void set_ApproxHeight(const Host::Array<Host::Ref<MKnHeight>>& value);
    /// The benchmarks.
    Host::Array<Host::Ref<MKnHeight>> get_KnPtHeight() const;
    void set_KnPtHeight(const Host::Array<Host::Ref<MKnHeight>>& value);
    /// Adjusted points, benchmarks first.
    Host::Array<Host::Ref<MLevelPointAccuracy>> get_LevelPointAcys() const;
    void set_LevelPointAcys(const Host::Array<Host::Ref<MLevelPointAccuracy>>& value);

    /// Null when none is stored, otherwise a new object owning a copy.
    Host::Ref<MLevelParameterAccuracy> get_LevelParamAcy() const;
    /// Stores a copy of the object's record. Null removes the stored record (the report then writes the
    /// statistics section without figures). A disposed object raises Host::InvalidOperationError.
    void set_LevelParamAcy(const Host::Ref<MLevelParameterAccuracy>& value);

    /// 0: fixed benchmarks (MParamLevelAdjust); 1 or more: free network (MFreeNetLevelAdjust).
    int get_AdjustType() const { return Live().AdjustType; }
    void set_AdjustType(int value) { Live().AdjustType = value; }
};

/// Writes the leveling reports (GBK text, CR LF). Any call but Dispose() after Dispose() raises
/// Host::InvalidOperationError.
///
/// File names are not texts of the library: each goes to the operating system in its own encoding (UTF-8
/// here, Quenor_Base::NativeFileName), so 报告.txt or a name with an emoji is created under exactly
/// that name, while the texts inside stay GBK. A name that cannot be encoded (an unpaired surrogate),
/// holds a NUL character or is empty raises Host::ArgumentError, and a null name
/// Host::NullReferenceError, before any file is touched.
///
/// Both reports return true when the file was opened and written in full; false, after "Error: print -
/// Error opening file" on standard output, when it cannot be opened (missing folder, no permission); and
/// false without a message when a write or the close fails (a full disk), the part written before the
/// failure staying in the file.
class MLevelAdjustFileIO : public Quenor_Base::EngineFacade<Quenor_Engine::LevelAdjustFileIO> {
public:
    /// Creates the writer.
    MLevelAdjustFileIO();

    /// Writes the adjustment report of the bundle to fileName (see the class comment for names and
    /// results). A null bundle raises Host::NullReferenceError.
    bool SaveAdjustResultInfo(const Host::Ref<MLevelAjustResult>& lAdiRlt, const Host::String& fileName);
    /// Writes the closure report: line closures, loop closures (with the forth-and-back pairs when there
    /// are loops) and line statistics, the records used in array order; null arrays mean none. limit is
    /// the closure limit factor in mm per √km (limit of a closure over L km: √L·limit). A null element
    /// raises Host::NullReferenceError.
    bool SaveLoopAndLineCloseInfo(const Host::Array<Host::Ref<MLevelCloseInfo>>& mLineClouser,
                                  const Host::Array<Host::Ref<MLevelCloseInfo>>& mLoopClouser,
                                  const Host::String& mFileName, double limit,
                                  const Host::Array<Host::Ref<MOppositeLevelDiff>>& oppsiteDiffObs);
};

}  // namespace Quenor_Adjust
