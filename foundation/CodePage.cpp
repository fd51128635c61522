#include "foundation/CodePage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace Quenor_Engine {
namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "char16_t text is handed to iconv in the platform's byte order: little or big endian");

/// iconv's name for UTF-16 in the byte order of this platform's char16_t (no byte-order mark).
constexpr const char* NATIVE_UTF16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

/// One iconv conversion descriptor, opened on first use and closed with its owner.
class Converter {
public:
    Converter(const char* to, const char* from) : m_to(to), m_from(from) {}
    ~Converter() {
        if (Ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// The descriptor, reset to its initial shift state; invalid when the converter cannot be opened.
    iconv_t Get() {
        if (!m_tried) {
            m_tried = true;
            m_cd = iconv_open(m_to, m_from);
        }
        if (Ok()) iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

private:
    const char* m_to;
    const char* m_from;
    bool m_tried = false;
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
};

/// The four converters of the library, opened once per thread on first use and closed when the thread
/// ends. iconv descriptors carry conversion state and must not be shared between threads, so each
/// thread has its own; within a thread, opening once saves an iconv_open/iconv_close pair (a search of
/// the converter tables) on every name and message.
struct Converters {
    Converter toGbkFromUtf16{"GBK", NATIVE_UTF16};
    Converter toUtf16FromGbk{NATIVE_UTF16, "GBK"};
    Converter toGbkFromUtf8{"GBK", "UTF-8"};
    Converter toUtf8FromGbk{"UTF-8", "GBK"};
};

/// Set when this thread's cached converters have been destroyed (trivially destructible, so it can still
/// be read while the thread or the process ends).
thread_local bool t_cacheGone = false;

struct ThreadCache {
    Converters converters;
    ~ThreadCache() { t_cacheGone = true; }
};

/// The thread's converters; a conversion that runs after they were destroyed (from the destructor of a
/// static object at process exit) gets converters of its own for the call instead.
class ConvertersForCall {
public:
    ConvertersForCall() {
        if (t_cacheGone) {
            m_own.emplace();
            m_use = &*m_own;
        } else {
            thread_local ThreadCache cache;
            m_use = &cache.converters;
        }
    }
    Converters* operator->() { return m_use; }

private:
    std::optional<Converters> m_own;
    Converters* m_use = nullptr;
};

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

/// Runs iconv over in; an unconvertible input character is replaced by `replacement` when given,
/// otherwise the conversion fails. unitBytes: 2 for UTF-16 input, 0 for UTF-8, 1 for a byte code page.
bool Run(Converter& converter, const char* in, std::size_t inBytes, std::size_t unitBytes,
         const std::string* replacement, std::string& out) {
    const iconv_t cd = converter.Get();
    if (!converter.Ok()) return false;
    std::vector<char> buffer(inBytes * 4 + 16);
    char* src = const_cast<char*>(in);
    std::size_t srcLeft = inBytes;
    while (true) {
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        const std::size_t rc = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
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
                char16_t hi, lo;  // the units in the platform's byte order, as the caller's text holds them
                std::memcpy(&hi, src, 2);
                std::memcpy(&lo, src + 2, 2);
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
    Run(ConvertersForCall()->toGbkFromUtf16, reinterpret_cast<const char*>(text.data()), text.size() * 2, 2,
        &question, out);
    return out;
}

std::optional<std::u16string> GbkToUtf16(std::string_view gbk) {
    if (IsAscii(gbk)) return std::u16string(gbk.begin(), gbk.end());
    std::string bytes;
    if (!Run(ConvertersForCall()->toUtf16FromGbk, gbk.data(), gbk.size(), 1, nullptr, bytes))
        return std::nullopt;
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string Gbk(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    static const std::string question = "?";
    std::string out;
    Run(ConvertersForCall()->toGbkFromUtf8, utf8.data(), utf8.size(), 0, &question, out);
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    Run(ConvertersForCall()->toUtf8FromGbk, gbk.data(), gbk.size(), 1, &replacement, out);
    return out;
}

}  // namespace Quenor_Engine
