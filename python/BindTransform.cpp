// Plane transformations, Gauss projection and web-map conversions (per point).
#include <pybind11/numpy.h>

#include "Arrays.h"
#include "Bind.h"
#include "facade/Quenor.h"

#include <algorithm>
#include <vector>

namespace QuenorPy {

using namespace Quenor;
using Quenor_Adjust::MPoint2D;

namespace {
template <class T>
using Cls = py::class_<T, std::shared_ptr<T>>;
using Points = Host::Array<Host::Ref<MPoint2D>>;

/// A conversion with two by-reference outputs, returned to Python as a tuple.
template <class C, class R>
auto Pair(R (C::*fn)(double, double, double&, double&)) {
    return [fn](C& self, double a, double b) {
        double x = 0.0, y = 0.0;
        (self.*fn)(a, b, x, y);
        return py::make_tuple(x, y);
    };
}

/// The same conversion over two arrays of equal shape, one per-point call per element in array order,
/// with the interpreter lock released while it runs: the results are those of the per-point calls, bit
/// for bit. Returns two new float64 arrays of that shape. None (or None inside a list) raises
/// NullReferenceError, an array not of real numbers TypeError, two shapes ArgumentError (see RealArray).
template <class C, class R>
auto PairArray(R (C::*fn)(double, double, double&, double&), const char* nameA, const char* nameB) {
    return [fn, nameA, nameB](C& self, const py::object& objA, const py::object& objB) {
        const Doubles a = RealArray(objA, nameA);
        const Doubles b = RealArray(objB, nameB);
        const std::vector<py::ssize_t> shape = CommonShape(a, b);
        Doubles outA(shape), outB(shape);
        const py::ssize_t n = a.size();
        const double* pa = a.data();
        const double* pb = b.data();
        double* qa = outA.mutable_data();
        double* qb = outB.mutable_data();
        {
            py::gil_scoped_release unlocked;
            ObjectUse use(&self, ObjectUse::Kind::Shared);
            for (py::ssize_t i = 0; i < n; ++i) (self.*fn)(pa[i], pb[i], qa[i], qb[i]);
        }
        return py::make_tuple(outA, outB);
    };
}
}  // namespace

void BindTransform(py::module_& m) {
    py::enum_<MEllipsoidType>(m, "MEllipsoidType", "The reference ellipsoids.")
        .value("MWGS84", MEllipsoidType::MWGS84)
        .value("MBEIJIN54", MEllipsoidType::MBEIJIN54)
        .value("MXIAN80", MEllipsoidType::MXIAN80)
        .value("MCGCS2000", MEllipsoidType::MCGCS2000);

    Cls<MCoordThreeParamTransfer> three(m, "MCoordThreeParamTransfer",
                                        "Three-parameter (rigid) plane transformation: DeltX, DeltY metres, Alfa "
                                        "radians; Sigma m, PVV m², VX/VY residuals m.");
    three.def(py::init<double, double, double>(), py::arg("deltX"), py::arg("deltY"), py::arg("alfa"))
        .def(py::init<const Points&, const Points&>(), py::arg("oldPointLS"), py::arg("newPointLS"))
        .QPY_RO(MCoordThreeParamTransfer, DeltX)
        .QPY_RO(MCoordThreeParamTransfer, DeltY)
        .QPY_RO(MCoordThreeParamTransfer, Alfa)
        .QPY_RO(MCoordThreeParamTransfer, Sigma)
        .QPY_RO(MCoordThreeParamTransfer, PVV)
        .QPY_RO(MCoordThreeParamTransfer, VX)
        .QPY_RO(MCoordThreeParamTransfer, VY)
        .def("TransferCoord", Unlocked(&MCoordThreeParamTransfer::TransferCoord), py::arg("oldPoint"),
             "A new point: oldPoint transformed and refined by the interpolated residuals.");
    Lifecycle(three);

    Cls<MCoordFourParamTransfer> four(m, "MCoordFourParamTransfer",
                                      "Four-parameter (similarity) plane transformation: Scale is the scale "
                                      "factor minus 1.");
    four.def(py::init<const Points&, const Points&>(), py::arg("oldPointLS"), py::arg("newPointLS"))
        .QPY_RO(MCoordFourParamTransfer, DeltX)
        .QPY_RO(MCoordFourParamTransfer, DeltY)
        .QPY_RO(MCoordFourParamTransfer, Scale)
        .QPY_RO(MCoordFourParamTransfer, Alfa)
        .QPY_RO(MCoordFourParamTransfer, Sigma)
        .QPY_RO(MCoordFourParamTransfer, PVV)
        .QPY_RO(MCoordFourParamTransfer, VX)
        .QPY_RO(MCoordFourParamTransfer, VY)
        .def("TransferCoord", Unlocked(&MCoordFourParamTransfer::TransferCoord), py::arg("oldPoint"),
             "A new point: oldPoint transformed and refined by the interpolated residuals.");
    Lifecycle(four);

    Cls<MGaussProjection> gauss(m, "MGaussProjection",
                                "Gauss-Krüger projection about a central meridian (decimal degrees); no zones, "
                                "no false easting.");
    gauss.def(py::init<MEllipsoidType, double>(), py::arg("type"), py::arg("centerMeridian"))
        .def("BLToXY", Pair(&MGaussProjection::BLToXY), py::arg("lat"), py::arg("lng"),
             "Latitude, longitude (degrees) -> (x northing, y easting) in metres.")
        .def("XYToBL", Pair(&MGaussProjection::XYToBL), py::arg("x"), py::arg("y"),
             "x, y (metres) -> (latitude, longitude) in degrees.")
        .def("BLToXYArray", PairArray(&MGaussProjection::BLToXY, "lat", "lng"), py::arg("lat"), py::arg("lng"),
             "BLToXY over arrays of latitudes and longitudes (degrees, same shape) -> (x, y) arrays in metres.")
        .def(
            "XYToBLArray",
            [](MGaussProjection& self, const py::object& objX, const py::object& objY) {
                const Doubles a = RealArray(objX, "x");
                const Doubles b = RealArray(objY, "y");
                const std::vector<py::ssize_t> shape = CommonShape(a, b);
                Doubles lat(shape), lng(shape);
                const auto n = static_cast<std::size_t>(a.size());
                {
                    py::gil_scoped_release unlocked;
                    ObjectUse use(&self, ObjectUse::Kind::Shared);
                    self.XYToBLArray(a.data(), b.data(), lat.mutable_data(), lng.mutable_data(), n);
                }
                return py::make_tuple(lat, lng);
            },
            py::arg("x"), py::arg("y"),
             "XYToBL over arrays of x and y (metres, same shape) -> (lat, lng) arrays in degrees.");
    Lifecycle(gauss);

    Cls<GeoCoordTransferConverter> web(m, "GeoCoordTransferConverter",
                                       "WGS84 / GCJ-02 / BD-09 conversions; (lat, lng) in decimal degrees, each "
                                       "returns a (lat, lng) tuple.");
    web.def(py::init<>())
        .def("WGSToGCJ", Pair(&GeoCoordTransferConverter::WGSToGCJ), py::arg("wgsLat"), py::arg("wgsLng"),
             "WGS84 -> GCJ-02 (degrees); outside the China rectangle the input comes back.")
        .def("GCJToWGS", Pair(&GeoCoordTransferConverter::GCJToWGS), py::arg("gcjLat"), py::arg("gcjLng"),
             "One-step approximation (about 1e-5°).")
        .def("GCJToWGSExact", Pair(&GeoCoordTransferConverter::GCJToWGSExact), py::arg("gcjLat"),
             py::arg("gcjLng"), "Inverse of WGSToGCJ to 1e-9° inside the China rectangle.")
        .def("GCJToBaidu", Pair(&GeoCoordTransferConverter::GCJToBaidu), py::arg("gcjLat"), py::arg("gcjLng"),
             "GCJ-02 -> BD-09 (degrees).")
        .def("BaiduToGCJ", Pair(&GeoCoordTransferConverter::BaiduToGCJ), py::arg("bdLat"), py::arg("bdLng"),
             "Approximate inverse of GCJToBaidu (about 1e-6°).");
    // The array forms: the per-point conversion over arrays of equal shape, returning (lat, lng) arrays.
    const char* arrayDoc = "The per-point conversion over arrays of latitudes and longitudes (degrees, same shape): "
                           "(lat, lng) float64 arrays, bit for bit the per-point results.";
    web.def("WGSToGCJArray", PairArray(&GeoCoordTransferConverter::WGSToGCJ, "lat", "lng"), py::arg("lat"), py::arg("lng"), arrayDoc)
        .def("GCJToWGSArray", PairArray(&GeoCoordTransferConverter::GCJToWGS, "lat", "lng"), py::arg("lat"), py::arg("lng"), arrayDoc)
        .def("GCJToWGSExactArray", PairArray(&GeoCoordTransferConverter::GCJToWGSExact, "lat", "lng"), py::arg("lat"),
             py::arg("lng"), arrayDoc)
        .def("GCJToBaiduArray", PairArray(&GeoCoordTransferConverter::GCJToBaidu, "lat", "lng"), py::arg("lat"), py::arg("lng"), arrayDoc)
        .def("BaiduToGCJArray", PairArray(&GeoCoordTransferConverter::BaiduToGCJ, "lat", "lng"), py::arg("lat"), py::arg("lng"), arrayDoc);
    Lifecycle(web);
}

}  // namespace QuenorPy
