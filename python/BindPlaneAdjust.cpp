// The four plane adjusters and the seven plane accuracy records.
#include "Bind.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorPy {

using namespace Quenor_Adjust;

namespace {

template <class T>
using Cls = py::class_<T, std::shared_ptr<T>>;
using Points = Host::Array<Host::Ref<MPoint2D>>;
using Bundle = Host::Ref<MAdjInitDataInfo>;

}  // namespace

void BindPlaneAdjust(py::module_& m) {
    Cls<MPointAccuracy> pa(m, "MPointAccuracy", "An adjusted point with its standard error ellipse.");
    pa.def(py::init<>())
        .QPY_PROP(MPointAccuracy, NO)
        .QPY_PROP(MPointAccuracy, PName)
        .QPY_PROP(MPointAccuracy, X)
        .QPY_PROP(MPointAccuracy, Y)
        .QPY_PROP(MPointAccuracy, Mx)
        .QPY_PROP(MPointAccuracy, My)
        .QPY_PROP(MPointAccuracy, Mp)
        .QPY_PROP(MPointAccuracy, E)
        .QPY_PROP(MPointAccuracy, F)
        .QPY_PROP(MPointAccuracy, T);
    Record(pa);

    Cls<MDirAccuaracy> da(m, "MDirAccuaracy", "An adjusted direction.");
    da.def(py::init<>())
        .QPY_PROP(MDirAccuaracy, NO)
        .QPY_PROP(MDirAccuaracy, SP)
        .QPY_PROP(MDirAccuaracy, EP)
        .QPY_PROP(MDirAccuaracy, Type)
        .QPY_PROP(MDirAccuaracy, L)
        .QPY_PROP(MDirAccuaracy, V)
        .QPY_PROP(MDirAccuaracy, Rlt)
        .QPY_PROP(MDirAccuaracy, M)
        .QPY_PROP(MDirAccuaracy, Ri);
    Record(da);

    Cls<MSideAccuracy> sa(m, "MSideAccuracy", "An adjusted distance.");
    sa.def(py::init<>())
        .QPY_PROP(MSideAccuracy, NO)
        .QPY_PROP(MSideAccuracy, SP)
        .QPY_PROP(MSideAccuracy, EP)
        .QPY_PROP(MSideAccuracy, Type)
        .QPY_PROP(MSideAccuracy, S)
        .QPY_PROP(MSideAccuracy, V)
        .QPY_PROP(MSideAccuracy, Rlt)
        .QPY_PROP(MSideAccuracy, M)
        .QPY_PROP(MSideAccuracy, Ri);
    Record(sa);

    Cls<MAngleAccuracy> ga(m, "MAngleAccuracy", "An adjusted measured angle at SP from BP to EP.");
    ga.def(py::init<>())
        .QPY_PROP(MAngleAccuracy, NO)
        .QPY_PROP(MAngleAccuracy, SP)
        .QPY_PROP(MAngleAccuracy, BP)
        .QPY_PROP(MAngleAccuracy, EP)
        .QPY_PROP(MAngleAccuracy, Type)
        .QPY_PROP(MAngleAccuracy, L)
        .QPY_PROP(MAngleAccuracy, V)
        .QPY_PROP(MAngleAccuracy, Rlt)
        .QPY_PROP(MAngleAccuracy, M)
        .QPY_PROP(MAngleAccuracy, Ri);
    Record(ga);

    Cls<MAzimuthAccuracy> za(m, "MAzimuthAccuracy", "An adjusted observed azimuth of the line SP to EP.");
    za.def(py::init<>())
        .QPY_PROP(MAzimuthAccuracy, NO)
        .QPY_PROP(MAzimuthAccuracy, SP)
        .QPY_PROP(MAzimuthAccuracy, EP)
        .QPY_PROP(MAzimuthAccuracy, Type)
        .QPY_PROP(MAzimuthAccuracy, L)
        .QPY_PROP(MAzimuthAccuracy, V)
        .QPY_PROP(MAzimuthAccuracy, Rlt)
        .QPY_PROP(MAzimuthAccuracy, M)
        .QPY_PROP(MAzimuthAccuracy, Ri);
    Record(za);

    Cls<MRelativeAccuracy> ra(m, "MRelativeAccuracy", "Relative accuracy of a point pair.");
    ra.def(py::init<>())
        .QPY_PROP(MRelativeAccuracy, NO)
        .QPY_PROP(MRelativeAccuracy, SP)
        .QPY_PROP(MRelativeAccuracy, EP)
        .QPY_PROP(MRelativeAccuracy, A)
        .QPY_PROP(MRelativeAccuracy, MA)
        .QPY_PROP(MRelativeAccuracy, S)
        .QPY_PROP(MRelativeAccuracy, MS)
        .QPY_PROP(MRelativeAccuracy, M)
        .QPY_PROP(MRelativeAccuracy, SDivMS)
        .QPY_PROP(MRelativeAccuracy, E)
        .QPY_PROP(MRelativeAccuracy, F)
        .QPY_PROP(MRelativeAccuracy, T);
    Record(ra);

    Cls<MPlaneParameterAccuracy> pp(m, "MPlaneParameterAccuracy",
                                    "The overall accuracy: unit-weight errors arc seconds, [pvv] arc seconds "
                                    "squared, counts, a-priori errors.");
    pp.def(py::init<>())
        .QPY_PROP(MPlaneParameterAccuracy, PrioUW)
        .QPY_PROP(MPlaneParameterAccuracy, PostUW)
        .QPY_PROP(MPlaneParameterAccuracy, R)
        .QPY_PROP(MPlaneParameterAccuracy, Ri)
        .QPY_PROP(MPlaneParameterAccuracy, Pvv1)
        .QPY_PROP(MPlaneParameterAccuracy, Pvv2)
        .QPY_PROP(MPlaneParameterAccuracy, KnPNum)
        .QPY_PROP(MPlaneParameterAccuracy, UknPNum)
        .QPY_PROP(MPlaneParameterAccuracy, DirNum)
        .QPY_PROP(MPlaneParameterAccuracy, SidNum)
        .QPY_PROP(MPlaneParameterAccuracy, AziNum)
        .QPY_PROP(MPlaneParameterAccuracy, BslNum)
        .QPY_PROP(MPlaneParameterAccuracy, StaNum)
        .QPY_PROP(MPlaneParameterAccuracy, MSErr)
        .QPY_PROP(MPlaneParameterAccuracy, FixedErr)
        .QPY_PROP(MPlaneParameterAccuracy, ScaledErr)
        .QPY_PROP(MPlaneParameterAccuracy, AngNum)
        .QPY_PROP(MPlaneParameterAccuracy, ObsAziNum);
    Record(pp);

    const char* borrowDoc =
        " It works on the host's own bundle and points (the unknown points move to their adjusted "
        "positions) and keeps them alive for its lifetime, also when Python drops them.";
    using Base = detail::PlaneAdjusterFacade;
    Cls<Base> base(m, "PlaneAdjuster", "What all four plane adjusters offer.");
    base.def("LSAdjust", Unlocked(&Base::LSAdjust), py::arg("iterLim"),
             "The whole adjustment; iterLim is the convergence limit of the largest coordinate correction in "
             "centimetres. False with GetErrorMsg() set when it fails. Moves the host's MPoint2D objects of "
             "the unknown points to their adjusted positions.")
        .def("CalPointAccuracy", Unlocked(&Base::CalPointAccuracy),
             "One record per point (known points first): X, Y m; Mx, My, Mp, E, F mm; T ddd.mmss. None before "
             "a successful LSAdjust.")
        .def("CalDirAcy", Unlocked(&Base::CalDirAcy), "One record per direction: L, Rlt ddd.mmss; V, M arc seconds; Ri.")
        .def("CalSidAcy", Unlocked(&Base::CalSidAcy), "One record per distance: S, Rlt m; V, M mm; Ri.")
        .def("CalAngleAccuracy", Unlocked(&Base::CalAngleAccuracy),
             "One record per measured angle: L, Rlt ddd.mmss; V, M arc seconds; Ri.")
        .def("CalAzimuthAccuracy", Unlocked(&Base::CalAzimuthAccuracy),
             "One record per observed azimuth: L, Rlt ddd.mmss; V, M arc seconds; Ri.")
        .def("CalRelAcyByObs", Unlocked(&Base::CalRelAcyByObs),
             "Relative accuracy of every observed line: A ddd.mmss, MA arc seconds, S m, MS, M, E, F mm, "
             "SDivMS (1/N), T ddd.mmss.")
        .def("CalRelAcyBySrchDist", Unlocked(&Base::CalRelAcyBySrchDist), py::arg("raDist"),
             "Relative accuracy of the target pairs of one station closer than raDist metres.")
        .def("CalParaAcy", Unlocked(&Base::CalParaAcy), "The overall accuracy record.")
        .def("GetErrorMsg", Unlocked(&Base::GetErrorMsg), "The engine's message; the empty string while nothing failed.")
        .def_property("SolverChoice", Unlocked(&Base::get_SolverChoice), Unlocked(&Base::set_SolverChoice),
                      "How the next LSAdjust solves the normal equations (MSolverChoice): Auto (dense below 300 "
                      "unknowns, sparse from there on), Dense (the stated figures to the bit) or Sparse (large "
                      "networks; agrees with Dense to rounding).");
    Lifecycle(base);

    using Helmert = detail::HelmertFacade;
    py::class_<Helmert, Base, std::shared_ptr<Helmert>>(m, "HelmertAdjuster",
                                                        "What both Helmert variance component estimations offer.")
        .def("GetDeltaDir", Unlocked(&Helmert::GetDeltaDir), "Variance of unit weight from the directions, arc seconds squared.")
        .def("GetDeltaDis", Unlocked(&Helmert::GetDeltaDis), "Variance of unit weight from the distances, arc seconds squared.")
        .def("GetWcita", Unlocked(&Helmert::GetWcita), "[pvv] of the directions and of the distances (two values).")
        .def("GetIterTimes", Unlocked(&Helmert::GetIterTimes), "Number of estimation cycles.")
        .def("GetTS", Unlocked(&Helmert::GetTS), "|DeltaDis / DeltaDir| of each completed cycle.");

    py::class_<MParamPlaneAdjust, Base, std::shared_ptr<MParamPlaneAdjust>>(
        m, "MParamPlaneAdjust",
        (std::string("Parametric plane adjustment with the known points fixed.") + borrowDoc).c_str())
        .def(py::init<const Bundle&, const Points&, MSideMSEType, MUnitWeightType, int>(), py::arg("initAdjData"),
             py::arg("approxCoords"), py::arg("sideMSType"), py::arg("unitWeightType"), py::arg("iterLimitTimes"));

    py::class_<MFreeNetPlaneAdjust, Base, std::shared_ptr<MFreeNetPlaneAdjust>>(
        m, "MFreeNetPlaneAdjust",
        (std::string("Free-network plane adjustment: every point adjusted, datum from all points.") + borrowDoc)
            .c_str())
        .def(py::init<const Bundle&, const Points&, MSideMSEType, MUnitWeightType, int>(), py::arg("initAdjData"),
             py::arg("approxCoords"), py::arg("sideMSType"), py::arg("unitWeightType"), py::arg("iterLimitTimes"));

    py::class_<MQuasiStablePlaneAdjust, Base, std::shared_ptr<MQuasiStablePlaneAdjust>>(
        m, "MQuasiStablePlaneAdjust",
        (std::string("Quasi-stable plane adjustment: the free network whose datum is the minimum-norm condition "
                     "over the named datum points only. The adjuster lists the datum points first (in their order "
                     "in approxCoords), then the others; unknown or repeated names, or fewer than two, make "
                     "LSAdjust return False with a message.") +
         borrowDoc)
            .c_str())
        .def(py::init<const Bundle&, const Points&, const Host::Array<Host::String>&, MSideMSEType, MUnitWeightType,
                      int>(),
             py::arg("initAdjData"), py::arg("approxCoords"), py::arg("datumPoints"), py::arg("sideMSType"),
             py::arg("unitWeightType"), py::arg("iterLimitTimes"))
        .def("GetDatumPoints", Unlocked(&MQuasiStablePlaneAdjust::GetDatumPoints), "The datum points' names, in the adjuster's order.");

    py::class_<MConstrainedPlaneAdjust, Base, std::shared_ptr<MConstrainedPlaneAdjust>>(
        m, "MConstrainedPlaneAdjust",
        (std::string("Parametric plane adjustment whose known points lie at one place: they stay fixed and the "
                     "minimum-norm condition over the named constrained points takes up the rotation (and, with "
                     "directions only, the scale) they leave free. Known points first, then the constrained ones, "
                     "then the others.") +
         borrowDoc)
            .c_str())
        .def(py::init<const Bundle&, const Points&, const Host::Array<Host::String>&, MSideMSEType, MUnitWeightType,
                      int>(),
             py::arg("initAdjData"), py::arg("approxCoords"), py::arg("constrainedPoints"), py::arg("sideMSType"),
             py::arg("unitWeightType"), py::arg("iterLimitTimes"))
        .def("GetConstrainedPoints", Unlocked(&MConstrainedPlaneAdjust::GetConstrainedPoints),
             "The constrained points' names, in the adjuster's order.")
        .def("GetDatumDefect", Unlocked(&MConstrainedPlaneAdjust::GetDatumDefect),
             "Datum defect the known points leave (0, 1 or 2).");

    py::class_<MHelmertPlaneVarianceEstimation, Helmert, std::shared_ptr<MHelmertPlaneVarianceEstimation>>(
        m, "MHelmertPlaneVarianceEstimation",
        (std::string("Helmert variance component estimation of directions and distances on the parametric "
                     "adjustment (isRigorous: the rigorous form).") +
         borrowDoc)
            .c_str())
        .def(py::init<const Bundle&, const Points&, MSideMSEType, MUnitWeightType, int, bool>(),
             py::arg("initAdjData"), py::arg("approxCoords"), py::arg("sideMSType"), py::arg("unitWeightType"),
             py::arg("iterLimitTimes"), py::arg("isRigorous"));

    py::class_<MHelmertFreeNetPlaneAdjust, Helmert, std::shared_ptr<MHelmertFreeNetPlaneAdjust>>(
        m, "MHelmertFreeNetPlaneAdjust",
        (std::string("Helmert variance component estimation on the free network.") + borrowDoc).c_str())
        .def(py::init<const Bundle&, const Points&, MSideMSEType, MUnitWeightType, int, bool>(),
             py::arg("initAdjData"), py::arg("approxCoords"), py::arg("sideMSType"), py::arg("unitWeightType"),
             py::arg("iterLimitTimes"), py::arg("isRigorous"));

    py::class_<MHelmertQuasiStablePlaneAdjust, Helmert, std::shared_ptr<MHelmertQuasiStablePlaneAdjust>>(
        m, "MHelmertQuasiStablePlaneAdjust",
        (std::string("Helmert variance component estimation on the quasi-stable datum of the named points.") +
         borrowDoc)
            .c_str())
        .def(py::init<const Bundle&, const Points&, const Host::Array<Host::String>&, MSideMSEType, MUnitWeightType,
                      int, bool>(),
             py::arg("initAdjData"), py::arg("approxCoords"), py::arg("datumPoints"), py::arg("sideMSType"),
             py::arg("unitWeightType"), py::arg("iterLimitTimes"), py::arg("isRigorous"))
        .def("GetDatumPoints", Unlocked(&MHelmertQuasiStablePlaneAdjust::GetDatumPoints),
             "The datum points' names, in the adjuster's order.");
}

}  // namespace QuenorPy
