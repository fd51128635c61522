/*
 * Moves leveling results between host objects and the engine's result bundle, and passes them to
 * the engine's report writer. The bundle's getters wrap copies of the stored records and its
 * setters store copies, so no host object shares a record with the bundle. The two save methods
 * check their arguments and convert the file name first, then lend the writer pointers that need
 * to last only for that one call.
 */
#include "facade/adjust/LevelingResult.h"

#include <vector>

#include "facade/FileName.h"

namespace Quenor_Adjust {

using Quenor_Base::CopyRecordValues;
using Quenor_Base::WrapCopies;

namespace {

// A non-empty array replaces the list; null or empty leaves it.
template <class M, class List>
void ReplaceIfGiven(List& list, const Host::Array<Host::Ref<M>>& value) {
    // A list cannot be emptied this way: with three records stored, an array of two leaves two,
    // while an empty array leaves all three. Callers evaluate Live() for the list argument, so a
    // disposed bundle raises even when the array is null.
    if (!value || value->empty()) return;
    // The copies are made in full before the assignment, so an element that raises leaves the old
    // list in place.
    list = CopyRecordValues(value);
}

}  // namespace

Host::Array<Host::Ref<MLevelDiffAccuracy>> MLevelAjustResult::get_LevelDiffAcys() const {
    return WrapCopies<MLevelDiffAccuracy>(Live().LevelDiffAcys);
}
void MLevelAjustResult::set_LevelDiffAcys(const Host::Array<Host::Ref<MLevelDiffAccuracy>>& value) {
    ReplaceIfGiven(Live().LevelDiffAcys, value);
}

Host::Array<Host::Ref<MKnHeight>> MLevelAjustResult::get_ApproxHeight() const {
    return WrapCopies<MKnHeight>(Live().ApproxHeight);
}
void MLevelAjustResult::set_ApproxHeight(const Host::Array<Host::Ref<MKnHeight>>& value) {
    ReplaceIfGiven(Live().ApproxHeight, value);
}

Host::Array<Host::Ref<MKnHeight>> MLevelAjustResult::get_KnPtHeight() const {
    return WrapCopies<MKnHeight>(Live().KnPtHeight);
}
void MLevelAjustResult::set_KnPtHeight(const Host::Array<Host::Ref<MKnHeight>>& value) {
    ReplaceIfGiven(Live().KnPtHeight, value);
}

Host::Array<Host::Ref<MLevelPointAccuracy>> MLevelAjustResult::get_LevelPointAcys() const {
    return WrapCopies<MLevelPointAccuracy>(Live().LevelPointAcys);
}
void MLevelAjustResult::set_LevelPointAcys(const Host::Array<Host::Ref<MLevelPointAccuracy>>& value) {
    ReplaceIfGiven(Live().LevelPointAcys, value);
}

Host::Ref<MLevelParameterAccuracy> MLevelAjustResult::get_LevelParamAcy() const {
    const auto& stored = Live().LevelParamAcy;
    if (!stored) return nullptr;
    return std::make_shared<MLevelParameterAccuracy>(std::make_unique<Quenor_Engine::LevelParameterAccuracy>(*stored));
}

void MLevelAjustResult::set_LevelParamAcy(const Host::Ref<MLevelParameterAccuracy>& value) {
    auto& stored = Live().LevelParamAcy;
    if (!value) {
        stored.reset();
        return;
    }
    // The record is copied by value at once, so later changes to the given object, or its
    // disposal, do not affect the bundle.
    stored = *value->GetData();
}

MLevelAdjustFileIO::MLevelAdjustFileIO() : EngineFacade(std::make_unique<Quenor_Engine::LevelAdjustFileIO>()) {}

bool MLevelAdjustFileIO::SaveAdjustResultInfo(const Host::Ref<MLevelAjustResult>& lAdiRlt,
                                              const Host::String& fileName) {
    // The checks run in a fixed order: disposed writer, null bundle, file name, then the bundle's
    // record. The engine is called only when all of them have passed.
    const Quenor_Engine::LevelAdjustFileIO& writer = Live();
    if (!lAdiRlt) throw Host::NullReferenceError("no leveling result was given");
    // Held in a local because the pointer from c_str() must stay valid until the writer returns.
    const std::string name = Quenor_Base::NativeFileName(fileName);
    const Quenor_Engine::LevelAdjustResultInfo* record = lAdiRlt->GetData();
    return writer.SaveAdjustResultInfo(*record, name.c_str());
}

bool MLevelAdjustFileIO::SaveLoopAndLineCloseInfo(const Host::Array<Host::Ref<MLevelCloseInfo>>& mLineClouser,
                                                  const Host::Array<Host::Ref<MLevelCloseInfo>>& mLoopClouser,
                                                  const Host::String& mFileName, double limit,
                                                  const Host::Array<Host::Ref<MOppositeLevelDiff>>& oppsiteDiffObs) {
    const Quenor_Engine::LevelAdjustFileIO& writer = Live();
    const std::string name = Quenor_Base::NativeFileName(mFileName);
    // These pointers still belong to the host objects, which must not be disposed before the call
    // ends.
    const auto lines = Quenor_Base::BorrowRecords(mLineClouser);
    const auto loops = Quenor_Base::BorrowRecords(mLoopClouser);
    // Pairs hand out a refreshed copy on every GetData(); take values so that a pair given twice is safe.
    const auto pairValues = Quenor_Base::CopyRecordValues(oppsiteDiffObs);
    // The pointers refer to elements of pairValues, which is const and never resized, so the
    // addresses hold until the return.
    std::vector<const Quenor_Engine::OppositeElevationDifference*> pairs;
    pairs.reserve(pairValues.size());
    for (const auto& p : pairValues) pairs.push_back(&p);
    // Building the vectors from iterators gives the pointer-to-const element type; only pointers
    // are copied, not the closure records.
    return writer.SaveLevelLoopCloseInfo(std::vector<const Quenor_Engine::LevelClosedInfo*>(lines.begin(), lines.end()),
                                         std::vector<const Quenor_Engine::LevelClosedInfo*>(loops.begin(), loops.end()),
                                         name.c_str(), limit, pairs);
}

}  // namespace Quenor_Adjust
