// The plane result bundle, the over-limit tolerances and the three plane output files.
#include "Bind.h"
#include "facade/Quenor_Adjust.h"

namespace QuenorPy {

using namespace Quenor_Adjust;

void BindPlaneResult(py::module_& m) {
    using R = MPlaneAjustResult;
    py::class_<R, std::shared_ptr<R>> r(
        m, "MPlaneAjustResult",
        "Everything the plane report prints; keeps copies of what it is given. AdjustType: 0/1 constrained "
        "(parametric, Helmert), 2/3 free network (free, Helmert free); DeltaDir, DeltaDis arc seconds squared; "
        "TS the Helmert ratio history; Wcita the two [pvv].");
    r.def(py::init<>())
        .QPY_PROP(R, ApproxCoords).QPY_PROP(R, KnownPoints).QPY_PROP(R, DirAcys).QPY_PROP(R, SidAcys)
        .QPY_PROP(R, PointAcys).QPY_PROP(R, RelativeAcys).QPY_PROP(R, NeighborRelAcys).QPY_PROP(R, ParamAcy)
        .QPY_PROP(R, TS).QPY_PROP(R, Wcita).QPY_PROP(R, DeltaDir).QPY_PROP(R, DeltaDis).QPY_PROP(R, Itertimes)
        .QPY_PROP(R, AdjustType);
    Record(r);

    using L = MPlaneAdjustLimitErrorInfo;
    py::class_<L, std::shared_ptr<L>> l(m, "MPlaneAdjustLimitErrorInfo",
                                        "Tolerances of the over-limit report: distances in mm (or 1/N as "
                                        "stated per field), directions in arc seconds.");
    l.def(py::init<>())
        .QPY_PROP(L, FreeNetDisLimitValue).QPY_PROP(L, FreeNetDirLimitValue).QPY_PROP(L, ConsNetKnDisLimitValue)
        .QPY_PROP(L, ConsNetKnDirLimitValue).QPY_PROP(L, ConsNetUnKnDisLimitValue)
        .QPY_PROP(L, ConsNetUnKnDirLimitValue).QPY_PROP(L, ConsNetDPointErrorLimitValue)
        .QPY_PROP(L, ConsNetDRefAccErrorLimitValue);
    Record(l);

    using F = MPlaneAdjustFileIO;
    py::class_<F, std::shared_ptr<F>> f(m, "MPlaneAdjustFileIO",
                                        "Writes the plane adjustment report, the map export file and the "
                                        "over-limit report (GBK text, CR LF).");
    f.def(py::init<>())
        .def("SaveAdjustResultInfo", Unlocked(&F::SaveAdjustResultInfo), py::arg("pAdiRlt"), py::arg("fileName"),
             "Writes the adjustment report; False (see GetErrorMsg) when the bundle lacks what it needs or the "
             "file cannot be written.")
        .def("SaveAdjustToMapFile", Unlocked(&F::SaveAdjustToMapFile), py::arg("pAdiRlt"), py::arg("fileName"),
             "Writes the map export file (points, then observed lines).")
        .def("SaveLimitOverRunInfo", Unlocked(&F::SaveLimitOverRunInfo), py::arg("pAdiRlt"), py::arg("fileName"),
             py::arg("planeAdjLtErr"), "Writes the observations and points beyond the tolerances.")
        .def("GetErrorMsg", Unlocked(&F::GetErrorMsg), "Why the latest save returned False; empty after a success.");
    Lifecycle(f);
}

}  // namespace QuenorPy
