// The transverse Mercator grid beside MGaussProjection: MProjectionSeries and MTransverseMercator (Gauss
// or Krüger series, zones, false easting, zone prefix, convergence and scale, a stated range). A point out
// of range is never raised: the per-point calls return NaN values (with ok False where they return a
// flag), the array calls NaN pairs, as the C++ facade does.
#include <pybind11/numpy.h>

#include "Arrays.h"
#include "Bind.h"
#include "facade/Quenor.h"

#include <algorithm>
#include <vector>

namespace QuenorPy {

using namespace Quenor;

namespace {

/// The engine's array conversion over two arrays of equal shape, the interpreter lock released and the
/// object in shared use (Dispose waits for it): (a, b, refused) with two new float64 arrays of that shape and
/// the count of points out of range. None (or None in a list) raises NullReferenceError, an array not of
/// real numbers TypeError, two shapes ArgumentError.
template <class Fn>
py::tuple OverArrays(const MTransverseMercator& self, const py::object& objA, const py::object& objB,
                     const char* nameA, const char* nameB, Fn fn) {
    // Both conversions touch Python objects and may raise, so they come before the interpreter
    // lock is released. The two local arrays also hold references that keep the buffers alive
    // while the raw pointers are in use.
    const Doubles a = RealArray(objA, nameA);
    const Doubles b = RealArray(objB, nameB);
    // Equal shapes let a.size() serve as the length of all four buffers. Two inputs of shape (2,
    // 3) give n = 6 and outputs of shape (2, 3), where flat element 4 is row 1, column 1.
    const std::vector<py::ssize_t> shape = CommonShape(a, b);
    // New numpy arrays start with undefined contents, so fn has to write every element of both,
    // including those of refused points.
    Doubles outA(shape), outB(shape);
    std::size_t refused = 0;
    {
        // The order of these two lines matters: any wait inside ObjectUse happens without the
        // interpreter lock, so other Python threads can go on. Destructors run in reverse, so the
        // use ends before the lock is taken back, also when fn throws. Nothing in this block may
        // create or release a Python object.
        py::gil_scoped_release unlocked;
        ObjectUse use(&self, ObjectUse::Kind::Shared);
        // The contract of fn is two inputs, two outputs, then the element count, and it returns
        // how many points it refused.
        refused = fn(a.data(), b.data(), outA.mutable_data(), outB.mutable_data(), static_cast<std::size_t>(a.size()));
    }
    // Built after the block because making a tuple needs the interpreter lock again.
    return py::make_tuple(outA, outB, refused);
}

}  // namespace

// Registers the series enum and then the projection class. Both constructors also take
// MEllipsoidType, which BindTransform registers, so Python can build a projection only once that
// function has run on the module too.
void BindProjection(py::module_& m) {
    // Has to precede the class: pybind11 turns the default MGaussSeries into a Python object while
    // the constructors are being defined, which fails for an unregistered enum.
    py::enum_<MProjectionSeries>(m, "MProjectionSeries", "The series of MTransverseMercator.")
        .value("MGaussSeries", MProjectionSeries::MGaussSeries, "the stated Gauss-Krüger series (1 cm at 6°)")
        .value("MKrugerSeries", MProjectionSeries::MKrugerSeries, "Krüger's series to n⁶ (nanometres within 35°)");

    py::class_<MTransverseMercator, std::shared_ptr<MTransverseMercator>> tm(
        m, "MTransverseMercator",
        "Transverse Mercator grid: the stated Gauss series or Krüger's series, about a central meridian or a 3°/6° "
        "zone (Chinese numbering from Greenwich), with false easting and optional zone prefix (easting + "
        "zone·1e6 m). Range: |lat| ≤ 90°, longitude within LongitudeLimit (6° Gauss, 35° Krüger) of the central "
        "meridian; the inverse takes |x| up to the pole and |y| up to EastingLimit. A point out of range gives NaN "
        "(never an exception); in range with the Gauss series, no false easting and no prefix the figures are "
        "MGaussProjection's to the bit.");
    // The argument types separate the two overloads. (type, 117.0) fits only the first, since the
    // second also requires a zone. (type, 3, 39) cannot fit the first, because 39 is not an
    // MProjectionSeries, and so reaches the second as width 3, zone 39. A new overload with a
    // number in third place would upset this.
    tm.def(py::init<MEllipsoidType, double, MProjectionSeries, double>(), py::arg("type"), py::arg("centerMeridian"),
           py::arg("series") = MProjectionSeries::MGaussSeries, py::arg("falseEasting") = 0.0,
           "About a central meridian (degrees); false easting in metres. ValueError for a non-finite value.")
        .def(py::init<MEllipsoidType, int, int, MProjectionSeries, double, bool>(), py::arg("type"), py::arg("zoneWidth"),
             py::arg("zone"), py::arg("series") = MProjectionSeries::MGaussSeries, py::arg("falseEasting") = 0.0,
             py::arg("zonePrefix") = false,
             "About the central meridian of zone `zone` of width 3 or 6 degrees. ValueError for a bad width or zone.")
        .def_static("ZoneOf", &MTransverseMercator::ZoneOf, py::arg("zoneWidth"), py::arg("lng"),
                    "The zone of width 3 or 6 that holds the longitude (degrees).")
        .def_static("ZoneCenterMeridian", &MTransverseMercator::ZoneCenterMeridian, py::arg("zoneWidth"), py::arg("zone"),
                    "Central meridian (degrees, in (-180, 180]) of a zone.")
        .QPY_RO(MTransverseMercator, CenterMeridian)
        .QPY_RO(MTransverseMercator, Series)
        .QPY_RO(MTransverseMercator, FalseEasting)
        .QPY_RO(MTransverseMercator, Zone)
        .QPY_RO(MTransverseMercator, ZonePrefix)
        .QPY_RO(MTransverseMercator, LongitudeLimit)
        .QPY_RO(MTransverseMercator, NorthingLimit)
        .QPY_RO(MTransverseMercator, EastingLimit)
        .def(
            "BLToXY",
            [](MTransverseMercator& self, double lat, double lng) {
                // The C++ method writes through references, which Python floats cannot offer, so
                // locals take the outputs and go back as a tuple. The method's own return value is
                // not passed on; a caller detects a refused point by testing for NaN.
                double x = 0.0, y = 0.0;
                self.BLToXY(lat, lng, x, y);
                return py::make_tuple(x, y);
            },
            py::arg("lat"), py::arg("lng"), "Latitude, longitude (degrees) -> (x, y) metres; (nan, nan) out of range.")
        .def(
            "XYToBL",
            [](MTransverseMercator& self, double x, double y) {
                // Note the swap of meaning against BLToXY: x, the northing, comes first in and
                // latitude comes first out, so the tuple of one call can be unpacked straight into
                // the other.
                double lat = 0.0, lng = 0.0;
                self.XYToBL(x, y, lat, lng);
                return py::make_tuple(lat, lng);
            },
            py::arg("x"), py::arg("y"), "x, y (metres) -> (lat, lng) degrees; (nan, nan) out of range.")
        .def(
            "BLToXYWithScale",
            [](MTransverseMercator& self, double lat, double lng) {
                double x = 0.0, y = 0.0, g = 0.0, k = 0.0;
                // The flag is kept here and put first in the tuple, so a caller can branch on it
                // without testing four values for NaN.
                const bool ok = self.BLToXYWithScale(lat, lng, x, y, g, k);
                return py::make_tuple(ok, x, y, g, k);
            },
            py::arg("lat"), py::arg("lng"),
            "(ok, x, y, convergence, scale): convergence in degrees (grid north clockwise from true north); ok False "
            "and NaN values out of range.")
        .def(
            "XYToBLWithScale",
            [](MTransverseMercator& self, double x, double y) {
                double lat = 0.0, lng = 0.0, g = 0.0, k = 0.0;
                // g and k describe the grid at the point found, in the same order as in
                // BLToXYWithScale, after the two coordinates.
                const bool ok = self.XYToBLWithScale(x, y, lat, lng, g, k);
                return py::make_tuple(ok, lat, lng, g, k);
            },
            py::arg("x"), py::arg("y"), "(ok, lat, lng, convergence, scale); ok False and NaN values out of range.")
        .def(
            "BLToXYArray",
            [](MTransverseMercator& self, const py::object& lat, const py::object& lng) {
                self.get_Zone();  // raises on a disposed object before the lock is released
                // Capturing self by reference is enough because OverArrays runs the lambda before
                // it returns.
                return OverArrays(self, lat, lng, "lat", "lng", [&self](const double* a, const double* b, double* c, double* d, std::size_t n) {
                    // The facade takes host arrays, not raw pointers, so the inputs are copied in
                    // and x and y are left for the call to set. Besides the numpy buffers this
                    // holds four arrays of n doubles for a while, about 32 MB for a million
                    // points.
                    Host::Array<double> la = std::vector<double>(a, a + n), lb = std::vector<double>(b, b + n), x, y;
                    const auto refused = self.BLToXYArray(la, lb, x, y);
                    // The copy length is that of x, while c has room for n values, so this relies
                    // on the facade returning n elements with refused points kept in place as NaN.
                    // Dropping them would also shift later points against their inputs.
                    std::copy(x->begin(), x->end(), c);
                    std::copy(y->begin(), y->end(), d);
                    return static_cast<std::size_t>(refused);
                });
            },
            py::arg("lat"), py::arg("lng"),
            "BLToXY over arrays of the same shape -> (x, y, refused): NaN pairs where a point is out of range, "
            "refused their count.")
        .def(
            "XYToBLArray",
            [](MTransverseMercator& self, const py::object& x, const py::object& y) {
                // Called for its exception on a disposed object, as in BLToXYArray; the value is
                // not used. Being first, it reports a disposed object ahead of a bad array.
                self.get_Zone();
                return OverArrays(self, x, y, "x", "y", [&self](const double* a, const double* b, double* c, double* d, std::size_t n) {
                    // The same copying in and out as in BLToXYArray, with x and y as inputs and
                    // latitude first among the outputs.
                    Host::Array<double> xa = std::vector<double>(a, a + n), ya = std::vector<double>(b, b + n), lat, lng;
                    const auto refused = self.XYToBLArray(xa, ya, lat, lng);
                    std::copy(lat->begin(), lat->end(), c);
                    std::copy(lng->begin(), lng->end(), d);
                    return static_cast<std::size_t>(refused);
                });
            },
            py::arg("x"), py::arg("y"), "XYToBL over arrays of the same shape -> (lat, lng, refused).");
    Lifecycle(tm);
}

}  // namespace QuenorPy
