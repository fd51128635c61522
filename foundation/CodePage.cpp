#include "foundation/CodePage.h"

#include <iconv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Quenor_Engine {
namespace {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "char16_t text is handed to iconv in the platform's byte order: little or big endian");

/// iconv's name for UTF-16 in the byte order of this platform's char16_t (no byte-order mark).
constexpr const char* NATIVE_UTF16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

/// The code page's iconv name ("GBK"; the test seam may set another) and a count of its changes, by which
/// every thread's converters know to open again.
constexpr const char* CODE_PAGE = "GBK";
std::atomic<const char*> g_codePage{CODE_PAGE};
std::atomic<unsigned> g_codePageGeneration{0};

/// One iconv conversion descriptor between the code page and another encoding, opened on first use (and
/// again after the seam changed the code page's name) and closed with its owner.
class Converter {
public:
    /// toCodePage: from `other` into the code page, otherwise from the code page into `other`.
    Converter(bool toCodePage, const char* other) : m_toCodePage(toCodePage), m_other(other) {}
    ~Converter() { Close(); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    /// The descriptor, reset to its initial shift state. CodePageError when the converter cannot be
    /// opened.
    iconv_t Get() {
        const unsigned generation = g_codePageGeneration.load(std::memory_order_acquire);
        if (!m_tried || generation != m_generation) {
            Close();
            m_tried = true;
            m_generation = generation;
            const char* page = g_codePage.load(std::memory_order_acquire);
            m_to = m_toCodePage ? page : m_other;
            m_from = m_toCodePage ? m_other : page;
            errno = 0;
            m_cd = iconv_open(m_to.c_str(), m_from.c_str());
            m_errno = errno;
        }
        if (!Ok()) throw CodePageError(Problem());
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    /// Why the converter cannot be opened (call after a failed Get).
    std::string Problem() const {
        return "the C library has no text converter from " + m_from + " to " + m_to + " (iconv_open: " +
               (m_errno != 0 ? std::strerror(m_errno) : "failed") +
               "); the library's names and messages are " + CODE_PAGE +
               " text and cannot be converted (glibc keeps its converters as gconv modules: install them)";
    }

private:
    void Close() {
        if (Ok()) iconv_close(m_cd);
        m_cd = reinterpret_cast<iconv_t>(-1);
    }

    bool m_toCodePage;
    const char* m_other;
    std::string m_to, m_from;
    bool m_tried = false;
    unsigned m_generation = 0;
    int m_errno = 0;
    iconv_t m_cd = reinterpret_cast<iconv_t>(-1);
};

/// The four converters of the library, opened once per thread on first use and closed when the thread
/// ends. iconv descriptors carry conversion state and must not be shared between threads, so each
/// thread has its own; within a thread, opening once saves an iconv_open/iconv_close pair (a search of
/// the converter tables) on every name and message.
struct Converters {
    Converter toGbkFromUtf16{true, NATIVE_UTF16};
    Converter toUtf16FromGbk{false, NATIVE_UTF16};
    Converter toGbkFromUtf8{true, "UTF-8"};
    Converter toUtf8FromGbk{false, "UTF-8"};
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
    const iconv_t cd = converter.Get();  // CodePageError without the converter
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

std::optional<std::string> CodePageProblem() {
    ConvertersForCall c;
    for (Converter* k : {&c->toGbkFromUtf16, &c->toUtf16FromGbk, &c->toGbkFromUtf8, &c->toUtf8FromGbk}) {
        try {
            k->Get();
        } catch (const CodePageError& e) {
            return std::string(e.what());
        }
    }
    return std::nullopt;
}

void SetCodePageNameForTesting(const char* name) {
    g_codePage.store(name ? name : CODE_PAGE, std::memory_order_release);
    g_codePageGeneration.fetch_add(1, std::memory_order_acq_rel);
}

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
