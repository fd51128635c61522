// Plane network input: directions, distances, stations, the network bundle, approximate coordinates,
// the common-point pair list and the free station.
#include "Bind.h"
#include "facade/Quenor.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorPy {

using namespace Quenor_Adjust;

namespace {
template <class T>
using Cls = py::class_<T, std::shared_ptr<T>>;
}  // namespace

void BindPlaneInput(py::module_& m) {
    py::enum_<MSideMSEType>(m, "MSideMSEType", "How a distance's a-priori error is formed.")
        .value("MSMLinear", MSideMSEType::MSMLinear, "a + b·S/1000 (mm)")
        .value("MSMSQRT", MSideMSEType::MSMSQRT, "sqrt(a² + (b·S/1000)²) (mm)");
    py::enum_<MUnitWeightType>(m, "MUnitWeightType", "Which unit-weight error the accuracy uses.")
        .value("Priori", MUnitWeightType::Priori, "the a-priori MSError")
        .value("Posterior", MUnitWeightType::Posterior, "the a-posteriori sqrt([pvv]/r)");

    Cls<MSurveyDirectData> dir(m, "MSurveyDirectData",
                               "One direction reading: DirValue packed ddd.mmss, MSErr arc seconds.");
    dir.def(py::init<>())
        .QPY_PROP(MSurveyDirectData, StationName)
        .QPY_PROP(MSurveyDirectData, TargetName)
        .QPY_PROP(MSurveyDirectData, DirValue)
        .QPY_PROP(MSurveyDirectData, MSErr)
        .QPY_PROP(MSurveyDirectData, PcsNum);
    Record(dir);

    Cls<MSurveySideData> side(m, "MSurveySideData",
                              "One distance: SideValue m, DeltaHVal m, FixedErr mm, ScaledErr mm/km.");
    side.def(py::init<>())
        .QPY_PROP(MSurveySideData, StationName)
        .QPY_PROP(MSurveySideData, TargetName)
        .QPY_PROP(MSurveySideData, SideValue)
        .QPY_PROP(MSurveySideData, DeltaHVal)
        .QPY_PROP(MSurveySideData, FixedErr)
        .QPY_PROP(MSurveySideData, ScaledErr)
        .QPY_PROP(MSurveySideData, PcsNum)
        .QPY_PROP(MSurveySideData, IsReciprocalSid);
    Record(side);

    Cls<MSurveyAngleData> angle(m, "MSurveyAngleData",
                                "One measured angle at StationName, clockwise from BackName to ForeName: "
                                "AngleValue packed ddd.mmss, MSErr arc seconds.");
    angle.def(py::init<>())
        .QPY_PROP(MSurveyAngleData, StationName)
        .QPY_PROP(MSurveyAngleData, BackName)
        .QPY_PROP(MSurveyAngleData, ForeName)
        .QPY_PROP(MSurveyAngleData, AngleValue)
        .QPY_PROP(MSurveyAngleData, MSErr);
    Record(angle);

    Cls<MSurveyAzimuthData> azimuth(m, "MSurveyAzimuthData",
                                    "One observed azimuth of StationName -> TargetName: AzimuthValue packed "
                                    "ddd.mmss, MSErr arc seconds.");
    azimuth.def(py::init<>())
        .QPY_PROP(MSurveyAzimuthData, StationName)
        .QPY_PROP(MSurveyAzimuthData, TargetName)
        .QPY_PROP(MSurveyAzimuthData, AzimuthValue)
        .QPY_PROP(MSurveyAzimuthData, MSErr);
    Record(azimuth);

    Cls<MSurveyStationDataInfo> sta(m, "MSurveyStationDataInfo",
                                    "Everything observed at one station; list setters store copies.");
    sta.def(py::init<>())
        .QPY_PROP(MSurveyStationDataInfo, StationName)
        .QPY_PROP(MSurveyStationDataInfo, SideValus)
        .QPY_PROP(MSurveyStationDataInfo, DirValues);
    Record(sta);

    Cls<MAdjInitDataInfo> bundle(m, "MAdjInitDataInfo",
                                 "The network bundle: known points, stations, a-priori errors (MSError arc "
                                 "seconds, FixedError mm, ScaledError mm/km). Empty lists read as None.");
    bundle.def(py::init<>())
        .QPY_PROP(MAdjInitDataInfo, KnownPoints)
        .QPY_PROP(MAdjInitDataInfo, BaseLines)
        .QPY_PROP(MAdjInitDataInfo, Anzimuths)
        .QPY_PROP(MAdjInitDataInfo, AngleValues)
        .QPY_PROP(MAdjInitDataInfo, AzimuthValues)
        .QPY_PROP(MAdjInitDataInfo, ObserverValues)
        .QPY_PROP(MAdjInitDataInfo, QuasiStablePoint)
        .QPY_PROP(MAdjInitDataInfo, MSError)
        .QPY_PROP(MAdjInitDataInfo, FixedError)
        .QPY_PROP(MAdjInitDataInfo, ScaledError);
    Record(bundle);

    Cls<MApproxCoordinateCal> approx(m, "MApproxCoordinateCal",
                                     "Approximate coordinates of a network (works on a copy of the bundle).");
    approx.def(py::init<const Host::Ref<MAdjInitDataInfo>&>(), py::arg("initAdjData"))
        .def("CalApproxCoords", Unlocked(&MApproxCoordinateCal::CalApproxCoords),
             "True when every network point got a coordinate; otherwise GetErrorMsg() says why.")
        .def("GetApproxCoords", Unlocked(&MApproxCoordinateCal::GetApproxCoords),
             "The approximate coordinates (metres), known points first.")
        .def("GetErrorMsg", Unlocked(&MApproxCoordinateCal::GetErrorMsg), "The last message, or None.");
    Lifecycle(approx);

    Cls<MApproxNetworkCal> network(m, "MApproxNetworkCal",
                                   "Approximate coordinates of any network its observations determine (directions "
                                   "in several sets, distances, angles, azimuths); works on a copy of the bundle.");
    network.def(py::init<const Host::Ref<MAdjInitDataInfo>&>(), py::arg("initAdjData"))
        .def("SetGivenApprox", Unlocked(&MApproxNetworkCal::SetGivenApprox), py::arg("points"),
             "Approximate coordinates used as given (metres); the other points are computed. None removes them.")
        .def("CalApproxCoords", Unlocked(&MApproxNetworkCal::CalApproxCoords),
             "True when every network point got a coordinate; otherwise GetErrorMsg() says why (the points it "
             "cannot determine are listed).")
        .def("GetApproxCoords", Unlocked(&MApproxNetworkCal::GetApproxCoords),
             "The approximate coordinates (metres), known points first, then the rest by name.")
        .def("GetErrorMsg", Unlocked(&MApproxNetworkCal::GetErrorMsg), "The last message, or None.");
    Lifecycle(network);

    Cls<MCommonCoord> common(m, "MCommonCoord", "A pair list of common points (source and target frame).");
    common.def(py::init<>()).QPY_PROP(MCommonCoord, OldPoints).QPY_PROP(MCommonCoord, NewPoints);
    Lifecycle(common);

    using Quenor::MFreeStation;
    Cls<MFreeStation> fs(m, "MFreeStation",
                         "The free-station solution of one station: the station at (0, 0), X along its first "
                         "direction.");
    fs.def(py::init<const Host::Ref<MSurveyStationDataInfo>&>(), py::arg("surveySatation"))
        .def("GetPoints", Unlocked(&MFreeStation::GetPoints), "The station first, then its targets, metres.");
    Lifecycle(fs);
}

}  // namespace QuenorPy
