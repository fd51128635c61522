// Text for the program: data files in UTF-8 or GBK, the library's UTF-16 host strings, and UTF-8 for
// the terminal. Inside the program every text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "facade/Host.h"

namespace QuenorCli {

/// How a data file is encoded. Auto decides from the bytes (DetectEncoding).
enum class Encoding { Auto, Utf8, Gbk };

/// The encoding of a file's bytes: UTF-8 with a byte-order mark, or when the text is plain ASCII, or
/// when it is valid UTF-8 holding Chinese characters; GBK (code page 936) when it is not valid UTF-8.
/// Valid UTF-8 without Chinese characters is UTF-8 too, unless it also reads as GBK with nothing but
/// Chinese characters beyond ASCII while its UTF-8 reading holds more than Latin letters and signs that
/// GBK can hold (°, ±, é, ...) or Latin letters inside words (each next to an ASCII letter, as the umlauts
/// of "Geodätisches"): then the file is ambiguous and Auto is returned. (About 1,900 common GBK
/// characters, 一, 业, 位, ..., have byte pairs that are also UTF-8 for Cyrillic, Greek or Hebrew letters;
/// a GBK file of such names alone, or a UTF-8 file of such letters, could be either.)
Encoding DetectEncoding(std::string_view bytes);

/// True when the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

/// UTF-8 (assumed valid) -> UTF-16.
std::u16string Utf8ToUtf16(std::string_view utf8);

/// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

/// A host string -> UTF-8 ("" for null).
std::string FromHost(const Host::String& text);

/// UTF-8 -> host string.
inline Host::String ToHost(std::string_view utf8) { return Utf8ToUtf16(utf8); }

/// A message of the library for the terminal: UTF-8, CR LF made LF, trailing separators removed.
std::string LibraryMessage(const Host::String& text);

/// GBK bytes -> UTF-8; false when the bytes are not valid GBK.
bool GbkToUtf8(std::string_view gbk, std::string& utf8);

/// UTF-8 -> GBK bytes through the library's converter (characters outside GBK become '?').
std::string Utf8ToGbk(std::string_view utf8);

/// True when every character of the UTF-8 text has a GBK code, so that a name keeps its identity in the
/// library's reports (a character outside GBK would be stored as '?').
bool FitsGbk(std::string_view utf8);

}  // namespace QuenorCli
