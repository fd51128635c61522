// The one writer behind every report file: GBK bytes, CR LF line ends, fields right-aligned in a width
// counted in bytes (a GBK character is two), numbers in fixed-point notation written without the C locale.
//
// Every write, the flush and the close are checked: a report whose file was opened but could not be
// written in full (a full disk, a closed pipe, an I/O error) ends with Close() returning false, so no
// report ever claims a truncated file as written. After the first failed write the writer writes nothing
// more; what reached the file before stays there. No message is printed for a failed write (only the
// open error has a message of its own).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Quenor_Engine {

class ReportWriter {
public:
    ReportWriter() = default;
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    ~ReportWriter();

    /// Creates or empties the file. When it cannot be opened, prints "Error: print - Error opening file"
    /// and a line end on standard output and returns false. A null or empty path cannot be opened.
    bool Open(const char* fileName);
    /// Flushes and closes (also done by the destructor, whose result is lost). True when the last Open
    /// succeeded and every write since, the flush and the close succeeded (true also before any Open);
    /// false otherwise. The result stays the same on repeated calls until the next Open.
    bool Close();
    /// False once a write, flush or close since the last Open has failed (or the open itself).
    bool Good() const { return !m_failed; }

    /// Bytes as they are (natural length).
    ReportWriter& Text(std::string_view bytes);
    /// Bytes right-aligned in width bytes (written in full when longer).
    ReportWriter& Right(std::string_view bytes, int width);
    /// Fixed-point with the given decimals, decimal point always shown when decimals > 0; right-aligned in
    /// width bytes (0: natural length).
    ReportWriter& Fixed(double value, int decimals, int width = 0);
    /// Plain decimal integer, right-aligned in width bytes (0: natural length).
    ReportWriter& Int(long long value, int width = 0);
    /// n copies of the character c.
    ReportWriter& Repeat(char c, int n);
    /// CR LF.
    ReportWriter& EndLine();
    /// Text, then CR LF.
    ReportWriter& Line(std::string_view bytes) { return Text(bytes).EndLine(); }

    /// The fixed-point text of a value alone (the same formatting Fixed writes).
    static std::string FormatFixed(double value, int decimals);

private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

}  // namespace Quenor_Engine
