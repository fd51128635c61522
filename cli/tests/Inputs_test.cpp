// Bounds of what is read: one line of a record file is at most 1 MiB and any source at most 1 GiB, and
// both hold while reading, so an endless stream (a device, a pipe, standard input) is refused early.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "Run.h"

namespace {

namespace fs = std::filesystem;
using namespace CliTest;

// Endless sources without a line end are refused after the first MiB, as a file argument or on standard
// input: /dev/zero (only read), and a pipe that a writer keeps filling until the program closes it.
TEST(InputBounds, AnEndlessLineIsRefusedWhileReading) {
    if (fs::exists("/dev/zero")) {
        Result r = RunQuenor({"level", "/dev/zero"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("/dev/zero:1: a line longer than 1 MiB"), std::string::npos) << r.err;
        const Running run = StartQuenor({"plane", "-"}, "/dev/zero");
        r = FinishQuenor(run);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("-:1: a line longer than 1 MiB"), std::string::npos) << r.err;
    }
    const fs::path dir = FreshFolder("inputs_pipe");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const bool asStdin : {false, true}) {
        std::size_t written = 0;
        std::thread writer([&] {
            ::signal(SIGPIPE, SIG_IGN);
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) return;
            // Two good records, then one line without end.
            const std::string head = "BM A 10\nOBS A B 1 1 1\nOBS A B ";
            written += static_cast<std::size_t>(::write(fd, head.data(), head.size()));
            const std::string block(65536, '1');
            for (;;) {
                const ssize_t n = ::write(fd, block.data(), block.size());
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;  // the reader is gone
                written += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
        const Running run =
            asStdin ? StartQuenor({"level", "-"}, fifo) : StartQuenor({"level", fifo.string()}, "/dev/null");
        const Result r = FinishQuenor(run);
        writer.join();
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(":3: a line longer than 1 MiB"), std::string::npos) << r.err;
        EXPECT_LT(written, std::size_t{64} << 20)
            << "refused soon after the limit, not at the end of the stream";
    }
}

// The peer's XML may be one long line: a gama-local document on a single line of more than 1 MiB reads.
TEST(InputBounds, OneLineXmlIsNotALineOfRecords) {
    const fs::path dir = FreshFolder("inputs_xml_line");
    std::string xml = ReadFile(TestData() / "gama" / "leveling_dist.xml");
    for (char& c : xml)
        if (c == '\n') c = ' ';
    const auto root = xml.find("<network>");
    ASSERT_NE(root, std::string::npos);
    xml.insert(root, "<!-- " + std::string((std::size_t{1} << 20) + 100, 'x') + " -->");
    WriteFile(dir / "one_line.xml", xml);
    const Result r = RunQuenor({"-q", "level", (dir / "one_line.xml").string()});
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
}

}  // namespace
