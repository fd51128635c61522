// The track measurement record and the joint of a track section.
#include "Bind.h"
#include "facade/Quenor_TrackLinear.h"

namespace QuenorPy {

using namespace Quenor_TrackLinear;

void BindTrack(py::module_& m) {
    py::enum_<MJPMethod>(m, "MJPMethod", "The joint method requested (recorded only).")
        .value("MDEFAULT", MJPMethod::MDEFAULT)
        .value("MBEFORE", MJPMethod::MBEFORE)
        .value("MAFTER", MJPMethod::MAFTER)
        .value("MREPLACE", MJPMethod::MREPLACE)
        .value("MMIN_BEFORE_MAX_AFTER", MJPMethod::MMIN_BEFORE_MAX_AFTER)
        .value("MMIN_AFTER_MAX_BEFORE", MJPMethod::MMIN_AFTER_MAX_BEFORE)
        .value("MMIN_BEFORE_MAX_REPLACE", MJPMethod::MMIN_BEFORE_MAX_REPLACE)
        .value("MMIN_REPLACE_MAX_BEFORE", MJPMethod::MMIN_REPLACE_MAX_BEFORE)
        .value("MMIN_AFTER_MAX_REPLACE", MJPMethod::MMIN_AFTER_MAX_REPLACE)
        .value("MMIN_REPLACE_MAX_AFTER", MJPMethod::MMIN_REPLACE_MAX_AFTER);
    // Python folds identifiers by NFKC, so the full-width low line of the C++ name MMIN＿AND_MAX reads
    // as a plain underscore in Python source: the value is registered under that spelling.
    py::enum_<MJPStatus>(m, "MJPStatus", "Which ends of a section have joint data.")
        .value("MNONE", MJPStatus::MNONE)
        .value("MMIN", MJPStatus::MMIN)
        .value("MMAX", MJPStatus::MMAX)
        .value("MMIN_AND_MAX", MJPStatus::MMIN＿AND_MAX);

    using T = MTrackLDataInfo;
    py::class_<T, std::shared_ptr<T>> rec(m, "MTrackLDataInfo",
                                          "One measured track point: coordinates, heights and chainage in metres; "
                                          "deviations, superelevation and gauge in millimetres.");
    rec.def(py::init<>())
        .QPY_PROP(T, SleeperName)
        .QPY_PROP(T, SlabName)
        .QPY_PROP(T, Chainage)
        .QPY_PROP(T, DesignCenterX)
        .QPY_PROP(T, DesignCenterY)
        .QPY_PROP(T, DesignCenterH)
        .QPY_PROP(T, MeasCenterX)
        .QPY_PROP(T, MeasCenterY)
        .QPY_PROP(T, MeasCenterH)
        .QPY_PROP(T, CenterHorzOfs)
        .QPY_PROP(T, CenterVertOfs)
        .QPY_PROP(T, LeftHoriOfs)
        .QPY_PROP(T, RightHoriOfs)
        .QPY_PROP(T, LeftVertOfs)
        .QPY_PROP(T, RightVertOfs)
        .QPY_PROP(T, DesignSuperElevation)
        .QPY_PROP(T, MeasSuperElevation)
        .QPY_PROP(T, SuperElevationOfs)
        .QPY_PROP(T, DesignGauge)
        .QPY_PROP(T, MeasGauge)
        .QPY_PROP(T, GaugeOFs);
    Record(rec);

    using J = MTrackLinearJointAlgorithm;
    py::class_<J, std::shared_ptr<J>> joint(m, "MTrackLinearJointAlgorithm",
                                            "Joins a track section to its neighbours' records at both ends (None "
                                            "for an absent joint). Copies its inputs.");
    joint
        .def(py::init<const Host::Array<Host::Ref<T>>&, const Host::Ref<T>&, const Host::Ref<T>&, MJPMethod>(),
             py::arg("dataItems"), py::arg("minJointData"), py::arg("maxJointData"), py::arg("method"))
        .def("SetLateralOfsLimit", Unlocked(&J::SetLateralOfsLimit), "mm")
        .def("SetVerticalOfsLimit", Unlocked(&J::SetVerticalOfsLimit), "mm")
        .def("SetGaugeOfsLimit", Unlocked(&J::SetGaugeOfsLimit), "mm")
        .def("SetSuperElevationOfsLimit", Unlocked(&J::SetSuperElevationOfsLimit), "mm")
        .def("SetIteratorLimit", Unlocked(&J::SetIteratorLimit), "stored only")
        .def("SetLateralP", Unlocked(&J::SetLateralP), "taper rate, mm per metre")
        .def("SetVerticalP", Unlocked(&J::SetVerticalP), "taper rate, mm per metre")
        .def("SetGaugeP", Unlocked(&J::SetGaugeP), "taper rate, mm per metre")
        .def("SetSuperElevationP", Unlocked(&J::SetSuperElevationP), "taper rate, mm per metre")
        .def("IsValidData", Unlocked(&J::IsValidData), "Validation of the points; False stores a message.")
        .def("CalJoint", Unlocked(&J::CalJoint), "The whole joint; False stores a message.")
        .def("GetJointStatus", Unlocked(&J::GetJointStatus), "Which ends have joint records (MJPStatus).")
        .def("GetJonitData", Unlocked(&J::GetJonitData), "The joined points, one new object each.")
        .def("GetErrorMsg", Unlocked(&J::GetErrorMsg), "The latest failure message; None while nothing has failed.");
    Lifecycle(joint);
}

}  // namespace QuenorPy
