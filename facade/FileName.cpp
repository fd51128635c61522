#include "facade/FileName.h"

namespace Quenor_Base {

std::string NativeFileName(const Host::String& name) {
    if (!name) throw Host::NullReferenceError("the file name is null");
    if (name->empty()) throw Host::ArgumentError("the file name is empty");
    std::string out;
    out.reserve(name->size() * 3);
    const std::u16string& s = *name;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c == 0) throw Host::ArgumentError("the file name holds a NUL character");
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                throw Host::ArgumentError("the file name is not valid UTF-16 (unpaired surrogate)");
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            throw Host::ArgumentError("the file name is not valid UTF-16 (unpaired surrogate)");
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace Quenor_Base
