/*
 * Formats report fields in memory and passes them all through Text, the only place that writes to
 * the file, so one failure flag covers the whole report. Open resets that flag, the writing calls
 * can then be chained, and Close gives the final verdict. With no file open, the writing calls do
 * nothing.
 */
#include "foundation/ReportWriter.h"

#include <charconv>
#include <cstdio>

namespace Quenor_Engine {

ReportWriter::~ReportWriter() { Close(); }

bool ReportWriter::Open(const char* fileName) {
    // A report still open is finished before the flag is reset, so its closing errors do not count
    // against the new one.
    Close();
    m_failed = false;
    // Binary mode: line ends are written explicitly as CR LF on every platform.
    if (fileName && *fileName) m_file = std::fopen(fileName, "wb");
    if (!m_file) {
        m_failed = true;
        std::fputs("Error: print - Error opening file\n", stdout);
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool ReportWriter::Close() {
    if (m_file) {
        // A full disk often shows only when the buffer is flushed, so both the flush and the close count.
        if (std::fflush(m_file) != 0 || std::ferror(m_file)) m_failed = true;
        if (std::fclose(m_file) != 0) m_failed = true;
        // The null pointer keeps a repeated Close, or the destructor, from closing the stream
        // twice.
        m_file = nullptr;
    }
    return !m_failed;
}

ReportWriter& ReportWriter::Text(std::string_view bytes) {
    if (m_file && !m_failed && !bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        m_failed = true;
    return *this;
}

ReportWriter& ReportWriter::Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Text(std::string_view(&c, 1));
    return *this;
}

ReportWriter& ReportWriter::Right(std::string_view bytes, int width) {
    // "12.50" gets three blanks in width 8 and none in width 4.
    const int pad = width - static_cast<int>(bytes.size());
    if (pad > 0) Repeat(' ', pad);
    return Text(bytes);
}

std::string ReportWriter::FormatFixed(double value, int decimals) {
    // The largest double has 309 integer digits, which leaves room for about 200 decimals; beyond
    // that the text becomes "***".
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "***";
    return std::string(buffer, result.ptr);
}

ReportWriter& ReportWriter::Fixed(double value, int decimals, int width) {
    return Right(FormatFixed(value, decimals), width);
}

ReportWriter& ReportWriter::Int(long long value, int width) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Right(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

ReportWriter& ReportWriter::EndLine() { return Text("\r\n"); }

}  // namespace Quenor_Engine
