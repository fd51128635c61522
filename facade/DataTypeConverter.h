// Text conversion between the host's UTF-16 strings and the engine's narrow strings (GBK, code page 936).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "facade/Host.h"

namespace Quenor_Base {

/// Holds no data. Host -> narrow: characters outside code page 936 become '?' (no best-fit mapping), a
/// null string raises Host::NullReferenceError. Narrow -> host: bytes that are not valid GBK raise
/// Host::ArgumentError.
class DataTypeConverter {
public:
    /// Host string -> narrow string. Null raises Host::NullReferenceError.
    std::string StringToNarrow(const Host::String& text) const;
    /// Narrow string -> host string. Invalid GBK raises Host::ArgumentError.
    Host::String NarrowToString(const std::string& text) const;
    /// Zero-terminated narrow text -> host string; null for a null pointer.
    Host::String TextToString(const char* text) const;
    /// Host string -> new zero-terminated narrow (GBK) text owned by the caller. Not for file names: those
    /// go to the operating system in its own encoding (NativeFileName in facade/FileName.h).
    std::unique_ptr<char[]> StringToText(const Host::String& text) const;
    /// Narrow list -> host string array, same length and order.
    Host::Array<Host::String> NarrowListToArray(const std::vector<std::string>& list) const;
    /// Host string array -> narrow list (a null array gives an empty list; a null element raises
    /// Host::NullReferenceError).
    std::vector<std::string> ArrayToNarrowList(const Host::Array<Host::String>& array) const;
    /// Host string array -> new zero-terminated narrow texts, all owned by the caller.
    std::vector<std::unique_ptr<char[]>> ArrayToTexts(const Host::Array<Host::String>& array) const;
};

}  // namespace Quenor_Base
