// Blunder detection: Baarda's w-test with minimal detectable biases and external reliability, and
// iterative data snooping, for leveling and plane networks.
#include "Bind.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorPy {

using namespace Quenor_Adjust;

namespace {
template <class T>
using Cls = py::class_<T, std::shared_ptr<T>>;
}  // namespace

void BindSnooping(py::module_& m) {
    using LI = MLevelObservationTestInfo;
    Cls<LI> li(m, "MLevelObservationTestInfo",
               "The test of one combined leveling observation: L m, V mm, Qvv (km or stations), Ri, W (the "
               "normalized residual), Flagged, Uncontrolled (Ri near 0: not testable), MDB mm, ExtReliability "
               "mm (the largest height shift the MDB causes) at ExtPoint.");
    li.def(py::init<>())
        .QPY_PROP(LI, SP).QPY_PROP(LI, EP).QPY_PROP(LI, L).QPY_PROP(LI, V).QPY_PROP(LI, Qvv).QPY_PROP(LI, Ri)
        .QPY_PROP(LI, W).QPY_PROP(LI, Flagged).QPY_PROP(LI, Uncontrolled).QPY_PROP(LI, MDB)
        .QPY_PROP(LI, ExtReliability).QPY_PROP(LI, ExtPoint);
    Record(li);

    using LR = MLevelRejectedObservation;
    Cls<LR> lr(m, "MLevelRejectedObservation",
               "One rejected leveling observation: Round of rejection, ObsIndex, V mm, W, Ri, MDB mm.");
    lr.def(py::init<>())
        .QPY_PROP(LR, SP).QPY_PROP(LR, EP).QPY_PROP(LR, Round).QPY_PROP(LR, ObsIndex).QPY_PROP(LR, V)
        .QPY_PROP(LR, W).QPY_PROP(LR, Ri).QPY_PROP(LR, MDB);
    Record(lr);

    using LT = MLevelObservationTest;
    Cls<LT> lt(m, "MLevelObservationTest",
               "The w-test of every observation of a successful leveling adjustment. sigma: a-priori "
               "unit-weight error in mm (per √km with distance weights, per station with station weights); "
               "alpha: two-sided significance level; power: for the minimal detectable bias.");
    lt.def(py::init<double, double, double>(), py::arg("sigma"), py::arg("alpha") = 0.001, py::arg("power") = 0.80)
        .QPY_UPROP(LT, Sigma).QPY_UPROP(LT, Alpha).QPY_UPROP(LT, Power)
        .QPY_URO(LT, CriticalValue).QPY_URO(LT, Delta0)
        .def("CalObservationTest", Unlocked(&LT::CalObservationTest), py::arg("adjust"),
             "One record per combined observation; None when it cannot be had (see GetErrorMsg).")
        .def("GetErrorMsg", Unlocked(&LT::GetErrorMsg), "The latest failure message; None while there is none.");
    Lifecycle(lt);

    using LS = MLevelDataSnooping;
    Cls<LS> ls(m, "MLevelDataSnooping",
               "Iterative data snooping of a leveling network: rejects the observation with the largest |w| "
               "above the critical value and adjusts again, up to maxRejections times. The input adjuster is "
               "not changed.");
    ls.def(py::init<double, double, double, int>(), py::arg("sigma"), py::arg("alpha") = 0.001,
           py::arg("power") = 0.80, py::arg("maxRejections") = 10)
        .QPY_UPROP(LS, Sigma).QPY_UPROP(LS, Alpha).QPY_UPROP(LS, Power).QPY_UPROP(LS, MaxRejections)
        .QPY_URO(LS, CriticalValue).QPY_URO(LS, Delta0).QPY_URO(LS, LimitReached)
        .def("CalDataSnooping", Unlocked(&LS::CalDataSnooping), py::arg("adjust"),
             "Snoops the network of a leveling adjuster (any); False with GetErrorMsg when it cannot.")
        .def("GetRejectedObs", Unlocked(&LS::GetRejectedObs), "The rejected observations, in order of rejection.")
        .def("GetFinalObservationTest", Unlocked(&LS::GetFinalObservationTest), "The tests of the final adjustment.")
        .def("CalFinalParaAcy", Unlocked(&LS::CalFinalParaAcy), "Overall accuracy of the final adjustment.")
        .def("CalFinalPointAccuracy", Unlocked(&LS::CalFinalPointAccuracy), "Points of the final adjustment (H m, Mh mm).")
        .def("CalFinalDiffAccuracy", Unlocked(&LS::CalFinalDiffAccuracy), "Observations of the final adjustment.")
        .def("GetErrorMsg", Unlocked(&LS::GetErrorMsg), "The latest failure message; None while there is none.");
    Lifecycle(ls);

    using PI = MPlaneObservationTestInfo;
    Cls<PI> pi(m, "MPlaneObservationTestInfo",
               "The test of one direction (Type \"L\": L ddd.mmss, V, MDB arc seconds), distance (\"S\": L m, "
               "V, MDB mm), measured angle (\"A\", at SP from BP to EP) or observed azimuth (\"Z\"): Qvv, Ri, "
               "W, Flagged, Uncontrolled, ExtReliability mm (largest point shift) at ExtPoint.");
    pi.def(py::init<>())
        .QPY_PROP(PI, Type).QPY_PROP(PI, SP).QPY_PROP(PI, EP).QPY_PROP(PI, BP).QPY_PROP(PI, ObsIndex).QPY_PROP(PI, L)
        .QPY_PROP(PI, V).QPY_PROP(PI, Qvv).QPY_PROP(PI, Ri).QPY_PROP(PI, W).QPY_PROP(PI, Flagged)
        .QPY_PROP(PI, Uncontrolled).QPY_PROP(PI, MDB).QPY_PROP(PI, ExtReliability).QPY_PROP(PI, ExtPoint);
    Record(pi);

    using PR = MPlaneRejectedObservation;
    Cls<PR> pr(m, "MPlaneRejectedObservation", "One rejected direction, distance, angle or azimuth.");
    pr.def(py::init<>())
        .QPY_PROP(PR, Type).QPY_PROP(PR, SP).QPY_PROP(PR, EP).QPY_PROP(PR, BP).QPY_PROP(PR, Round).QPY_PROP(PR, ObsIndex)
        .QPY_PROP(PR, V).QPY_PROP(PR, W).QPY_PROP(PR, Ri).QPY_PROP(PR, MDB);
    Record(pr);

    using PT = MPlaneObservationTest;
    Cls<PT> pt(m, "MPlaneObservationTest",
               "The w-test of every direction and distance of a successful plane adjustment (σ: the bundle's "
               "MSError).");
    pt.def(py::init<double, double>(), py::arg("alpha") = 0.001, py::arg("power") = 0.80)
        .QPY_UPROP(PT, Alpha).QPY_UPROP(PT, Power).QPY_URO(PT, CriticalValue).QPY_URO(PT, Delta0)
        .def("CalObservationTest", Unlocked(&PT::CalObservationTest), py::arg("adjust"),
             "One record per direction and distance of a successful plane adjustment; None when it cannot be had.")
        .def("GetErrorMsg", Unlocked(&PT::GetErrorMsg), "The latest failure message; None while there is none.");
    Lifecycle(pt);

    using PS = MPlaneDataSnooping;
    Cls<PS> ps(m, "MPlaneDataSnooping",
               "Iterative data snooping of a plane network on copies of its inputs (iterLim in cm for each "
               "adjustment).");
    ps.def(py::init<double, double, int>(), py::arg("alpha") = 0.001, py::arg("power") = 0.80,
           py::arg("maxRejections") = 10)
        .QPY_UPROP(PS, Alpha).QPY_UPROP(PS, Power).QPY_UPROP(PS, MaxRejections)
        .QPY_URO(PS, CriticalValue).QPY_URO(PS, Delta0).QPY_URO(PS, LimitReached)
        .def("CalDataSnooping", Unlocked(&PS::CalDataSnooping), py::arg("adjust"), py::arg("iterLim"),
             "Snoops the network of a plane adjuster (any), iterLim in cm; False with GetErrorMsg when it cannot.")
        .def("GetRejectedObs", Unlocked(&PS::GetRejectedObs), "The rejected observations, in order of rejection.")
        .def("GetFinalObservationTest", Unlocked(&PS::GetFinalObservationTest), "The tests of the final adjustment.")
        .def("CalFinalPointAccuracy", Unlocked(&PS::CalFinalPointAccuracy), "Points of the final adjustment.")
        .def("CalFinalDirAcy", Unlocked(&PS::CalFinalDirAcy), "Directions of the final adjustment.")
        .def("CalFinalSidAcy", Unlocked(&PS::CalFinalSidAcy), "Distances of the final adjustment.")
        .def("CalFinalAngleAccuracy", Unlocked(&PS::CalFinalAngleAccuracy), "Measured angles of the final adjustment.")
        .def("CalFinalAzimuthAccuracy", Unlocked(&PS::CalFinalAzimuthAccuracy), "Observed azimuths of the final adjustment.")
        .def("CalFinalParaAcy", Unlocked(&PS::CalFinalParaAcy), "Overall accuracy of the final adjustment.")
        .def("GetErrorMsg", Unlocked(&PS::GetErrorMsg), "The latest failure message; None while there is none.");
    Lifecycle(ps);
}

}  // namespace QuenorPy
