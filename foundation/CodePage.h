// The code-page layer: the engine's narrow strings are GBK (code page 936) bytes. Conversions go through
// the C library's iconv converter. Each thread opens its converters once, on first use, and keeps them
// until it ends; UTF-16 text is read and written in the platform's own byte order (char16_t as held in
// memory). Every function may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quenor_Engine {

/// UTF-16 -> GBK. A character without an exact GBK mapping (or a lone surrogate) becomes the default
/// character '?'; no transliteration. Never fails.
std::string Utf16ToGbk(std::u16string_view text);

/// GBK -> UTF-16. std::nullopt when the bytes are not valid GBK (a broken lead/trail byte pair).
std::optional<std::u16string> GbkToUtf16(std::string_view gbk);

/// UTF-8 -> GBK, for the library's own captions and messages written as UTF-8 literals in the source.
/// Characters outside GBK become '?'.
std::string Gbk(std::string_view utf8);

/// GBK -> UTF-8 (for tests and terminal output); invalid bytes become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace Quenor_Engine
