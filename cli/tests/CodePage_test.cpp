// The program on a C library without its GBK converter: it stops at start-up with a message that names
// the missing converter (exit 2), instead of running with every Chinese name and message turned into an
// empty string. Help and version need no converter. The missing converter is simulated by a preloaded
// iconv_open that refuses GBK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Run.h"

namespace {

using namespace CliTest;

/// The environment of a run without the converter: the shim preloaded (AddressSanitizer builds accept a
/// preloaded library ahead of their runtime only when told so; the test's own options are kept).
std::vector<std::string> WithoutGbk() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    options += "verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + QUENOR_TEST_NO_GBK, "ASAN_OPTIONS=" + options};
}

TEST(CodePage, ProgramWithoutTheGbkConverterStopsAtStartUp) {
    const std::string file = (Samples() / "leveling_network.txt").string();
    const Result normal = RunQuenor({"level", file, "--quiet"});
    ASSERT_EQ(normal.status, 0) << normal.err;

    const Result missing = RunQuenor({"level", file, "--quiet"}, "", WithoutGbk());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("quenor: the C library has no text converter"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("GBK"), std::string::npos) << missing.err;

    for (const char* flag : {"--help", "--version"}) {
        const Result r = RunQuenor({flag}, "", WithoutGbk());
        EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
    }
}

}  // namespace
