// The host-runtime stand-in: the C++ forms of the managed host's strings, object references, nullable
// arrays and the three host errors that the facade raises.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Host {

/// Host string: UTF-16 text, nullable (std::nullopt is the host's null).
using String = std::optional<std::u16string>;

/// Reference to a facade object: shared, nullable (nullptr is the host's null).
template <class T>
using Ref = std::shared_ptr<T>;

/// Host array: nullable (std::nullopt is the host's null array); its elements may themselves be null refs.
template <class T>
using Array = std::optional<std::vector<T>>;

/// A null string, null array element or null object where a value is required.
struct NullReferenceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A value the facade cannot accept (e.g. bytes that are not valid in the code page).
struct ArgumentError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

/// Any call but Dispose() on an object that holds no engine data (disposed, or made without one).
struct InvalidOperationError : std::logic_error {
    using std::logic_error::logic_error;
};

}  // namespace Host
