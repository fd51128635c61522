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
