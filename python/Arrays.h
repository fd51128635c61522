// The numeric arrays the array conversions take: what numpy makes of the argument, refused when it is not
// an array of real numbers.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>
#include <vector>

#include "facade/Host.h"

namespace QuenorPy {

namespace py = pybind11;

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// `value` (a numpy array, or anything numpy.asarray takes: a list, a scalar) as a C-ordered float64 array.
/// Host::NullReferenceError for None and for a list holding None; TypeError for anything that is not made of
/// real numbers (texts, objects, booleans, complex numbers, dates). Integers are taken as their doubles.
inline Doubles RealArray(const py::handle& value, const char* name) {
    if (value.is_none()) throw Host::NullReferenceError(std::string(name) + " is None");
    const py::module_ np = py::module_::import("numpy");  // the package's import has made sure it is there
    py::array a;
    try {
        a = np.attr("asarray")(value);
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(name) + " cannot be taken as an array of numbers");
    }
    const char kind = a.dtype().kind();
    if (kind == 'O') {
        for (const py::handle item : np.attr("ravel")(a))
            if (item.is_none()) throw Host::NullReferenceError(std::string(name) + " holds None");
    }
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(name) + " must hold real numbers, not " +
                             py::str(a.dtype()).cast<std::string>() + " values");
    return Doubles::ensure(a);
}

/// The shape two coordinate arrays share; Host::ArgumentError when they differ.
inline std::vector<py::ssize_t> CommonShape(const Doubles& a, const Doubles& b) {
    if (a.ndim() != b.ndim() || !std::equal(a.shape(), a.shape() + a.ndim(), b.shape()))
        throw Host::ArgumentError("the two coordinate arrays must have the same shape");
    return std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim());
}

}  // namespace QuenorPy
