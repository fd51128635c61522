// Report file names through the leveling report facade: the name reaches the file system in its own
// encoding (UTF-8), never through the GBK code page of the texts; a name that cannot be encoded or holds
// a NUL is refused before any file is touched; a file that cannot be written in full is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "facade/FileName.h"
#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"

namespace {

using namespace Quenor_Adjust;
namespace fs = std::filesystem;

/// One folder per test: CTest runs the tests of this program in parallel processes.
std::string g_folder;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

/// The folder as a host string (its path is ASCII) followed by a name given in UTF-16.
std::u16string InDir(const std::u16string& name) {
    return std::u16string(g_folder.begin(), g_folder.end()) + u"/" + name;
}

/// A small adjusted result and a closure list to write.
struct Reports {
    Host::Ref<MLevelAjustResult> result = std::make_shared<MLevelAjustResult>();
    Host::Array<Host::Ref<MLevelCloseInfo>> loops;

    Reports() {
        auto ab = std::make_shared<MElevationDifference>();
        ab->set_SP(u"水准点A");
        ab->set_EP(u"B");
        ab->set_DiffValue(1.0);
        ab->set_Dist(1.0);
        auto a = std::make_shared<MKnHeight>();
        a->set_PName(u"水准点A");
        a->set_H(100.0);
        MParamLevelAdjust adj(std::vector{ab}, std::vector{a}, LevelWeightType::LWTDistance);
        EXPECT_TRUE(adj.LeastSquareAdjust());
        result->set_ApproxHeight(adj.CalApproxHeight());
        result->set_KnPtHeight(std::vector{a});
        result->set_LevelPointAcys(adj.CalLevelPointAccuracy());
        auto loop = std::make_shared<MLevelCloseInfo>();
        loop->set_Points(std::vector<Host::String>{u"A", u"B", u"A"});
        loop->set_LineLength(2.0);
        loop->set_ClosedError(1.5);
        loops = std::vector{loop};
    }
};

class ReportFileNames : public testing::Test {
protected:
    void SetUp() override {
        g_folder = std::string(QUENOR_TEST_OUT) + "/names_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(g_folder);
        fs::create_directories(g_folder);
    }
    /// Every file name in the folder, as bytes.
    static std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(g_folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReportFileNames, ChineseNameIsCreatedUnderItsUtf8Bytes) {
    const Reports r;
    MLevelAdjustFileIO io;
    ASSERT_TRUE(io.SaveAdjustResultInfo(r.result, InDir(u"报告.txt")));
    ASSERT_TRUE(io.SaveLoopAndLineCloseInfo(std::nullopt, r.loops, InDir(u"闭合差.txt"), 2.0, std::nullopt));
    // UTF-8 of 报告 is E6 8A A5 E5 91 8A, of 闭合差 E9 97 AD E5 90 88 E5 B7 AE; their GBK bytes (B1 A8 B8 E6,
    // B1 D5 BA CF B2 EE) are what the old conversion created.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"\xE6\x8A\xA5\xE5\x91\x8A.txt",
                                                   "\xE9\x97\xAD\xE5\x90\x88\xE5\xB7\xAE.txt"}));
    // The texts inside stay GBK.
    EXPECT_NE(ReadBytes(g_folder + "/报告.txt").find(Quenor_Engine::Gbk("水准点A")), std::string::npos);
}

TEST_F(ReportFileNames, EmojiNameIsCreatedAndLeavesAnUnrelatedFileAlone) {
    // Through GBK the emoji became '?', and the report overwrote r?.txt.
    WriteBytes(g_folder + "/r?.txt", "unrelated");
    const Reports r;
    MLevelAdjustFileIO io;
    ASSERT_TRUE(io.SaveAdjustResultInfo(r.result, InDir(u"r\U0001F600.txt")));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"r?.txt", "r\xF0\x9F\x98\x80.txt"}));
    EXPECT_EQ(ReadBytes(g_folder + "/r?.txt"), "unrelated");
    EXPECT_FALSE(ReadBytes(g_folder + "/r\xF0\x9F\x98\x80.txt").empty());
}

TEST_F(ReportFileNames, NamesThatCannotReachTheFileSystemAreRefused) {
    WriteBytes(g_folder + "/keep.txt", "precious");
    const Reports r;
    MLevelAdjustFileIO io;
    struct Case {
        std::u16string name;
        const char* why;
    };
    const std::u16string nul(1, u'\0');
    const std::u16string lone(1, char16_t(0xD83D));
    const std::vector<Case> cases = {
        {InDir(u"keep.txt" + nul + u".new"), "an embedded NUL used to cut the name to keep.txt"},
        {InDir(u"r" + lone + u".txt"), "an unpaired high surrogate"},
        {InDir(u"r" + std::u16string(1, char16_t(0xDE00)) + u".txt"), "an unpaired low surrogate"},
        {InDir(lone), "a surrogate at the very end"},
        {u"", "an empty name"},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        EXPECT_THROW(io.SaveAdjustResultInfo(r.result, c.name), Host::ArgumentError) << c.why;
        EXPECT_THROW(io.SaveLoopAndLineCloseInfo(std::nullopt, r.loops, c.name, 2.0, std::nullopt),
                     Host::ArgumentError)
            << c.why;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "refused before any file was opened";
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadBytes(g_folder + "/keep.txt"), "precious");
    EXPECT_THROW(io.SaveAdjustResultInfo(r.result, std::nullopt), Host::NullReferenceError);
    EXPECT_THROW(io.SaveLoopAndLineCloseInfo(std::nullopt, r.loops, std::nullopt, 2.0, std::nullopt),
                 Host::NullReferenceError);
}

TEST_F(ReportFileNames, FullDiskIsAFailure) {
    const Reports r;
    MLevelAdjustFileIO io;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(io.SaveAdjustResultInfo(r.result, u"/dev/full"));
    EXPECT_FALSE(io.SaveLoopAndLineCloseInfo(std::nullopt, r.loops, u"/dev/full", 2.0, std::nullopt));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(NativeFileName, EncodesUtf8) {
    struct Case {
        std::u16string name;
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{
             {u"a.txt", "a.txt"},
             {u"é", "\xC3\xA9"},
             {u"报告.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
             {u"\U0001F600", "\xF0\x9F\x98\x80"},
             {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
         })
        EXPECT_EQ(Quenor_Base::NativeFileName(c.name), c.bytes);
}

}  // namespace
