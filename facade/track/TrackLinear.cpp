/*
 * Builds the engine's joint algorithm from host records and hands its results back. Points and
 * joint records are copied on the way in and again on the way out, so the host and the engine
 * never edit the same record.
 */
#include "facade/track/TrackLinear.h"

namespace Quenor_TrackLinear {

namespace {

using Quenor_Engine::TrackLinearDataInfo;

/// The engine's record for a joint end: a copy of the host's, or the absent record for null.
TrackLinearDataInfo JointRecord(const Host::Ref<MTrackLDataInfo>& joint) {
    if (joint) return *joint->GetData();
    TrackLinearDataInfo absent;
    // Any value not above 0 marks the joint as absent, which is how a null reference is told from
    // a real record.
    absent.DesignGauge = -1000;
    return absent;
}

}  // namespace

MTrackLinearJointAlgorithm::MTrackLinearJointAlgorithm(const Host::Array<Host::Ref<MTrackLDataInfo>>& dataItems,
                                                       const Host::Ref<MTrackLDataInfo>& minJointData,
                                                       const Host::Ref<MTrackLDataInfo>& maxJointData,
                                                       MJPMethod method) {
    if (!dataItems) throw Host::NullReferenceError("dataItems is null");
    // These are pointers to records the host still owns, so the values are copied into points
    // before the engine takes them.
    const auto records = Quenor_Base::BorrowRecords<MTrackLDataInfo>(dataItems);
    std::vector<TrackLinearDataInfo> points;
    points.reserve(records.size());
    for (const auto* record : records) points.push_back(*record);
    Adopt(std::make_unique<Quenor_Engine::TrackLinearJointAlgorithm>(std::move(points), JointRecord(minJointData),
        JointRecord(maxJointData), static_cast<Quenor_Engine::JPMethod>(method)));
}

Host::Array<Host::Ref<MTrackLDataInfo>> MTrackLinearJointAlgorithm::GetJonitData() {
    return Quenor_Base::WrapCopies<MTrackLDataInfo>(Live().DataList);
}

Host::String MTrackLinearJointAlgorithm::GetErrorMsg() {
    const auto& message = Live().GetErrorMsg();
    // An unset message becomes a null host string, distinct from an empty one.
    if (!message) return std::nullopt;
    return m_dataConverter.NarrowToString(*message);
}

}  // namespace Quenor_TrackLinear
