#include <gtest/gtest.h>

#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Base.h"

using namespace Quenor_Adjust;
using Quenor_Base::DataTypeConverter;

TEST(MSurveyBaseAlogorithm, ForwardsToTheGeometry) {
    Quenor_Base::MSurveyBaseAlogorithm geo;
    EXPECT_EQ(geo.CalculteAzimuth(0, 0), 4.71238898038469);
    EXPECT_EQ(geo.CalDistance(0, 0, 3, 4), 5.0);
    EXPECT_EQ(geo.CosineTheoremCaclute(100, 100, 0, 60), 100.00000000000001);
}

TEST(MPoint2D, PropertiesAndCodePage) {
    MPoint2D p;
    EXPECT_EQ(p.get_PointName(), std::u16string());
    EXPECT_EQ(p.get_X(), 0.0);
    EXPECT_EQ(p.get_Y(), 0.0);
    p.set_PointName(std::u16string(u"导线点Ⅳ-3"));
    EXPECT_EQ(p.get_PointName(), std::u16string(u"导线点Ⅳ-3")) << "characters of code page 936 read back unchanged";
    p.set_PointName(std::u16string(u"A\uD55C"));
    EXPECT_EQ(p.get_PointName(), std::u16string(u"A?")) << "a character outside it reads back as the default";
    p.set_X(3378412.316);
    p.set_Y(512604.882);
    const auto copy = p.get_Data();
    EXPECT_EQ(copy.PointName, "A?");
    EXPECT_EQ(copy.X, 3378412.316);
    EXPECT_EQ(p.GetData()->Y, 512604.882);
    EXPECT_THROW(p.set_PointName(std::nullopt), Host::NullReferenceError);
    EXPECT_EQ(p.get_PointName(), std::u16string(u"A?")) << "a rejected name leaves the old one";
}

TEST(MPoint2D, LifecycleAndAdoption) {
    auto record = std::make_unique<Quenor_Engine::Point2D>();
    record->PointName = "\xB5\xE3";  // GBK 点
    record->X = 5;
    MPoint2D p(std::move(record));
    EXPECT_EQ(p.get_PointName(), std::u16string(u"点"));
    EXPECT_EQ(p.get_X(), 5.0);
    p.Dispose();
    p.Dispose();  // harmless
    EXPECT_THROW(p.get_X(), Host::InvalidOperationError);
    EXPECT_THROW(p.set_PointName(std::u16string(u"A")), Host::InvalidOperationError);
    EXPECT_THROW(p.GetData(), Host::InvalidOperationError);

    auto broken = std::make_unique<Quenor_Engine::Point2D>();
    broken->PointName = "\xB5";  // a lead byte alone is not GBK
    MPoint2D q(std::move(broken));
    EXPECT_THROW(q.get_PointName(), Host::ArgumentError);
}

TEST(DataTypeConverter, AllSevenOperations) {
    DataTypeConverter c;
    EXPECT_EQ(c.StringToNarrow(std::u16string(u"高程")), "\xB8\xDF\xB3\xCC");
    EXPECT_THROW(c.StringToNarrow(std::nullopt), Host::NullReferenceError);
    EXPECT_EQ(c.NarrowToString("\xB8\xDF"), std::u16string(u"高"));
    EXPECT_THROW(c.NarrowToString("\xB8"), Host::ArgumentError);
    EXPECT_EQ(c.TextToString(nullptr), std::nullopt);
    EXPECT_EQ(c.TextToString("BM1"), std::u16string(u"BM1"));
    auto text = c.StringToText(std::u16string(u"out.txt"));
    EXPECT_STREQ(text.get(), "out.txt");
    const auto arr = c.NarrowListToArray({"A", "\xB5\xE3"});
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->size(), 2u);
    EXPECT_EQ((*arr)[1], std::u16string(u"点"));
    EXPECT_EQ(c.ArrayToNarrowList(arr), (std::vector<std::string>{"A", "\xB5\xE3"}));
    EXPECT_TRUE(c.ArrayToNarrowList(std::nullopt).empty()) << "a null array is an empty list";
    const Host::Array<Host::String> withNull = std::vector<Host::String>{u"A", std::nullopt};
    EXPECT_THROW(c.ArrayToNarrowList(withNull), Host::NullReferenceError);
    const auto texts = c.ArrayToTexts(arr);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[1].get(), "\xB5\xE3");
}

TEST(RecordFacadeArrays, HandOverRules) {
    auto a = std::make_shared<MPoint2D>();
    a->set_PointName(std::u16string(u"A"));
    Host::Array<Host::Ref<MPoint2D>> arr = std::vector<Host::Ref<MPoint2D>>{a};
    auto copies = Quenor_Base::CopyRecords(arr);
    a->Dispose();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->PointName, "A") << "copies outlive the host object";
    EXPECT_TRUE(Quenor_Base::CopyRecords<MPoint2D>(std::nullopt).empty());
    Host::Array<Host::Ref<MPoint2D>> withNull = std::vector<Host::Ref<MPoint2D>>{nullptr};
    EXPECT_THROW(Quenor_Base::BorrowRecords(withNull), Host::NullReferenceError);
    auto wrapped = Quenor_Base::WrapCopies<MPoint2D>(copies);
    ASSERT_TRUE(wrapped);
    (*wrapped)[0]->set_X(9);
    EXPECT_EQ(copies[0]->X, 0.0) << "returned objects own copies";
}
