#include "Text.h"

#include "facade/DataTypeConverter.h"

namespace QuenorCli {

namespace {

/// Length of the UTF-8 sequence starting at s[i] when it is valid, 0 otherwise.
std::size_t Utf8Sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    char32_t min;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

namespace {

/// Code points of UTF-8 text (assumed valid), one call per character.
template <class F>
void ForEachCodePoint(std::string_view s, F&& f) {
    const std::u16string w = Utf8ToUtf16(s);
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        f(c);
    }
}

/// Chinese characters, CJK punctuation and full-width forms.
bool IsChinese(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

}  // namespace

Encoding DetectEncoding(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Encoding::Utf8;
    if (!IsUtf8(bytes)) return Encoding::Gbk;
    bool nonAscii = false, chinese = false;
    ForEachCodePoint(bytes, [&](char32_t c) {
        nonAscii = nonAscii || c >= 0x80;
        chinese = chinese || IsChinese(c);
    });
    if (!nonAscii || chinese) return Encoding::Utf8;
    std::string asGbk;
    if (!GbkToUtf8(bytes, asGbk)) return Encoding::Utf8;
    bool allChinese = true;
    ForEachCodePoint(asGbk, [&](char32_t c) { allChinese = allChinese && (c < 0x80 || IsChinese(c)); });
    if (!allChinese) return Encoding::Utf8;
    // Read as GBK it is all Chinese. Read as UTF-8 it is still the likelier text when it holds nothing but
    // Latin letters and signs (below U+0250, general punctuation, letter-like and mathematical signs) and
    // either the reports' code page holds them all (°, ±, é, ü, ...) or every such letter stands inside a
    // word, next to an ASCII letter ("Geodätisches", "Straße", "Ørsted"). A GBK name read as UTF-8 gives
    // runs of these letters without ASCII letters beside them (one per Chinese character), so it stays
    // ambiguous.
    bool latin = true, inWords = true;
    char32_t before = 0;
    bool pendingAlone = false;  // the last character was a non-ASCII letter not yet seen next to an ASCII one
    const auto asciiLetter = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    ForEachCodePoint(bytes, [&](char32_t c) {
        latin = latin && (c < 0x250 || (c >= 0x2000 && c <= 0x22FF));
        if (c >= 0x80) {
            if (pendingAlone) inWords = false;  // two non-ASCII letters in a row
            pendingAlone = !asciiLetter(before);
        } else if (pendingAlone) {
            if (!asciiLetter(c)) inWords = false;
            pendingAlone = false;
        }
        before = c;
    });
    if (pendingAlone) inWords = false;
    return latin && (FitsGbk(bytes) || inWords) ? Encoding::Utf8 : Encoding::Auto;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8Sequence(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = Utf8Sequence(s, i);
        if (n == 0) {  // not reached for valid input; keep going with a replacement character
            out += u'\uFFFD';
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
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

std::string FromHost(const Host::String& text) { return text ? Utf16ToUtf8(*text) : std::string(); }

std::string LibraryMessage(const Host::String& text) {
    std::string s = FromHost(text);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    // The library ends name lists with a separator ("P1,P2,"); drop it and trailing line ends.
    while (!out.empty() && (out.back() == ',' || out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool GbkToUtf8(std::string_view gbk, std::string& utf8) {
    try {
        utf8 = FromHost(Quenor_Base::DataTypeConverter().NarrowToString(std::string(gbk)));
        return true;
    } catch (const Host::ArgumentError&) {
        return false;
    }
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Quenor_Base::DataTypeConverter().StringToNarrow(Utf8ToUtf16(utf8));
}

bool FitsGbk(std::string_view utf8) {
    const Quenor_Base::DataTypeConverter converter;
    const std::u16string wide = Utf8ToUtf16(utf8);
    try {
        const Host::String back = converter.NarrowToString(converter.StringToNarrow(wide));
        return back && *back == wide;
    } catch (const Host::ArgumentError&) {
        return false;
    }
}

}  // namespace QuenorCli
