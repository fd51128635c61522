// Shared helpers of the Python module: the lifecycle every facade class offers to Python (Dispose, the
// context-manager protocol, Data as a new object over a copy), the calls that run without the interpreter
// lock, and property shorthands.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "facade/RecordFacade.h"

namespace QuenorPy {

namespace py = pybind11;

/// A call running on a facade object without the interpreter lock. Such calls run while other Python
/// threads go on, so they register themselves: Dispose() (an exclusive use) waits until the calls on
/// its object have ended before it frees the engine data, and a call started after it finds the object
/// disposed (InvalidOperationError). An exclusive use (an adjustment, which changes the engine object,
/// and Dispose) waits for every other use of its object and keeps out every other; shared uses (the
/// array conversions, which only read it) run side by side. Construct it without the interpreter lock.
class ObjectUse {
public:
    enum class Kind { Shared, Exclusive };
    ObjectUse(const void* object, Kind kind);
    ~ObjectUse();
    ObjectUse(const ObjectUse&) = delete;
    ObjectUse& operator=(const ObjectUse&) = delete;

private:
    const void* m_object;
    Kind m_kind;
};

/// Member function fn of a facade object as a Python method that runs without the interpreter lock, as
/// an exclusive use of the object (see ObjectUse). The arguments are converted before and the result
/// after, with the lock held.
template <class C, class R, class... A>
auto Unlocked(R (C::*fn)(A...)) {
    return [fn](C& self, A... args) -> R {
        py::gil_scoped_release unlocked;
        ObjectUse use(&self, ObjectUse::Kind::Exclusive);
        return (self.*fn)(std::forward<A>(args)...);
    };
}
template <class C, class R, class... A>
auto Unlocked(R (C::*fn)(A...) const) {
    return [fn](const C& self, A... args) -> R {
        py::gil_scoped_release unlocked;
        ObjectUse use(&self, ObjectUse::Kind::Exclusive);
        return (self.*fn)(std::forward<A>(args)...);
    };
}

/// Dispose() plus `with`: __enter__ returns the object, __exit__ disposes it and lets exceptions pass.
/// Dispose() waits for the calls running on the object in other threads (see ObjectUse).
template <class PyClass>
PyClass& Lifecycle(PyClass& cls) {
    using T = typename PyClass::type;
    const auto dispose = [](T& self) {
        py::gil_scoped_release unlocked;
        ObjectUse use(&self, ObjectUse::Kind::Exclusive);
        // The engine data is freed with the lock held again, so no call that holds it runs meanwhile.
        py::gil_scoped_acquire locked;
        self.Dispose();
    };
    cls.def("Dispose", dispose,
            "Frees the engine data; harmless when repeated. Waits for a call on this object running in another "
            "thread to end first. Any other call afterwards raises quenor.InvalidOperationError.");
    cls.def("__enter__", [](py::object self) { return self; }, "Returns the object itself (``with`` statement).");
    cls.def("__exit__", [dispose](T& self, py::args) {
        dispose(self);
        return false;
    }, "Disposes the object at the end of a ``with`` block; exceptions pass on.");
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

namespace QuenorPy {
/// The docstring of property `name` of facade class `cls` (its typeid): the comment of its getter in the
/// facade's header (with its units), or nullptr when there is none.
const char* FieldDoc(const std::type_info& cls, const char* name);
}  // namespace QuenorPy

/// Read-write property `Name` of facade class C (get_Name / set_Name), documented by its header comment.
/// (QPY_UPROP / QPY_URO: the same on an object whose long calls run without the interpreter lock.)
#define QPY_PROP(C, Name) def_property(#Name, &C::get_##Name, &C::set_##Name, QuenorPy::FieldDoc(typeid(C), #Name))
/// Read-only property `Name` of facade class C (get_Name).
#define QPY_RO(C, Name) def_property_readonly(#Name, &C::get_##Name, QuenorPy::FieldDoc(typeid(C), #Name))
/// Read-write public data member `Name` of class C.
#define QPY_RW(C, Name) def_readwrite(#Name, &C::Name, QuenorPy::FieldDoc(typeid(C), #Name))
#define QPY_UPROP(C, Name)                                                                                        \
    def_property(#Name, QuenorPy::Unlocked(&C::get_##Name), QuenorPy::Unlocked(&C::set_##Name),              \
                 QuenorPy::FieldDoc(typeid(C), #Name))
#define QPY_URO(C, Name) def_property_readonly(#Name, QuenorPy::Unlocked(&C::get_##Name), QuenorPy::FieldDoc(typeid(C), #Name))
