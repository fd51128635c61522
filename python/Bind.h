// Shared helpers of the Python module: the lifecycle every facade class offers to Python (Dispose, the
// context-manager protocol, Data as a new object over a copy) and property shorthands.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <utility>

#include "facade/RecordFacade.h"

namespace QuenorPy {

namespace py = pybind11;

/// Dispose() plus `with`: __enter__ returns the object, __exit__ disposes it and lets exceptions pass.
template <class PyClass>
PyClass& Lifecycle(PyClass& cls) {
    using T = typename PyClass::type;
    cls.def("Dispose", [](T& self) { self.Dispose(); },
            "Frees the engine data; harmless when repeated. Any other call afterwards raises "
            "quenor.DisposedError.");
    cls.def("__enter__", [](py::object self) { return self; });
    cls.def("__exit__", [](T& self, py::args) {
        self.Dispose();
        return false;
    });
    return cls;
}

/// A record wrapper: Dispose/with, and Data as a new object of the same class owning a copy.
template <class PyClass>
PyClass& Record(PyClass& cls) {
    using T = typename PyClass::type;
    Lifecycle(cls);
    cls.def_property_readonly(
        "Data",
        [](T& self) {
            using R = Quenor_Base::RecordOf<T>;
            return std::make_shared<T>(std::make_unique<R>(self.get_Data()));
        },
        "A new object over a copy of the record: changing it leaves this object unchanged.");
    return cls;
}

}  // namespace QuenorPy

/// Read-write property `Name` of facade class C (get_Name / set_Name).
#define QPY_PROP(C, Name) def_property(#Name, &C::get_##Name, &C::set_##Name)
/// Read-only property `Name` of facade class C (get_Name).
#define QPY_RO(C, Name) def_property_readonly(#Name, &C::get_##Name)
