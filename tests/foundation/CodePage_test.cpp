#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Quenor_Engine;

TEST(CodePage, GbkRoundTripsAndDefaultCharacter) {
    // 点 is B5 E3 and 高程 is B8 DF B3 CC in GBK.
    EXPECT_EQ(Gbk("点"), "\xB5\xE3");
    EXPECT_EQ(Utf16ToGbk(u"高程A"), "\xB8\xDF\xB3\xCC" "A");
    EXPECT_EQ(GbkToUtf16("\xB8\xDF\xB3\xCC" "A"), std::u16string(u"高程A"));
    EXPECT_EQ(Utf16ToGbk(u"plain"), "plain");
    // Characters outside code page 936 become '?': a Hangul syllable, an emoji (surrogate pair, one '?'),
    // a lone surrogate.
    EXPECT_EQ(Utf16ToGbk(u"A\uD55CB"), "A?B");
    EXPECT_EQ(Utf16ToGbk(u"x\U0001F600y"), "x?y");
    EXPECT_EQ(Utf16ToGbk(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");
    EXPECT_EQ(Gbk("한点"), "?\xB5\xE3");
    EXPECT_EQ(GbkToUtf8(Gbk("闭合环超限")), "闭合环超限");
}

TEST(CodePage, InvalidGbkIsReported) {
    EXPECT_FALSE(GbkToUtf16("\xB5").has_value()) << "a lead byte without its trail byte";
    EXPECT_FALSE(GbkToUtf16("A\xFF" "B").has_value());
    EXPECT_EQ(GbkToUtf16(""), std::u16string());
}

TEST(CodePage, ConvertersStayCorrectAfterFailuresAndAcrossThreads) {
    // The converters are kept per thread: a failed conversion must not leave state behind that changes
    // the next one, and threads converting at once must not disturb each other.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(GbkToUtf16("\xB5").has_value());
        EXPECT_EQ(GbkToUtf16("\xB8\xDF\xB3\xCC"), std::u16string(u"高程"));
        EXPECT_EQ(Utf16ToGbk(std::u16string(u"\xD800") + u"点"), "?\xB5\xE3") << "lone surrogate, then a character";
        EXPECT_EQ(Utf16ToGbk(u"点"), "\xB5\xE3");
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                const std::u16string name = u"水准点" + std::u16string(1, static_cast<char16_t>(u'0' + (t + i) % 10));
                const std::string gbk = Utf16ToGbk(name);
                if (gbk != "\xCB\xAE\xD7\xBC\xB5\xE3" + std::string(1, static_cast<char>('0' + (t + i) % 10))) ++wrong;
                if (GbkToUtf16(gbk) != name) ++wrong;
                if (GbkToUtf16("\xFF").has_value()) ++wrong;
                if (GbkToUtf8(Gbk("闭合差")) != "闭合差") ++wrong;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CodePage, Utf16IsReadInThePlatformByteOrder) {
    // 中 is U+4E2D (GBK D6 D0). Read with the wrong byte order it would be U+2D4E, which GBK lacks.
    const std::u16string text(1, char16_t(0x4E2D));
    EXPECT_EQ(Utf16ToGbk(text), "\xD6\xD0");
    EXPECT_EQ(GbkToUtf16("\xD6\xD0"), text);
}

TEST(CodePage, ConversionAfterTheThreadsConvertersAreGone) {
    // A thread-local object made before the thread's first conversion is destroyed after the thread's
    // cached converters; its destructor may still convert (so may a static object's at process exit).
    struct ConvertsAtThreadEnd {
        std::string* out;
        ~ConvertsAtThreadEnd() { *out = Gbk("点") + Utf16ToGbk(u"高"); }
    };
    std::string result;
    std::thread([&result] {
        thread_local ConvertsAtThreadEnd late{&result};
        EXPECT_EQ(Gbk("程"), "\xB3\xCC");  // the thread's converters are made after `late`
    }).join();
    EXPECT_EQ(result, "\xB5\xE3\xB8\xDF");
}

namespace {

/// Simulates a C library without the GBK converter for its lifetime (the seam's name is one iconv does
/// not know).
struct WithoutGbkConverter {
    WithoutGbkConverter() { SetCodePageNameForTesting("QUENOR-NO-SUCH-CODE-PAGE"); }
    ~WithoutGbkConverter() { SetCodePageNameForTesting(nullptr); }
};

}  // namespace

TEST(CodePage, MissingConverterFailsLoudlyAtTheFirstConversion) {
    ASSERT_EQ(CodePageProblem(), std::nullopt);
    ASSERT_EQ(Gbk("点"), "\xB5\xE3") << "this thread's converters are open before the converter goes";
    {
        WithoutGbkConverter missing;
        const std::optional<std::string> problem = CodePageProblem();
        ASSERT_TRUE(problem.has_value());
        EXPECT_NE(problem->find("QUENOR-NO-SUCH-CODE-PAGE"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("iconv_open"), std::string::npos) << *problem;
        struct Case {
            const char* what;
            std::function<void()> convert;
        };
        const Case cases[] = {
            {"UTF-16 to GBK", [] { (void)Utf16ToGbk(u"高程"); }},
            {"GBK to UTF-16", [] { (void)GbkToUtf16("\xB8\xDF"); }},
            {"UTF-8 to GBK", [] { (void)Gbk("下列点无法计算出概略高程:"); }},
            {"GBK to UTF-8", [] { (void)GbkToUtf8("\xB5\xE3"); }},
        };
        for (const Case& c : cases) {
            // On this thread (whose converters were open) and on a fresh one.
            EXPECT_THROW(c.convert(), CodePageError) << c.what;
            bool thrown = false;
            std::string text;
            std::thread([&] {
                try {
                    c.convert();
                } catch (const CodePageError& e) {
                    thrown = true;
                    text = e.what();
                }
            }).join();
            EXPECT_TRUE(thrown) << c.what << ": never an empty string in place of the text";
            EXPECT_NE(text.find("QUENOR-NO-SUCH-CODE-PAGE"), std::string::npos) << c.what << ": " << text;
        }
        // Text of ASCII characters needs no converter.
        EXPECT_EQ(Utf16ToGbk(u"BM12"), "BM12");
        EXPECT_EQ(GbkToUtf16("BM12"), std::u16string(u"BM12"));
        EXPECT_EQ(Gbk("Unknown exception"), "Unknown exception");
        EXPECT_EQ(GbkToUtf8("A->B,"), "A->B,");
    }
    // The converter back: the same thread converts again.
    EXPECT_EQ(CodePageProblem(), std::nullopt);
    EXPECT_EQ(Utf16ToGbk(u"高程"), "\xB8\xDF\xB3\xCC");
    EXPECT_EQ(GbkToUtf8("\xB5\xE3"), "点");
}
