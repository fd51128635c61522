// Streaming conversion of points from a file or standard input to standard output, one point a line, the
// way cartographic converters work: the first two fields of a line are the coordinates, replaced by the
// converted pair; whatever follows them on the line (a name, a code) is copied unchanged, and so are
// blank lines and lines starting with '#'. A UTF-8 byte-order mark before the first line is skipped.
// Input is read and output written in large blocks; numbers are read with std::from_chars and written
// with std::to_chars; a line costs no allocation.
//
// A line that is not a point (not two finite numbers) or whose point is refused is reported on standard
// error as "SOURCE:LINE: why" (SOURCE is "-" for standard input), left out of the output, and the run goes
// on; at the end the run fails with the count (exit status 2). With skip-invalid such a line is written as
// "nan nan" followed by the rest of the line, and only the count is reported. At most kMaxReportedLines
// lines are named one by one.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "App.h"
#include "DataFile.h"

namespace QuenorCli {

/// A file or standard input in large blocks, split into lines.
class LineReader {
public:
    /// Reads the open descriptor fd; `label` names it in messages.
    LineReader(int fd, std::string label);
    /// The next line without its line end; false at the end of the input. InputError for a line longer
    /// than 1 MiB and for a failing read.
    bool Next(const char*& begin, const char*& end);

private:
    std::vector<char> m_buf;
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    int m_fd;
    std::string m_label;
};

/// The input of a stream: "-" for standard input, else a file opened for reading (InputError when it
/// cannot be opened); closed on destruction.
class StreamSource {
public:
    explicit StreamSource(const std::string& path);
    ~StreamSource();
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    int Fd() const { return m_fd; }
    /// "-" or the path, as messages name it.
    const std::string& Label() const { return m_label; }

private:
    int m_fd = 0;
    std::string m_label;
};

/// Lines named one by one on standard error before the rest are only counted.
constexpr std::size_t kMaxReportedLines = 100;

/// Standard output in large blocks.
class BlockWriter {
public:
    BlockWriter();
    ~BlockWriter();
    /// Room for at least n more bytes at Tail().
    void Reserve(std::size_t n);
    char* Tail() { return m_buf.data() + m_used; }
    void Advance(std::size_t n) { m_used += n; }
    void Put(const char* p, std::size_t n);
    /// Writes what is buffered; OutputError when standard output does not take it.
    void Flush();

private:
    std::vector<char> m_buf;
    std::size_t m_used = 0;
};

struct StreamFormat {
    /// Decimals of the written numbers; negative: the shortest form that reads back to the same double.
    int decimals = -1;
    /// Write "nan nan" for a bad line and go on, instead of failing the run at its end.
    bool skipInvalid = false;
};

/// Writes v at out (room for kNumberRoom bytes) and returns the end.
char* WriteNumber(char* out, double v, const StreamFormat& format);
/// Room one written number may need.
constexpr std::size_t kNumberRoom = 400;

/// Runs the stream: convert(a, b, c, d) maps the two input numbers to the two output numbers and returns
/// nullptr, or the reason why the point is refused (a text that outlives the call). Bad lines as the
/// header says: without skipInvalid the run ends in an InputError "SOURCE: N lines refused" after every
/// good line has been written. Returns the number of points converted.
template <class Convert>
std::size_t StreamPoints(const Context& ctx, const StreamSource& source, const StreamFormat& format,
                         const char* const names[2], Convert&& convert);

// ---- implementation ----

namespace detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// One bad line: "SOURCE:LINE: what" on standard error (the first kMaxReportedLines of them, then one
/// line saying the rest are counted only), after the writer has been flushed.
void StreamFault(BlockWriter& out, const std::string& label, std::size_t line, const std::string& what,
                 std::size_t& bad, bool skipInvalid);
/// The end of a stream with bad lines: the InputError of the count, or with skipInvalid the count on
/// standard error.
void StreamEnd(const Context& ctx, const std::string& label, std::size_t bad, bool skipInvalid);
/// "nan nan" and the rest of the line.
void WriteInvalid(BlockWriter& out, const char* rest, const char* end);

void StreamProgress(const Context& ctx, std::size_t points, bool last);

}  // namespace detail

template <class Convert>
std::size_t StreamPoints(const Context& ctx, const StreamSource& source, const StreamFormat& format,
                         const char* const names[2], Convert&& convert) {
    LineReader in(source.Fd(), source.Label());
    BlockWriter out;
    const bool progress = ctx.ShowProgress();
    std::size_t lineNo = 0, points = 0, bad = 0;
    const char* begin;
    const char* end;
    while (in.Next(begin, end)) {
        ++lineNo;
        const char* p = begin;
        if (lineNo == 1 && end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") {  // UTF-8 byte-order mark
            p += 3;
            begin = p;
        }
        while (p < end && detail::IsBlank(*p)) ++p;
        if (p == end || *p == '#') {  // blank line or comment: copied as it is
            out.Put(begin, static_cast<std::size_t>(end - begin));
            out.Put("\n", 1);
            continue;
        }
        double v[2];
        std::string fault;
        for (int k = 0; k < 2; ++k) {  // both fields are passed over, so that the rest of the line is the rest
            while (p < end && detail::IsBlank(*p)) ++p;
            const char* t = p;
            while (p < end && !detail::IsBlank(*p)) ++p;
            if (!fault.empty()) continue;
            if (t == p) fault = std::string("no ") + names[k] + " (two numbers a line)";
            else if (!ParseNumber(std::string_view(t, static_cast<std::size_t>(p - t)), v[k]))
                fault = std::string(names[k]) + " \"" + std::string(t, p) + "\" is not a finite number";
        }
        double r0 = 0, r1 = 0;
        if (fault.empty())
            if (const char* why = convert(v[0], v[1], r0, r1)) fault = why;
        if (!fault.empty()) {
            detail::StreamFault(out, source.Label(), lineNo, fault, bad, format.skipInvalid);
            if (format.skipInvalid) detail::WriteInvalid(out, p, end);
            continue;
        }
        const std::size_t rest = static_cast<std::size_t>(end - p);
        out.Reserve(2 * kNumberRoom + rest + 2);
        char* o = WriteNumber(out.Tail(), r0, format);
        *o++ = ' ';
        o = WriteNumber(o, r1, format);
        for (const char* q = p; q < end; ++q) *o++ = *q;
        *o++ = '\n';
        out.Advance(static_cast<std::size_t>(o - out.Tail()));
        ++points;
        if (progress && (points & ((std::size_t{1} << 18) - 1)) == 0) detail::StreamProgress(ctx, points, false);
    }
    out.Flush();
    if (progress) detail::StreamProgress(ctx, points, true);
    if (bad > 0) detail::StreamEnd(ctx, source.Label(), bad, format.skipInvalid);
    return points;
}

}  // namespace QuenorCli
