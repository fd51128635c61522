#include "foundation/ReportWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/CodePage.h"

using namespace Quenor_Engine;

namespace {
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(ReportWriter, FieldsWidthsAndLineEnds) {
    const std::string path = (std::filesystem::path(QUENOR_TEST_OUT) / "writer.txt").string();
    {
        ReportWriter w;
        ASSERT_TRUE(w.Open(path.c_str()));
        w.Int(1, 5).Right(Gbk("点"), 4).Fixed(12.34567, 3, 9).EndLine();
        w.Fixed(-0.0004, 3).Text("|").Fixed(2.5, 0).Text("|").Fixed(1234567.891, 2, 4).EndLine();
        w.Right("toolong", 3).Repeat('-', 3).Int(-42).Line("");
    }
    const std::string expected =
        "    1  \xB5\xE3   12.346\r\n"
        "-0.000|2|1234567.89\r\n"
        "toolong----42\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(ReportWriter, UnopenableFileIsReported) {
    ReportWriter w;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(w.Open((std::filesystem::path(QUENOR_TEST_OUT) / "no" / "such" / "r.txt").string().c_str()));
    EXPECT_FALSE(w.Open(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: print - Error opening file\nError: print - Error opening file\n");
    w.Text("ignored").EndLine();  // writing to a writer that is not open does nothing
}

TEST(ReportWriter, FailedWritesMakeCloseFalse) {
    // /dev/full accepts the open and refuses every write with ENOSPC; the buffered bytes fail at the
    // latest when flushed, so Close() must report it.
    {
        ReportWriter w;
        ASSERT_TRUE(w.Open("/dev/full"));
        w.Line("a few bytes that stay in the buffer");
        EXPECT_FALSE(w.Close());
        EXPECT_FALSE(w.Close()) << "the result stays until the next Open";
        EXPECT_FALSE(w.Good());
    }
    {
        // More than any buffer holds: the failure shows while writing already.
        ReportWriter w;
        ASSERT_TRUE(w.Open("/dev/full"));
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < 4; ++i) w.Text(block);
        EXPECT_FALSE(w.Good());
        EXPECT_FALSE(w.Close());
    }
    {
        // A good file after a failed one: Open starts afresh.
        const std::string path = (std::filesystem::path(QUENOR_TEST_OUT) / "after_full.txt").string();
        ReportWriter w;
        ASSERT_TRUE(w.Open("/dev/full"));
        w.Line("lost");
        ASSERT_TRUE(w.Open(path.c_str()));
        w.Line("kept");
        EXPECT_TRUE(w.Close());
        EXPECT_EQ(ReadBytes(path), "kept\r\n");
    }
    ReportWriter never;
    EXPECT_TRUE(never.Close()) << "nothing opened, nothing failed";
}
