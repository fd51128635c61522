// The code-page layer: the engine's narrow strings are GBK (code page 936) bytes. Conversions go through
// the C library's iconv converter. Each thread opens its converters once, on first use, and keeps them
// until it ends; UTF-16 text is read and written in the platform's own byte order (char16_t as held in
// memory). Every function may be called from any thread.
//
// A C library without a GBK converter (glibc built or packaged without its gconv modules, a minimal
// container image) cannot turn any non-ASCII text into the library's code page. The conversions then
// fail loudly: the first one that needs a converter that cannot be opened throws CodePageError, naming
// the converter; text of ASCII characters only needs no converter and still converts. (They used to
// return an empty string: every Chinese name became "", all such points shared one name, and every
// message was empty.) A program checks at start-up with CodePageProblem().
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Quenor_Engine {

/// A conversion needed a converter of the C library that it does not have. The text (ASCII) names the
/// converter and the cause.
class CodePageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Null when every converter of the layer opens on this thread; otherwise the text of the CodePageError
/// the first conversion would throw.
std::optional<std::string> CodePageProblem();

/// Test seam: the iconv name used for the code page (nullptr restores "GBK"). A name that iconv does not
/// know simulates a C library without the converter. Takes effect at the next conversion of every thread.
void SetCodePageNameForTesting(const char* name);

/// UTF-16 -> GBK. A character without an exact GBK mapping (or a lone surrogate) becomes the default
/// character '?'; no transliteration. Fails only without the converter (CodePageError).
std::string Utf16ToGbk(std::u16string_view text);

/// GBK -> UTF-16. std::nullopt when the bytes are not valid GBK (a broken lead/trail byte pair);
/// CodePageError without the converter.
std::optional<std::u16string> GbkToUtf16(std::string_view gbk);

/// UTF-8 -> GBK, for the library's own captions and messages written as UTF-8 literals in the source.
/// Characters outside GBK become '?'. CodePageError without the converter.
std::string Gbk(std::string_view utf8);

/// GBK -> UTF-8 (for tests and terminal output); invalid bytes become U+FFFD. CodePageError without the
/// converter.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace Quenor_Engine
