#include "foundation/CodePage.h"

#include <gtest/gtest.h>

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
