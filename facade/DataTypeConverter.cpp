#include "facade/DataTypeConverter.h"

#include <cstring>

#include "foundation/CodePage.h"

namespace Quenor_Base {

std::string DataTypeConverter::StringToNarrow(const Host::String& text) const {
    if (!text) throw Host::NullReferenceError("a null host string was given where a text is required");
    return Quenor_Engine::Utf16ToGbk(*text);
}

Host::String DataTypeConverter::NarrowToString(const std::string& text) const {
    auto wide = Quenor_Engine::GbkToUtf16(text);
    if (!wide) throw Host::ArgumentError("the narrow text is not valid in code page 936");
    return wide;
}

Host::String DataTypeConverter::TextToString(const char* text) const {
    if (!text) return std::nullopt;
    return NarrowToString(std::string(text));
}

std::unique_ptr<char[]> DataTypeConverter::StringToText(const Host::String& text) const {
    const std::string narrow = StringToNarrow(text);
    auto out = std::make_unique<char[]>(narrow.size() + 1);
    std::memcpy(out.get(), narrow.c_str(), narrow.size() + 1);
    return out;
}

Host::Array<Host::String> DataTypeConverter::NarrowListToArray(const std::vector<std::string>& list) const {
    std::vector<Host::String> out;
    out.reserve(list.size());
    for (const auto& s : list) out.push_back(NarrowToString(s));
    return out;
}

std::vector<std::string> DataTypeConverter::ArrayToNarrowList(const Host::Array<Host::String>& array) const {
    std::vector<std::string> out;
    if (!array) return out;
    out.reserve(array->size());
    for (const auto& s : *array) out.push_back(StringToNarrow(s));
    return out;
}

std::vector<std::unique_ptr<char[]>> DataTypeConverter::ArrayToTexts(const Host::Array<Host::String>& array) const {
    std::vector<std::unique_ptr<char[]>> out;
    if (!array) return out;
    out.reserve(array->size());
    for (const auto& s : *array) out.push_back(StringToText(s));
    return out;
}

}  // namespace Quenor_Base
