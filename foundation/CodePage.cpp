#include "foundation/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Quenor_Engine {
namespace {

/// One iconv conversion descriptor, closed on scope exit.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

/// Runs iconv over in; an unconvertible input character is replaced by `replacement` when given,
/// otherwise the conversion fails. unitBytes: 2 for UTF-16 input, 0 for UTF-8, 1 for a byte code page.
bool Run(const Converter& cd, const char* in, std::size_t inBytes, std::size_t unitBytes,
         const std::string* replacement, std::string& out) {
    if (!cd.Ok()) return false;
    std::vector<char> buffer(inBytes * 4 + 16);
    char* src = const_cast<char*>(in);
    std::size_t srcLeft = inBytes;
    while (true) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        const std::size_t rc = iconv(cd.Get(), srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        if (rc != static_cast<std::size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        // EILSEQ (unmappable or invalid) or EINVAL (incomplete sequence at the end).
        if (!replacement) return false;
        out += *replacement;
        std::size_t skip = 1;
        const auto b0 = static_cast<unsigned char>(src[0]);
        if (unitBytes == 2) {
            // A UTF-16 unit; a high surrogate followed by a low one is one character.
            skip = 2;
            if (srcLeft >= 4) {
                const unsigned hi = static_cast<unsigned char>(src[1]) << 8 | b0;
                const unsigned lo = static_cast<unsigned char>(src[3]) << 8 | static_cast<unsigned char>(src[2]);
                if (hi >= 0xD800 && hi < 0xDC00 && lo >= 0xDC00 && lo < 0xE000) skip = 4;
            }
        } else if (unitBytes == 0) {
            // UTF-8: the whole sequence announced by its lead byte.
            skip = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
        }
        if (skip > srcLeft) skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        if (srcLeft == 0) break;
    }
    return true;
}

}  // namespace

std::string Utf16ToGbk(std::u16string_view text) {
    std::string out;
    bool ascii = true;
    for (char16_t c : text)
        if (c >= 0x80) ascii = false;
    if (ascii) {
        out.reserve(text.size());
        for (char16_t c : text) out.push_back(static_cast<char>(c));
        return out;
    }
    static const std::string question = "?";
    Converter cd("GBK", "UTF-16LE");
    std::u16string copy(text);  // iconv reads UTF-16LE bytes; char16_t is host-endian (little here)
    Run(cd, reinterpret_cast<const char*>(copy.data()), copy.size() * 2, 2, &question, out);
    return out;
}

std::optional<std::u16string> GbkToUtf16(std::string_view gbk) {
    if (IsAscii(gbk)) return std::u16string(gbk.begin(), gbk.end());
    Converter cd("UTF-16LE", "GBK");
    std::string bytes;
    if (!Run(cd, gbk.data(), gbk.size(), 1, nullptr, bytes)) return std::nullopt;
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Gbk(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    static const std::string question = "?";
    Converter cd("GBK", "UTF-8");
    std::string out;
    Run(cd, utf8.data(), utf8.size(), 0, &question, out);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    static const std::string replacement = "\xEF\xBF\xBD";
    Converter cd("UTF-8", "GBK");
    std::string out;
    Run(cd, gbk.data(), gbk.size(), 1, &replacement, out);
    return out;
}

}  // namespace Quenor_Engine
