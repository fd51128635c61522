// The Python module quenor._quenor: the library's facade classes, with the host errors as Python
// exceptions. Each topic binds itself in its own file.
#include <pybind11/pybind11.h>

#include "facade/Host.h"

namespace py = pybind11;

namespace QuenorPy {
void BindBase(py::module_& m);
void BindLeveling(py::module_& m);
void BindPlaneInput(py::module_& m);
void BindPlaneAdjust(py::module_& m);
void BindSnooping(py::module_& m);
void BindPlaneResult(py::module_& m);
void BindGauss(py::module_& m);
void BindTransform(py::module_& m);
void BindTrack(py::module_& m);
// The transverse Mercator grid (series, zones, range).
void BindProjection(py::module_& m);
void BindJobs(py::module_& m);
}  // namespace QuenorPy

PYBIND11_MODULE(_quenor, m) {
    m.doc() = "Survey computations for control and track surveying: leveling and plane network adjustment, "
              "transformations, Gauss-Krüger projection, web-map coordinate conversion, track joint.";

    m.attr("__version__") = QUENOR_VERSION;
    m.attr("_built_for") = QUENOR_PYTHON;

    // The three host errors. A None where an object or text is required is a TypeError; a value the
    // library cannot accept (text that is not valid in the code page, non-finite input where refused, a
    // file name holding NUL) is a ValueError; a call on a disposed object is a RuntimeError.
    py::register_exception<Host::NullReferenceError>(m, "NullReferenceError", PyExc_TypeError)
        .attr("__doc__") = "None where the library needs a value: an argument, an element of a list, an array.";
    py::register_exception<Host::ArgumentError>(m, "ArgumentError", PyExc_ValueError)
        .attr("__doc__") = "A value the library refuses: text not valid in the code page, a refused number, two array "
                           "shapes, a file name holding NUL.";
    py::register_exception<Host::InvalidOperationError>(m, "InvalidOperationError", PyExc_RuntimeError)
        .attr("__doc__") = "A call on an object without engine data: after Dispose(), or made without one.";

    QuenorPy::BindBase(m);
    QuenorPy::BindLeveling(m);
    QuenorPy::BindPlaneInput(m);
    QuenorPy::BindPlaneAdjust(m);
    QuenorPy::BindPlaneResult(m);
    QuenorPy::BindSnooping(m);
    QuenorPy::BindGauss(m);
    QuenorPy::BindTransform(m);
    QuenorPy::BindTrack(m);
    // The transverse Mercator grid (series, zones, range).
    QuenorPy::BindProjection(m);
    QuenorPy::BindJobs(m);
}
