// MMeasGaussPrjCorrect: the reduction of a network's distances and directions to the Gauss plane, for the
// host. It works on the host's own records: the stations, known heights and approximate coordinates it is
// given are borrowed, not copied, and the reductions change the host's station records in place (and
// CalInstruGeoHeight the height of a known point that is a station with distances).
#pragma once

#include <memory>
#include <vector>

#include "facade/EngineFacade.h"
#include "facade/Host.h"
#include "facade/RecordFacade.h"
#include "facade/adjust/LevelingRecords.h"
#include "facade/adjust/PlaneInput.h"
#include "facade/adjust/Point2D.h"
#include "transform/MeasGaussPrjCorrect.h"

namespace Quenor_Gauss {

/// Reduction of observations to the Gauss plane (engine MeasGaussPrjCorrect). Call, in this order:
/// GetTotalPoint, GetTotalStationPoint, CheckGaussPrjData, CalApproHeight, CalInstruGeoHeight, one of
/// CalAveHeightPrj / CalGaussHeighPrj, CalGaussLenghtPrj, one of CalAngularCorrection /
/// CalAngularPrecisionCorrection; then read SurveyStaDataInfos (or the host's own station objects).
///
/// Lifetime. The object keeps a reference to every host object it was given until Dispose(), so a host
/// that lets go of its own references early leaves no record dangling. A host that disposes one of those
/// objects explicitly while this object is live makes every further call (but Dispose) raise
/// Host::InvalidOperationError; nothing is then read or written. Any call but Dispose() after Dispose()
/// raises Host::InvalidOperationError.
///
/// Results, messages and the handling of bad input are those of the engine class (see
/// transform/MeasGaussPrjCorrect.h); this class adds no messages.
class MMeasGaussPrjCorrect : public Quenor_Base::EngineFacade<Quenor_Engine::MeasGaussPrjCorrect> {
public:
    /// Borrows the records of the three arrays, in array order (a null or empty array means none; a null
    /// element raises Host::NullReferenceError, a disposed one Host::InvalidOperationError, and nothing is
    /// kept). yConst, avgGeodeticH, avgHeightAnomaly and rm (metres) become the engine's YConst,
    /// AreaGeodeticHeight, AreaHeightAnomaly and Rm. A station object given twice is reduced once and
    /// listed once in SurveyStaDataInfos.
    MMeasGaussPrjCorrect(const Host::Array<Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>>& surveyStaInfos,
                         const Host::Array<Host::Ref<Quenor_Adjust::MKnHeight>>& levelKns,
                         const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>& approxCrds, double yConst,
                         double avgGeodeticH, double avgHeightAnomaly, double rm);

    /// Known height points outside the distance network: false with a message.
    bool CheckGaussPrjData();
    /// Collects the network points (on failure the message says so).
    void GetTotalPoint();
    /// Collects the station points.
    void GetTotalStationPoint();
    /// Approximate heights by trigonometric leveling; true when every point has one.
    bool CalApproHeight();
    /// Adds the height anomaly to the station heights.
    void CalInstruGeoHeight();
    /// Reduces the distances to the mean height of their ends.
    void CalAveHeightPrj();
    /// Reduces the distances to the reference surface.
    void CalGaussHeighPrj();
    /// Reduces the distances to the Gauss plane.
    void CalGaussLenghtPrj();
    /// Arc-to-chord correction of every direction.
    bool CalAngularCorrection();
    /// The same with the additional term.
    bool CalAngularPrecisionCorrection();
    /// A new array with one MSurveyStationDataInfo per station, in order, each owning a copy of the station
    /// record as the reductions have left it.
    Host::Array<Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>> get_SurveyStaDataInfos();
    /// The engine's message; the empty string when nothing has failed (never null).
    Host::String GetErrorMsg();

private:
    /// A host object whose record the engine borrows, and the record it handed over.
    template <class M>
    struct Lent {
        M* object;
        const Quenor_Base::RecordOf<M>* record;
    };

    /// The engine, after checking that every lent host object still holds the record it lent.
    Quenor_Engine::MeasGaussPrjCorrect& Engine();
    template <class M>
    std::vector<Quenor_Base::RecordOf<M>*> Borrow(const Host::Array<Host::Ref<M>>& array,
                                                  std::vector<Lent<M>>& lent);

    std::vector<Lent<Quenor_Adjust::MSurveyStationDataInfo>> m_lentStations;
    std::vector<Lent<Quenor_Adjust::MKnHeight>> m_lentHeights;
    std::vector<Lent<Quenor_Adjust::MPoint2D>> m_lentPoints;
};

}  // namespace Quenor_Gauss
