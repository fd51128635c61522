// The plain-text data files of the program: one record a line, '#' starts a comment, fields separated
// by blanks (spaces or tabs), the first field naming the record (BM, OBS, COMMON, ...). Every fault is an
// InputError "FILE:LINE: what is wrong", raised while reading, before anything is computed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Text.h"

namespace QuenorCli {

/// One record: its line number (1-based) and its fields, the record name first (UTF-8).
struct Record {
    int line = 0;
    std::vector<std::string> fields;
    const std::string& Kind() const { return fields.front(); }
};

class DataFile {
public:
    /// Reads and splits the file; "-" reads standard input. Unreadable files, text that is neither
    /// UTF-8 nor GBK, NUL or other control characters and full-width blanks inside fields are refused.
    static DataFile Read(const std::string& path, Encoding encoding);
    /// Splits text already in memory (UTF-8 or GBK bytes); label names it in messages.
    static DataFile FromText(std::string_view bytes, const std::string& label, Encoding encoding);

    /// The file as named in messages.
    const std::string& Label() const { return m_label; }
    /// "UTF-8" or "GBK": how the file was read.
    const char* EncodingName() const { return m_gbk ? "GBK" : "UTF-8"; }
    const std::vector<Record>& Records() const { return m_records; }

    /// Raises "FILE:LINE: what".
    [[noreturn]] void Fail(const Record& r, const std::string& what) const;
    /// Raises "FILE: what" (a fault of the whole file).
    [[noreturn]] void Fail(const std::string& what) const;

    /// Checks that the record has exactly the fields of usage ("BM <name> <height m>").
    void Expect(const Record& r, std::size_t count, const char* usage) const;
    /// Field i as a finite number; what names it in the message ("height").
    double Number(const Record& r, std::size_t i, const char* what) const;
    /// Field i as a whole number.
    long long Integer(const Record& r, std::size_t i, const char* what) const;
    /// Field i as a point name: any text that GBK can hold (the reports are GBK).
    const std::string& Name(const Record& r, std::size_t i, const char* what) const;

private:
    std::string m_label;
    bool m_gbk = false;
    std::vector<Record> m_records;
};

/// The bytes of a data file; "-" reads standard input. InputError for folders, unreadable files, and
/// for more than 1 GiB from any source (a regular file is refused before it is read; a pipe, a device
/// or standard input as soon as the limit is passed) or a line longer than 1 MiB (refused as soon as it
/// is read; the peer's XML, whose first character is '<', may be one long line).
std::string ReadFileBytes(const std::string& path);

/// Parses a whole token as a finite double ("+1.5", "-2", "1e3"); false for anything else, NaN and
/// infinities included. Never consults the C locale.
bool ParseNumber(std::string_view token, double& value);

}  // namespace QuenorCli
