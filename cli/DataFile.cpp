#include "DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "App.h"

namespace QuenorCli {

namespace {

/// Longest data file accepted (bytes): far beyond any survey job, small enough to read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
/// Longest line of a record file (bytes): a record is a few dozen characters.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

std::string Quote(std::string_view s) {
    std::string q(1, '"');
    q.append(s).push_back('"');
    return q;
}

/// Splits one decoded line into fields; a message in `fault` when it holds what a field may not.
std::vector<std::string> SplitLine(std::string_view line, std::string& fault) {
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        std::string_view token = line.substr(i, j - i);
        for (const char t : token) {
            if (static_cast<unsigned char>(t) < 0x20 || t == 0x7F) {
                fault = t == 0 ? "NUL byte in the line" : "control character in the line";
                return {};
            }
        }
        // Full-width and no-break spaces look like blanks but would become part of a name.
        if (token.find("\xE3\x80\x80") != std::string_view::npos || token.find("\xC2\xA0") != std::string_view::npos) {
            fault = "full-width or no-break space in " + Quote(token) + ": separate fields with ordinary blanks";
            return {};
        }
        fields.emplace_back(token);
        i = j;
    }
    return fields;
}

}  // namespace

bool ParseNumber(std::string_view token, double& value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token.front())) || token.front() == '.' ||
                           token.front() == '-'))
        return false;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return ec == std::errc() && end == token.data() + token.size() && std::isfinite(value);
}

std::string ReadFileBytes(const std::string& path) {
    const bool stdinput = path == "-";
    const std::string label = stdinput ? std::string("-") : path;
    int fd = STDIN_FILENO;
    if (!stdinput) {
        std::error_code ec;
        const std::filesystem::path p(path);
        if (std::filesystem::is_directory(p, ec)) throw InputError(path + ": is a folder, not a data file");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw InputError(path + ": cannot open the file (" + std::strerror(errno) + ")");
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
            ::close(fd);
            throw InputError(path + ": file too large for a data file (more than 1 GiB)");
        }
    }
    // Read in blocks, whatever the source (a file, a pipe, a device): the bounds hold while reading, so an
    // endless stream is refused after 1 GiB, or after 1 MiB without a line end.
    std::string bytes;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::size_t lineStart = 0, lineNo = 1;
    bool xml = false, sniffed = false;
    const auto fail = [&](const std::string& what) {
        if (!stdinput) ::close(fd);
        throw InputError(what);
    };
    for (;;) {
        const std::size_t old = bytes.size();
        if (old >= kMaxFileBytes + 1) fail(label + ": more than 1 GiB: too large for a data file");
        bytes.resize(old + std::min<std::size_t>(kBlock, kMaxFileBytes + 1 - old));
        const ssize_t n = ::read(fd, bytes.data() + old, bytes.size() - old);
        if (n < 0) {
            bytes.resize(old);
            if (errno == EINTR) continue;
            fail(label + (stdinput ? ": cannot read standard input (" : ": cannot read the file (") + std::strerror(errno) + ")");
        }
        bytes.resize(old + static_cast<std::size_t>(n));
        if (bytes.size() > kMaxFileBytes) fail(label + ": more than 1 GiB: too large for a data file");
        if (!sniffed && (bytes.size() >= 64 || n == 0)) {
            // The peer's XML (its first character, after a byte-order mark and blanks, is '<') may be one long line.
            std::string_view head(bytes);
            if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
            const auto first = head.find_first_not_of(" \t\r\n");
            xml = first != std::string_view::npos && head[first] == '<';
            sniffed = true;
        }
        if (!xml) {
            for (std::size_t i = old; i < bytes.size(); ++i) {
                if (bytes[i] != '\n') continue;
                if (i - lineStart > kMaxLineBytes) break;
                lineStart = i + 1;
                ++lineNo;
            }
            const std::size_t end = bytes.find('\n', lineStart);
            if ((end == std::string::npos ? bytes.size() : end) - lineStart > kMaxLineBytes)
                fail(label + ":" + std::to_string(lineNo) + ": a line longer than 1 MiB: no record is that long");
        }
        if (n == 0) break;
    }
    if (!stdinput) ::close(fd);
    return bytes;
}

DataFile DataFile::Read(const std::string& path, Encoding encoding) {
    return FromText(ReadFileBytes(path), path, encoding);
}

DataFile DataFile::FromText(std::string_view bytes, const std::string& label, Encoding encoding) {
    DataFile f;
    f.m_label = label;
    bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (encoding == Encoding::Auto) encoding = DetectEncoding(bytes);
    if (encoding == Encoding::Auto) {
        // Name the first line that reads differently, with both readings.
        std::string_view rest = bytes;
        for (int lineNo = 1; !rest.empty(); ++lineNo) {
            const auto nl = rest.find('\n');
            const std::string_view raw = rest.substr(0, nl);
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
            std::string gbk;
            if (!GbkToUtf8(raw, gbk) || gbk == raw) continue;
            std::string utf8(raw);
            while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == ' ')) utf8.pop_back();
            while (!gbk.empty() && (gbk.back() == '\r' || gbk.back() == ' ')) gbk.pop_back();
            throw InputError(label + ":" + std::to_string(lineNo) + ": the text reads as UTF-8 (" + Quote(utf8) +
                             ") and as GBK (" + Quote(gbk) + "): say which with --encoding utf8 or --encoding gbk");
        }
        encoding = Encoding::Utf8;
    }
    f.m_gbk = encoding == Encoding::Gbk;
    if (f.m_gbk) bom = false;
    if (bom) bytes.remove_prefix(3);

    int lineNo = 0;
    std::string decoded;
    while (!bytes.empty()) {
        ++lineNo;
        const auto nl = bytes.find('\n');
        const std::string_view raw = bytes.substr(0, nl);
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
        std::string_view line = raw;
        if (f.m_gbk) {
            if (!GbkToUtf8(raw, decoded))
                throw InputError(label + ":" + std::to_string(lineNo) +
                                 ": the text is neither UTF-8 nor GBK (--encoding says which it is)");
            line = decoded;
        } else if (!IsUtf8(raw)) {
            throw InputError(label + ":" + std::to_string(lineNo) + ": the text is not valid UTF-8");
        }
        std::string fault;
        auto fields = SplitLine(line, fault);
        if (!fault.empty()) throw InputError(label + ":" + std::to_string(lineNo) + ": " + fault);
        if (!fields.empty()) f.m_records.push_back(Record{lineNo, std::move(fields)});
    }
    return f;
}

void DataFile::Fail(const Record& r, const std::string& what) const {
    throw InputError(m_label + ":" + std::to_string(r.line) + ": " + what);
}

void DataFile::Fail(const std::string& what) const { throw InputError(m_label + ": " + what); }

void DataFile::Expect(const Record& r, std::size_t count, const char* usage) const {
    if (r.fields.size() < count + 1)
        Fail(r, r.Kind() + " needs " + std::to_string(count) + " field" + (count == 1 ? "" : "s") + ": " + usage);
    if (r.fields.size() > count + 1)
        Fail(r, "too many fields for " + r.Kind() + " (" + std::to_string(r.fields.size() - 1) + ", expected " +
                    std::to_string(count) + "): " + usage);
}

double DataFile::Number(const Record& r, std::size_t i, const char* what) const {
    double v = 0;
    const std::string& token = r.fields.at(i);
    if (!ParseNumber(token, v)) {
        double probe = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), probe);
        const bool nonFinite = ec == std::errc() && end == token.data() + token.size() && !std::isfinite(probe);
        Fail(r, std::string(what) + " " + Quote(token) + (nonFinite ? " is not a finite number" : " is not a number"));
    }
    return v;
}

long long DataFile::Integer(const Record& r, std::size_t i, const char* what) const {
    const std::string& token = r.fields.at(i);
    std::string_view t = token;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        Fail(r, std::string(what) + " " + Quote(token) + " is not a whole number");
    return v;
}

const std::string& DataFile::Name(const Record& r, std::size_t i, const char* what) const {
    const std::string& name = r.fields.at(i);
    if (!FitsGbk(name)) Fail(r, std::string(what) + " " + Quote(name) + " has characters that GBK cannot hold");
    return name;
}

}  // namespace QuenorCli
