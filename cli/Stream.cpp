#include "Stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace QuenorCli {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
/// Longest line accepted from a stream (bytes).
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

}  // namespace

LineReader::LineReader(int fd, std::string label) : m_buf(kBlock + kMaxLine), m_fd(fd), m_label(std::move(label)) {}

StreamSource::StreamSource(const std::string& path) : m_label(path) {
    if (path == "-") return;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throw InputError(path + ": cannot open the file (" + std::strerror(errno) + ")");
}

StreamSource::~StreamSource() {
    if (m_label != "-") ::close(m_fd);
}

bool LineReader::Next(const char*& begin, const char*& end) {
    for (;;) {
        const char* base = m_buf.data();
        if (m_begin < m_end) {
            if (const void* nl = std::memchr(base + m_begin, '\n', m_end - m_begin)) {
                begin = base + m_begin;
                end = static_cast<const char*>(nl);
                m_begin = static_cast<std::size_t>(end - base) + 1;
                return true;
            }
        }
        if (m_eof) {
            if (m_begin == m_end) return false;
            begin = base + m_begin;  // last line without a line end
            end = base + m_end;
            m_begin = m_end;
            return true;
        }
        if (m_end - m_begin >= kMaxLine) throw InputError(m_label + ": a line longer than 1 MiB");
        // Move the unfinished line to the front and read the next block after it.
        std::memmove(m_buf.data(), m_buf.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        const ssize_t n = ::read(m_fd, m_buf.data() + m_end, m_buf.size() - m_end);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw InputError(m_label + ": cannot read " + (m_label == "-" ? "standard input" : "the file") + " (" +
                             std::strerror(errno) + ")");
        }
        if (n == 0) m_eof = true;
        m_end += static_cast<std::size_t>(n);
    }
}

BlockWriter::BlockWriter() : m_buf(kBlock + kMaxLine + 4 * kNumberRoom) {}

BlockWriter::~BlockWriter() = default;

void BlockWriter::Reserve(std::size_t n) {
    if (m_used + n > m_buf.size()) Flush();
    if (n > m_buf.size()) m_buf.resize(n);
}

void BlockWriter::Put(const char* p, std::size_t n) {
    Reserve(n);
    std::memcpy(Tail(), p, n);
    m_used += n;
}

void BlockWriter::Flush() {
    std::size_t done = 0;
    while (done < m_used) {
        const ssize_t n = ::write(STDOUT_FILENO, m_buf.data() + done, m_used - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_used = 0;
            throw OutputError(std::string("cannot write to standard output (") + std::strerror(errno) + ")");
        }
        done += static_cast<std::size_t>(n);
    }
    m_used = 0;
}

char* WriteNumber(char* out, double v, const StreamFormat& format) {
    const auto r = format.decimals < 0 ? std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed)
                                       : std::to_chars(out, out + kNumberRoom, v, std::chars_format::fixed,
                                                       format.decimals);
    return r.ptr;
}

namespace detail {

void StreamFault(BlockWriter& out, const std::string& label, std::size_t line, const std::string& what,
                 std::size_t& bad, bool skipInvalid) {
    ++bad;
    if (skipInvalid) return;
    out.Flush();  // the good lines before it first, so that the two streams interleave in order
    if (bad <= kMaxReportedLines) {
        std::fprintf(stderr, "quenor: %s:%zu: %s\n", label.c_str(), line, what.c_str());
    } else if (bad == kMaxReportedLines + 1) {
        std::fprintf(stderr, "quenor: %s: further refused lines are counted, not listed\n", label.c_str());
    }
    std::fflush(stderr);
}

void StreamEnd(const Context& ctx, const std::string& label, std::size_t bad, bool skipInvalid) {
    const std::string count = std::to_string(bad) + (bad == 1 ? " line" : " lines");
    if (!skipInvalid) throw InputError(label + ": " + count + " refused");
    if (!ctx.quiet) {
        std::fprintf(stderr, "quenor: %s: %s refused, written as nan nan\n", label.c_str(), count.c_str());
        std::fflush(stderr);
    }
}

void WriteInvalid(BlockWriter& out, const char* rest, const char* end) {
    out.Put("nan nan", 7);
    out.Put(rest, static_cast<std::size_t>(end - rest));
    out.Put("\n", 1);
}

void StreamProgress(const Context&, std::size_t points, bool last) {
    std::fprintf(stderr, "\r%zu points%s", points, last ? "\n" : "");
    std::fflush(stderr);
}

}  // namespace detail

}  // namespace QuenorCli
