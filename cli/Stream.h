// Streaming conversion of points from standard input to standard output, one point a line, the way
// cartographic converters work: the first two fields of a line are the coordinates, replaced by the
// converted pair; whatever follows them on the line (a name, a code) is copied unchanged, and so are
// blank lines and lines starting with '#'. Input is read and output written in large blocks; numbers are
// read with std::from_chars and written with std::to_chars; a line costs no allocation.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

#include "App.h"
#include "DataFile.h"

namespace QuenorCli {

/// Standard input in large blocks, split into lines.
class LineReader {
public:
    LineReader();
    /// The next line without its line end; false at the end of the input. InputError for a line longer
    /// than 1 MiB and for a failing read.
    bool Next(const char*& begin, const char*& end);

private:
    std::vector<char> m_buf;
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
};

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
};

/// Writes v at out (room for kNumberRoom bytes) and returns the end.
char* WriteNumber(char* out, double v, const StreamFormat& format);
/// Room one written number may need.
constexpr std::size_t kNumberRoom = 400;

/// Runs the stream: convert(a, b, c, d) maps the two input numbers to the two output numbers and returns
/// nullptr, or the reason why the point is refused. The first bad line ends the run with an InputError
/// "<stdin>:LINE: what is wrong", after the lines before it have been written. Returns the number of
/// points converted.
template <class Convert>
std::size_t StreamPoints(const Context& ctx, const StreamFormat& format, const char* const names[2],
                         Convert&& convert);

// ---- implementation ----

namespace detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// "<stdin>:LINE: what" as an InputError, after the writer has been flushed.
[[noreturn]] void StreamFault(BlockWriter& out, std::size_t line, const std::string& what);

void StreamProgress(const Context& ctx, std::size_t points, bool last);

}  // namespace detail

template <class Convert>
std::size_t StreamPoints(const Context& ctx, const StreamFormat& format, const char* const names[2],
                         Convert&& convert) {
    LineReader in;
    BlockWriter out;
    const bool progress = ctx.ShowProgress();
    std::size_t lineNo = 0, points = 0;
    const char* begin;
    const char* end;
    while (in.Next(begin, end)) {
        ++lineNo;
        const char* p = begin;
        while (p < end && detail::IsBlank(*p)) ++p;
        if (p == end || *p == '#') {  // blank line or comment: copied as it is
            out.Put(begin, static_cast<std::size_t>(end - begin));
            out.Put("\n", 1);
            continue;
        }
        double v[2];
        for (int k = 0; k < 2; ++k) {
            while (p < end && detail::IsBlank(*p)) ++p;
            const char* t = p;
            while (p < end && !detail::IsBlank(*p)) ++p;
            if (t == p) detail::StreamFault(out, lineNo, std::string("no ") + names[k] + " (two numbers a line)");
            if (!ParseNumber(std::string_view(t, static_cast<std::size_t>(p - t)), v[k]))
                detail::StreamFault(out, lineNo,
                                    std::string(names[k]) + " \"" + std::string(t, p) + "\" is not a finite number");
        }
        double r0 = 0, r1 = 0;
        if (const char* why = convert(v[0], v[1], r0, r1)) detail::StreamFault(out, lineNo, why);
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
    return points;
}

}  // namespace QuenorCli
