// Reduction of distances and directions to the Gauss plane.
#include "Bind.h"
#include "facade/Quenor_Gauss.h"

namespace QuenorPy {

void BindGauss(py::module_& m) {
    using Quenor_Gauss::MMeasGaussPrjCorrect;
    using G = MMeasGaussPrjCorrect;
    py::class_<G, std::shared_ptr<G>> g(
        m, "MMeasGaussPrjCorrect",
        "Reduces the host's own station records to the Gauss plane, in place: yConst the Y constant (m), "
        "avgGeodeticH the geodetic height of the projection surface (m), avgHeightAnomaly (m), rm the mean "
        "radius of curvature (m). Keeps the stations, heights and points alive for its lifetime.");
    g.def(py::init<const Host::Array<Host::Ref<Quenor_Adjust::MSurveyStationDataInfo>>&,
                   const Host::Array<Host::Ref<Quenor_Adjust::MKnHeight>>&,
                   const Host::Array<Host::Ref<Quenor_Adjust::MPoint2D>>&, double, double, double, double>(),
          py::arg("surveyStaInfos"), py::arg("levelKns"), py::arg("approxCrds"), py::arg("yConst"),
          py::arg("avgGeodeticH"), py::arg("avgHeightAnomaly"), py::arg("rm"))
        .def("CheckGaussPrjData", Unlocked(&G::CheckGaussPrjData), "True when every known height has an approximate point.")
        .def("GetTotalPoint", Unlocked(&G::GetTotalPoint), "Collects the points of the network.")
        .def("GetTotalStationPoint", Unlocked(&G::GetTotalStationPoint), "Collects the station points.")
        .def("CalApproHeight", Unlocked(&G::CalApproHeight), "Approximate heights by trigonometric leveling.")
        .def("CalInstruGeoHeight", Unlocked(&G::CalInstruGeoHeight), "Geodetic heights of the stations.")
        .def("CalAveHeightPrj", Unlocked(&G::CalAveHeightPrj), "Distances reduced to the mean height.")
        .def("CalGaussHeighPrj", Unlocked(&G::CalGaussHeighPrj), "Distances reduced to the reference surface.")
        .def("CalGaussLenghtPrj", Unlocked(&G::CalGaussLenghtPrj), "Distances reduced to the Gauss plane.")
        .def("CalAngularCorrection", Unlocked(&G::CalAngularCorrection), "Arc-to-chord correction of the directions.")
        .def("CalAngularPrecisionCorrection", Unlocked(&G::CalAngularPrecisionCorrection),
             "The precise arc-to-chord correction of the directions.")
        .QPY_RO(G, SurveyStaDataInfos)
        .def("GetErrorMsg", Unlocked(&G::GetErrorMsg), "The latest message; the empty string while nothing failed.");
    Lifecycle(g);
}

}  // namespace QuenorPy
