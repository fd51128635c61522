/*
 * Checks the five plane accuracy records as plain data holders: starting values, property access,
 * copying, adoption and disposal. Each facade object owns one engine record; setters write into
 * it, GetData() points at it and get_Data() returns a separate copy. Names cross an encoding
 * boundary on the way in and out, so they are checked from both sides. After Dispose() the record
 * is gone and calls must throw.
 */
#include "facade/adjust/PlaneAccuracy.h"

#include <gtest/gtest.h>

#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"

using namespace Quenor_Adjust;

namespace {

TEST(PlaneAccuracyRecords, FreshRecordsHaveEmptyNamesAndZeros) {
    MPointAccuracy p;
    EXPECT_EQ(p.get_PName(), Host::String(u""));
    EXPECT_EQ(p.get_NO(), 0);
    EXPECT_EQ(p.get_X(), 0.0);
    EXPECT_EQ(p.get_T(), 0.0);
    MDirAccuaracy d;
    EXPECT_EQ(d.get_SP(), Host::String(u""));
    EXPECT_EQ(d.get_Type(), Host::String(u""));
    EXPECT_EQ(d.get_Ri(), 0.0);
    MSideAccuracy s;
    EXPECT_EQ(s.get_EP(), Host::String(u""));
    EXPECT_EQ(s.get_M(), 0.0);
    MRelativeAccuracy r;
    EXPECT_EQ(r.get_SDivMS(), 0);
    EXPECT_EQ(r.get_EP(), Host::String(u""));
    MPlaneParameterAccuracy a;
    EXPECT_EQ(a.get_R(), 0);
    EXPECT_EQ(a.get_ScaledErr(), 0.0);
}

TEST(PlaneAccuracyRecords, PropertiesReachTheRecordAndNamesRoundTrip) {
    MPointAccuracy p;
    p.set_PName(u"控制点K1");
    p.set_X(3.5);
    p.set_Y(-2.25);
    p.set_Mx(1);
    p.set_My(2);
    p.set_Mp(3);
    p.set_E(4);
    p.set_F(5);
    p.set_T(6);
    p.set_NO(7);
    EXPECT_EQ(p.get_PName(), Host::String(u"控制点K1"));
    // The property speaks UTF-16 while the record stores GBK bytes. The check above covers the
    // round trip; this one covers the stored form, which a matching pair of wrong conversions
    // would get past.
    EXPECT_EQ(p.GetData()->PName, Quenor_Engine::Gbk("控制点K1"));
    const auto rec = p.get_Data();
    EXPECT_EQ(rec.X, 3.5);
    EXPECT_EQ(rec.Y, -2.25);
    // 1+2+3+4+5+6 = 21, so a setter that loses its value lowers the sum.
    EXPECT_EQ(rec.Mx + rec.My + rec.Mp + rec.E + rec.F + rec.T, 21.0);
    EXPECT_EQ(rec.NO, 7);

    MRelativeAccuracy r;
    r.set_SP(u"A");
    r.set_EP(u"B");
    r.set_A(1);
    r.set_MA(2);
    r.set_S(3);
    r.set_MS(4);
    r.set_M(5);
    // The largest 32-bit signed value shows that the property does not narrow the integer.
    r.set_SDivMS(2147483647);
    r.set_E(6);
    r.set_F(7);
    r.set_T(8);
    const auto rr = r.get_Data();
    EXPECT_EQ(rr.SP, "A");
    EXPECT_EQ(rr.EP, "B");
    EXPECT_EQ(rr.SDivMS, 2147483647);
    // 1+2+3+4+5+6+7+8 = 36. SDivMS is checked on its own, since its large value would swamp the
    // sum.
    EXPECT_EQ(rr.A + rr.MA + rr.S + rr.MS + rr.M + rr.E + rr.F + rr.T, 36.0);

    MDirAccuaracy d;
    d.set_Type(u"L");
    d.set_L(45.3015);
    d.set_V(1.2);
    d.set_Rlt(45.30162000001);
    d.set_M(0.9);
    d.set_Ri(0.5);
    EXPECT_EQ(d.GetData()->Type, "L");
    EXPECT_EQ(d.get_Rlt(), 45.30162000001);
    MSideAccuracy s;
    s.set_Type(u"S");
    s.set_S(100.0);
    s.set_V(-1.5);
    s.set_Rlt(99.9985);
    EXPECT_EQ(s.GetData()->Rlt, 99.9985);
    EXPECT_EQ(s.get_Type(), Host::String(u"S"));
}

TEST(PlaneAccuracyRecords, DataIsACopyAndAdoptionKeepsTheRecord) {
    MPlaneParameterAccuracy a;
    a.set_PrioUW(1.8);
    a.set_R(12);
    a.set_StaNum(5);
    auto copy = a.get_Data();
    EXPECT_EQ(copy.StaNum, 5);
    copy.R = 99;
    copy.PrioUW = 0.0;
    // 99 + 0.0 shows that both writes landed in the copy, while the object below still reports 12
    // and 1.8.
    EXPECT_EQ(copy.R + copy.PrioUW, 99.0);
    EXPECT_EQ(a.get_R(), 12);
    EXPECT_EQ(a.get_PrioUW(), 1.8);

    auto rec = std::make_unique<Quenor_Engine::PlaneParameterAccuracy>();
    rec->Pvv1 = 3.25;
    rec->KnPNum = 4;
    // Taken before the move, which leaves rec null. Equal addresses then prove that the
    // constructor took over the record itself and did not copy it.
    auto* raw = rec.get();
    MPlaneParameterAccuracy adopted(std::move(rec));
    EXPECT_EQ(adopted.GetData(), raw);
    EXPECT_EQ(adopted.get_Pvv1(), 3.25);
    EXPECT_EQ(adopted.get_KnPNum(), 4);
}

TEST(PlaneAccuracyRecords, NullNameIsRefusedAndLeavesTheName) {
    MDirAccuaracy d;
    d.set_SP(u"S1");
    // A null name is not an empty one: it must throw before the stored name is touched, so S1
    // survives.
    EXPECT_THROW(d.set_SP(std::nullopt), Host::NullReferenceError);
    EXPECT_EQ(d.get_SP(), Host::String(u"S1"));
    MPointAccuracy p;
    EXPECT_THROW(p.set_PName(std::nullopt), Host::NullReferenceError);
}

TEST(PlaneAccuracyRecords, EveryCallAfterDisposeIsRefused) {
    MPointAccuracy p;
    MDirAccuaracy d;
    MSideAccuracy s;
    MRelativeAccuracy r;
    MPlaneParameterAccuracy a;
    p.Dispose();
    d.Dispose();
    s.Dispose();
    r.Dispose();
    a.Dispose();
    p.Dispose();  // repeated: harmless
    a.Dispose();
    // Between them the five objects cover a property read, a property write, the record pointer
    // and the record copy.
    EXPECT_THROW(p.get_X(), Host::InvalidOperationError);
    EXPECT_THROW(p.set_PName(u"A"), Host::InvalidOperationError);
    EXPECT_THROW(d.get_SP(), Host::InvalidOperationError);
    EXPECT_THROW(s.GetData(), Host::InvalidOperationError);
    EXPECT_THROW(r.get_Data(), Host::InvalidOperationError);
    EXPECT_THROW(a.set_R(1), Host::InvalidOperationError);
    EXPECT_FALSE(a.IsLive());
}

}  // namespace
