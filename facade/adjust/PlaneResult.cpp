/*
 * Copies plane adjustment results between host objects and the engine bundle, and hands that
 * bundle to the engine's file writer. Lists leave through Wrap and enter through Replace, both of
 * which copy. The iteration values are stored whole and cut to size only on reading, according to
 * Itertimes, so the host may set the values and the count in either order. Each save checks its
 * arguments before it calls the writer, which works on the bundle without a copy.
 */
#include "facade/adjust/PlaneResult.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "facade/FileName.h"

namespace Quenor_Adjust {

using Quenor_Base::CopyRecords;

namespace {

// Owned engine list -> new host array of objects over copies; a null entry becomes a null element.
template <class M, class Record>
Host::Array<Host::Ref<M>> Wrap(const std::vector<std::unique_ptr<Record>>& list) {
    std::vector<Host::Ref<M>> out;
    out.reserve(list.size());
    // The null test protects *entry. A null entry still takes a place in the output, so element i
    // of the array always corresponds to entry i of the list.
    for (const auto& entry : list)
        out.push_back(entry ? std::make_shared<M>(std::make_unique<Record>(*entry)) : nullptr);
    return out;
}

// Host array -> the stored list (copies); a null array empties it.
template <class M, class Record>
void Replace(std::vector<std::unique_ptr<Record>>& list, const Host::Array<Host::Ref<M>>& value) {
    // CopyRecords finishes before the old list is released, so an exception on a bad element
    // leaves the stored list as it was.
    list = CopyRecords(value);
}

}  // namespace

Host::Array<Host::Ref<MPoint2D>> MPlaneAjustResult::get_ApproxCoords() const { return Wrap<MPoint2D>(Live().ApproxCoords); }
void MPlaneAjustResult::set_ApproxCoords(const Host::Array<Host::Ref<MPoint2D>>& value) { Replace(Live().ApproxCoords, value); }

Host::Array<Host::Ref<MPoint2D>> MPlaneAjustResult::get_KnownPoints() const { return Wrap<MPoint2D>(Live().KnownPoints); }
void MPlaneAjustResult::set_KnownPoints(const Host::Array<Host::Ref<MPoint2D>>& value) { Replace(Live().KnownPoints, value); }

Host::Array<Host::Ref<MDirAccuaracy>> MPlaneAjustResult::get_DirAcys() const { return Wrap<MDirAccuaracy>(Live().DirAcys); }
void MPlaneAjustResult::set_DirAcys(const Host::Array<Host::Ref<MDirAccuaracy>>& value) { Replace(Live().DirAcys, value); }

Host::Array<Host::Ref<MSideAccuracy>> MPlaneAjustResult::get_SidAcys() const { return Wrap<MSideAccuracy>(Live().SidAcys); }
void MPlaneAjustResult::set_SidAcys(const Host::Array<Host::Ref<MSideAccuracy>>& value) { Replace(Live().SidAcys, value); }

Host::Array<Host::Ref<MPointAccuracy>> MPlaneAjustResult::get_PointAcys() const {
    return Wrap<MPointAccuracy>(Live().PointAcys);
}
void MPlaneAjustResult::set_PointAcys(const Host::Array<Host::Ref<MPointAccuracy>>& value) {
    Replace(Live().PointAcys, value);
}

Host::Array<Host::Ref<MRelativeAccuracy>> MPlaneAjustResult::get_RelativeAcys() const {
    return Wrap<MRelativeAccuracy>(Live().RelativeAcys);
}
void MPlaneAjustResult::set_RelativeAcys(const Host::Array<Host::Ref<MRelativeAccuracy>>& value) {
    Replace(Live().RelativeAcys, value);
}

Host::Array<Host::Ref<MRelativeAccuracy>> MPlaneAjustResult::get_NeighborRelAcys() const {
    return Wrap<MRelativeAccuracy>(Live().NeighborRelAcys);
}
void MPlaneAjustResult::set_NeighborRelAcys(const Host::Array<Host::Ref<MRelativeAccuracy>>& value) {
    auto& list = Live().NeighborRelAcys;
    // Replace would turn a null array into an empty list, hence the test. With three stored pairs,
    // null leaves three and an empty array leaves none.
    if (value) Replace(list, value);
}

Host::Ref<MPlaneParameterAccuracy> MPlaneAjustResult::get_ParamAcy() const {
    const auto& stored = Live().ParamAcy;
    if (!stored) return nullptr;
    return std::make_shared<MPlaneParameterAccuracy>(std::make_unique<Quenor_Engine::PlaneParameterAccuracy>(*stored));
}

void MPlaneAjustResult::set_ParamAcy(const Host::Ref<MPlaneParameterAccuracy>& value) {
    auto& stored = Live().ParamAcy;
    if (!value) {
        stored.reset();
        return;
    }
    // The copy is built before the old record is released, so if GetData() throws, the previous
    // record stays in place.
    stored = std::make_unique<Quenor_Engine::PlaneParameterAccuracy>(*value->GetData());
}

Host::Array<double> MPlaneAjustResult::get_TS() const {
    const auto& r = Live();
    // Has to precede the cast below: an Itertimes of -1 would become a huge std::size_t, and
    // std::min would then let every stored value through.
    if (r.Itertimes <= 0) return std::vector<double>();
    // With five stored ratios and Itertimes 3 the host gets the first three; with two stored and
    // Itertimes 3 it gets those two.
    const std::size_t n = std::min(r.TS.size(), static_cast<std::size_t>(r.Itertimes));
    return std::vector<double>(r.TS.begin(), r.TS.begin() + static_cast<std::ptrdiff_t>(n));
}

void MPlaneAjustResult::set_TS(const Host::Array<double>& value) {
    // Stores values beyond Itertimes as well; they become visible in get_TS if the count is raised
    // later.
    if (value) Live().TS = *value;
}

Host::Array<double> MPlaneAjustResult::get_Wcita() const {
    const auto& r = Live();
    if (r.Itertimes <= 0) return std::vector<double>{0.0, 0.0};
    // Both places start as NaN and the loop overwrites what exists. A stored list of {4.2} reads
    // as {4.2, NaN}, and a third stored value would not be returned.
    std::vector<double> out(2, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < 2 && i < r.Wcita.size(); ++i) out[i] = r.Wcita[i];
    return out;
}

void MPlaneAjustResult::set_Wcita(const Host::Array<double>& value) {
    if (value) Live().Wcita = *value;
}

MPlaneAdjustFileIO::MPlaneAdjustFileIO() : m_fileIO(std::make_unique<Quenor_Engine::PlaneAdjustFileIO>()) {}

// A const method can return a mutable writer because the constness of a unique_ptr does not extend
// to its target. That lets GetErrorMsg() share the disposed check with the save methods.
Quenor_Engine::PlaneAdjustFileIO& MPlaneAdjustFileIO::Live() const {
    if (!m_fileIO) throw Host::InvalidOperationError("the report writer has been disposed");
    return *m_fileIO;
}

namespace {

// The reference points into the host's object, so that object must not be disposed until the
// writer has returned.
Quenor_Engine::PlaneAdjustResultInformation& BundleOf(const Host::Ref<MPlaneAjustResult>& result) {
    if (!result) throw Host::NullReferenceError("no plane result was given");
    return *result->GetData();
}

}  // namespace

bool MPlaneAdjustFileIO::SaveAdjustResultInfo(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName) {
    // Taken first, so a disposed writer is reported before any problem with the arguments.
    Quenor_Engine::PlaneAdjustFileIO& writer = Live();
    const auto& bundle = BundleOf(pAdiRlt);
    // Kept in a local variable because the pointer from c_str() has to stay valid for the whole
    // writer call. A name that is refused throws here, before the writer can touch a file.
    const std::string name = Quenor_Base::NativeFileName(fileName);
    return writer.SaveAdjustResultInfo(bundle, name.c_str());
}

// Runs the same checks in the same order as SaveAdjustResultInfo; only the engine call differs.
bool MPlaneAdjustFileIO::SaveAdjustToMapFile(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName) {
    Quenor_Engine::PlaneAdjustFileIO& writer = Live();
    const auto& bundle = BundleOf(pAdiRlt);
    const std::string name = Quenor_Base::NativeFileName(fileName);
    return writer.SaveAdjustToMapFile(bundle, name.c_str());
}

bool MPlaneAdjustFileIO::SaveLimitOverRunInfo(const Host::Ref<MPlaneAjustResult>& pAdiRlt, const Host::String& fileName,
                                              const Host::Ref<MPlaneAdjustLimitErrorInfo>& planeAdjLtErr) {
    Quenor_Engine::PlaneAdjustFileIO& writer = Live();
    const auto& bundle = BundleOf(pAdiRlt);
    // Tolerances are checked after the bundle and before the name, so when several arguments are
    // bad the exception concerns the first in that order.
    if (!planeAdjLtErr) throw Host::NullReferenceError("no tolerances were given");
    const Quenor_Engine::PlaneAdjustLimitErrorInfo& limits = *planeAdjLtErr->GetData();
    const std::string name = Quenor_Base::NativeFileName(fileName);
    return writer.SaveLimitOverRunInfo(bundle, name.c_str(), limits);
}

// The text belongs to the engine writer and reflects its latest save, so read it before starting
// another one. An exception raised by the argument checks never reaches the writer and therefore
// does not change this message.
Host::String MPlaneAdjustFileIO::GetErrorMsg() const { return m_dateConvertor.NarrowToString(Live().GetErrorMsg()); }

}  // namespace Quenor_Adjust
