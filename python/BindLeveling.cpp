// Leveling: observations, benchmarks, the two adjusters, accuracy and closure records, the result bundle
// and the two reports.
#include "Bind.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorPy {

using namespace Quenor_Adjust;

namespace {

template <class T>
using Cls = py::class_<T, std::shared_ptr<T>>;

}  // namespace

void BindLeveling(py::module_& m) {
    py::enum_<LevelWeightType>(m, "LevelWeightType", "Weight of a leveling line.")
        .value("LWTDistance", LevelWeightType::LWTDistance, "1 / Dist (km)")
        .value("LWTStationNumber", LevelWeightType::LWTStationNumber, "1 / StaNum");

    Cls<MElevationDifference> diff(m, "MElevationDifference",
                                   "One measured leveling line: DiffValue = H(EP) − H(SP) in metres, Dist in "
                                   "kilometres, StaNum stations.");
    diff.def(py::init<>())
        .QPY_PROP(MElevationDifference, SP)
        .QPY_PROP(MElevationDifference, EP)
        .QPY_PROP(MElevationDifference, DiffValue)
        .QPY_PROP(MElevationDifference, Dist)
        .QPY_PROP(MElevationDifference, StaNum);
    Record(diff);

    Cls<MKnHeight> height(m, "MKnHeight", "A named height in metres (benchmark, approximate or adjusted).");
    height.def(py::init<>()).QPY_PROP(MKnHeight, PName).QPY_PROP(MKnHeight, H);
    Record(height);

    Cls<MOppositeLevelDiff> opp(m, "MOppositeLevelDiff",
                                "A line measured forth and back: DiffValue the discrepancy in mm, Dist km.");
    opp.def(py::init<>())
        .QPY_PROP(MOppositeLevelDiff, SP)
        .QPY_PROP(MOppositeLevelDiff, EP)
        .QPY_PROP(MOppositeLevelDiff, DiffValue)
        .QPY_PROP(MOppositeLevelDiff, Dist)
        .QPY_PROP(MOppositeLevelDiff, OppositeLevelDiffs);
    Record(opp);

    Cls<MLevelParameterAccuracy> pacy(m, "MLevelParameterAccuracy",
                                      "Overall accuracy: Sigma mm, R, Ri, PVV mm², counts, SumDist km.");
    pacy.def(py::init<>())
        .QPY_PROP(MLevelParameterAccuracy, Sigma)
        .QPY_PROP(MLevelParameterAccuracy, R)
        .QPY_PROP(MLevelParameterAccuracy, Ri)
        .QPY_PROP(MLevelParameterAccuracy, PVV)
        .QPY_PROP(MLevelParameterAccuracy, KnPNum)
        .QPY_PROP(MLevelParameterAccuracy, UknPNum)
        .QPY_PROP(MLevelParameterAccuracy, LuNumber)
        .QPY_PROP(MLevelParameterAccuracy, SumDist);
    Record(pacy);

    Cls<MLevelPointAccuracy> ptacy(m, "MLevelPointAccuracy", "An adjusted point: H metres, Mh mm.");
    ptacy.def(py::init<>())
        .QPY_PROP(MLevelPointAccuracy, PName)
        .QPY_PROP(MLevelPointAccuracy, H)
        .QPY_PROP(MLevelPointAccuracy, Mh);
    Record(ptacy);

    Cls<MLevelDiffAccuracy> dacy(m, "MLevelDiffAccuracy",
                                 "An adjusted observation: L m, V mm, Rlt m, M mm, StaNum, Dist km, P.");
    dacy.def(py::init<>())
        .QPY_PROP(MLevelDiffAccuracy, SP)
        .QPY_PROP(MLevelDiffAccuracy, EP)
        .QPY_PROP(MLevelDiffAccuracy, L)
        .QPY_PROP(MLevelDiffAccuracy, V)
        .QPY_PROP(MLevelDiffAccuracy, Rlt)
        .QPY_PROP(MLevelDiffAccuracy, M)
        .QPY_PROP(MLevelDiffAccuracy, StaNum)
        .QPY_PROP(MLevelDiffAccuracy, Dist)
        .QPY_PROP(MLevelDiffAccuracy, P);
    Record(dacy);

    Cls<MLevelCloseInfo> close(m, "MLevelCloseInfo",
                               "A loop or benchmark-to-benchmark line: Points, LineLength km, ClosedError mm.");
    close.def(py::init<>())
        .QPY_PROP(MLevelCloseInfo, Points)
        .QPY_PROP(MLevelCloseInfo, LineLength)
        .QPY_PROP(MLevelCloseInfo, ClosedError);
    Record(close);

    Cls<MLevelPointAccuracyStat>(m, "MLevelPointAccuracyStat", "Plain holder of point accuracy results.")
        .def(py::init<>())
        .def(py::init<Host::Array<Host::Ref<MLevelPointAccuracy>>, double, Host::Ref<MLevelPointAccuracy>>(),
             py::arg("lPointAcys"), py::arg("aveMh"), py::arg("maxErrorMhPoint"))
        .QPY_RW(MLevelPointAccuracyStat, LevelPointAcys)
        .QPY_RW(MLevelPointAccuracyStat, MaxErrorPoint)
        .QPY_RW(MLevelPointAccuracyStat, AvgeMh);

    Cls<MLoopAndLineClouser>(m, "MLoopAndLineClouser", "Plain holder of the line and loop closures.")
        .def(py::init<>())
        .QPY_RW(MLoopAndLineClouser, LineClouser)
        .QPY_RW(MLoopAndLineClouser, LoopClouser);

    const char* adjustDoc =
        "The whole adjustment; False with GetErrorMsg() set when it fails (points not connected, non-finite "
        "or non-positive figures, no observation, ...).";
    // What both adjusters offer, on their common base (the blunder tests take either).
    using Base = detail::LevelAdjusterFacade;
    Cls<Base> base(m, "LevelAdjuster", "What both leveling adjusters offer.");
    base.def("LeastSquareAdjust", Unlocked(&Base::LeastSquareAdjust), adjustDoc)
        .def("CalParaAcy", Unlocked(&Base::CalParaAcy), "Overall accuracy; None before a successful adjustment.")
        .def("CalLevelPointAccuracy", Unlocked(&Base::CalLevelPointAccuracy),
             "Adjusted points (H m, Mh mm) in point order; None before a successful adjustment.")
        .def("CalLevelDiffAccuracy", Unlocked(&Base::CalLevelDiffAccuracy),
             "Adjusted observations; None before a successful adjustment.")
        .def("CalApproxHeight", Unlocked(&Base::CalApproxHeight), "Approximate heights (m) in point order.")
        .def("GetOppsiteDiffObs", Unlocked(&Base::GetOppsiteDiffObs), "Forth-and-back pairs of the last CalMd.")
        .def("GetLevelDiffObs", Unlocked(&Base::GetLevelDiffObs), "The combined observations.")
        .def("GetErrorMsg", Unlocked(&Base::GetErrorMsg), "Message of the last failure; None while there is none.")
        .def_property("SolverChoice", Unlocked(&Base::get_SolverChoice), Unlocked(&Base::set_SolverChoice),
                      "Solver of the next adjustment (MSolverChoice): Auto = dense below 300 unknowns (stated "
                      "figures to the bit), sparse from there on; Dense; Sparse (large networks, agrees to "
                      "about 1e-12 relative).")
        .def_property_readonly("UsesSparse", Unlocked(&Base::get_UsesSparse),
                               "True when the latest adjustment ran on the sparse factorisation.")
        .def_static("MemoryEstimate", &Base::MemoryEstimate, py::arg("observations"), py::arg("unknowns"),
                    py::arg("solver") = MSolverChoice::Auto,
                    "Bytes an adjustment of that many combined observations and unknown heights needs on the "
                    "path the solver choice takes; LeastSquareAdjust refuses a network whose estimate exceeds "
                    "get_memory_budget().");
    Lifecycle(base);

    py::class_<MParamLevelAdjust, Base, std::shared_ptr<MParamLevelAdjust>>(
        m, "MParamLevelAdjust",
        "Parametric leveling adjustment with fixed benchmarks. Copies its inputs: they may be changed or "
        "disposed at once.")
        .def(py::init<>())
        .def(py::init<const Host::Array<Host::Ref<MElevationDifference>>&, const Host::Array<Host::Ref<MKnHeight>>&,
                      LevelWeightType>(),
             py::arg("levelDiffObs"), py::arg("knHeights"), py::arg("levelWeihtType"))
        .def("LoopClosure", Unlocked(&MParamLevelAdjust::LoopClosure), "Loop closures.")
        .def("LineClosure", Unlocked(&MParamLevelAdjust::LineClosure), "Benchmark-to-benchmark line closures.")
        .def("CalMd", Unlocked(&MParamLevelAdjust::CalMd), "Forth-and-back pairs and the per-kilometre accidental error.")
        .def("GetMd", Unlocked(&MParamLevelAdjust::GetMd), "Per-kilometre accidental error, mm/km.");

    py::class_<MFreeNetLevelAdjust, Base, std::shared_ptr<MFreeNetLevelAdjust>>(
        m, "MFreeNetLevelAdjust", "Free-network leveling adjustment: every point is an unknown.")
        .def(py::init<const Host::Array<Host::Ref<MElevationDifference>>&, const Host::Array<Host::Ref<MKnHeight>>&,
                      LevelWeightType>(),
             py::arg("levelDiffObs"), py::arg("knHeights"), py::arg("levelWeihtType"));

    Cls<MLevelAjustResult> result(m, "MLevelAjustResult",
                                  "Everything the leveling adjustment report prints; keeps copies of what it is "
                                  "given. AdjustType 0: fixed benchmarks, 1 or more: free network.");
    result.def(py::init<>())
        .QPY_PROP(MLevelAjustResult, LevelDiffAcys)
        .QPY_PROP(MLevelAjustResult, ApproxHeight)
        .QPY_PROP(MLevelAjustResult, KnPtHeight)
        .QPY_PROP(MLevelAjustResult, LevelPointAcys)
        .QPY_PROP(MLevelAjustResult, LevelParamAcy)
        .QPY_PROP(MLevelAjustResult, AdjustType);
    Record(result);

    Cls<MLevelAdjustFileIO> io(m, "MLevelAdjustFileIO", "Writes the leveling reports (GBK text, CR LF).");
    io.def(py::init<>())
        .def("SaveAdjustResultInfo", Unlocked(&MLevelAdjustFileIO::SaveAdjustResultInfo), py::arg("lAdiRlt"),
             py::arg("fileName"), "Writes the adjustment report; False when the file cannot be written.")
        .def("SaveLoopAndLineCloseInfo", Unlocked(&MLevelAdjustFileIO::SaveLoopAndLineCloseInfo), py::arg("mLineClouser"),
             py::arg("mLoopClouser"), py::arg("mFileName"), py::arg("limit"), py::arg("oppsiteDiffObs"),
             "Writes the closure report; limit in mm per √km. False when the file cannot be written.");
    Lifecycle(io);
}

}  // namespace QuenorPy
