#include "facade/gauss/MeasGaussPrjCorrect.h"

#include <utility>

namespace Quenor_Gauss {

using Quenor_Adjust::MKnHeight;
using Quenor_Adjust::MPoint2D;
using Quenor_Adjust::MSurveyStationDataInfo;

namespace {

template <class M, class Lent>
bool StillLent(const std::vector<Lent>& lent) {
    for (const Lent& l : lent)
        if (!l.object->IsLive() || l.object->GetData() != l.record) return false;
    return true;
}

}  // namespace

template <class M>
std::vector<Quenor_Base::RecordOf<M>*> MMeasGaussPrjCorrect::Borrow(const Host::Array<Host::Ref<M>>& array,
                                                                    std::vector<Lent<M>>& lent) {
    auto records = Quenor_Base::BorrowRecords<M>(array);
    lent.clear();
    if (array) {
        lent.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) lent.push_back({(*array)[i].get(), records[i]});
    }
    return records;
}

MMeasGaussPrjCorrect::MMeasGaussPrjCorrect(const Host::Array<Host::Ref<MSurveyStationDataInfo>>& surveyStaInfos,
                                           const Host::Array<Host::Ref<MKnHeight>>& levelKns,
                                           const Host::Array<Host::Ref<MPoint2D>>& approxCrds, double yConst,
                                           double avgGeodeticH, double avgHeightAnomaly, double rm) {
    auto stations = Borrow(surveyStaInfos, m_lentStations);
    auto heights = Borrow(levelKns, m_lentHeights);
    auto points = Borrow(approxCrds, m_lentPoints);
    // The engine borrows these objects' records: keep the objects until Dispose().
    if (surveyStaInfos)
        for (const auto& ref : *surveyStaInfos) KeepAlive(ref);
    if (levelKns)
        for (const auto& ref : *levelKns) KeepAlive(ref);
    if (approxCrds)
        for (const auto& ref : *approxCrds) KeepAlive(ref);
    Adopt(std::make_unique<Quenor_Engine::MeasGaussPrjCorrect>(std::move(stations), std::move(heights),
                                                               std::move(points), yConst, avgGeodeticH,
                                                               avgHeightAnomaly, rm));
}

Quenor_Engine::MeasGaussPrjCorrect& MMeasGaussPrjCorrect::Engine() {
    auto& engine = Live();
    if (!StillLent<MSurveyStationDataInfo>(m_lentStations) || !StillLent<MKnHeight>(m_lentHeights) ||
        !StillLent<MPoint2D>(m_lentPoints))
        throw Host::InvalidOperationError("a host object lent to the reduction has been disposed");
    return engine;
}

bool MMeasGaussPrjCorrect::CheckGaussPrjData() { return Engine().CheckGaussPrjData(); }
void MMeasGaussPrjCorrect::GetTotalPoint() { Engine().GetTotalPoint(); }
void MMeasGaussPrjCorrect::GetTotalStationPoint() { Engine().GetTotalStationPoint(); }
bool MMeasGaussPrjCorrect::CalApproHeight() { return Engine().CalApproHeight(); }
void MMeasGaussPrjCorrect::CalInstruGeoHeight() { Engine().CalInstruGeoHeight(); }
void MMeasGaussPrjCorrect::CalAveHeightPrj() { Engine().CalAveHeightPrj(); }
void MMeasGaussPrjCorrect::CalGaussHeighPrj() { Engine().CalGaussHeighPrj(); }
void MMeasGaussPrjCorrect::CalGaussLenghtPrj() { Engine().CalGaussLenghtPrj(); }
bool MMeasGaussPrjCorrect::CalAngularCorrection() { return Engine().CalAngularCorrection(); }
bool MMeasGaussPrjCorrect::CalAngularPrecisionCorrection() { return Engine().CalAngularPrecisionCorrection(); }

Host::Array<Host::Ref<MSurveyStationDataInfo>> MMeasGaussPrjCorrect::get_SurveyStaDataInfos() {
    return Quenor_Base::WrapCopies<MSurveyStationDataInfo>(Engine().SurveyStaDataInfos);
}

Host::String MMeasGaussPrjCorrect::GetErrorMsg() { return m_dataConverter.NarrowToString(Engine().GetErrorMsg()); }

}  // namespace Quenor_Gauss
