/*
 * Exercises the host-side track record and the joint algorithm built on it. A record wraps one
 * engine data object and forwards its properties to it. The algorithm takes a section of records
 * plus an optional joint record for the small and the large chainage end, is tuned through its
 * setters, runs in CalJoint and hands back new records from GetJonitData. Bad data makes a call
 * return false with a text in GetErrorMsg, while null or disposed objects throw. The two small
 * builders at the top supply the straight, on-design line that the joint tests start from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "facade/Quenor_TrackLinear.h"
#include "foundation/CodePage.h"

using namespace Quenor_TrackLinear;
using Quenor_Engine::TrackLinearDataInfo;
using Quenor_Engine::TrackLinearJointAlgorithm;

namespace {

/// A point of a straight line along +X, measured on design, standard gauge.
Host::Ref<MTrackLDataInfo> MakePoint(double chainage) {
    auto p = std::make_shared<MTrackLDataInfo>();
    // The chainage picks the last letter: 0 gives 轨枕A, 1 gives 轨枕B, 11 gives 轨枕L. Points at
    // different whole chainages can therefore be told apart by name in the results.
    p->set_SleeperName(std::u16string(u"轨枕") + static_cast<char16_t>(u'A' + static_cast<int>(chainage)));
    p->set_SlabName(std::u16string(u"板1"));
    p->set_Chainage(chainage);
    p->set_DesignCenterX(1000 + chainage);
    p->set_MeasCenterX(1000 + chainage);
    p->set_DesignCenterY(500);
    p->set_MeasCenterY(500);
    // The measured height is not set here, so a MeasCenterH of 20 in a joint result must have been
    // computed.
    p->set_DesignCenterH(20);
    // Must not be zero: a joint record without a design gauge is treated as absent.
    p->set_DesignGauge(1435);
    p->set_MeasGauge(1435);
    return p;
}

// Points at chainage 0, 1, ... count - 1, in ascending order and one unit apart; a count of 0
// gives an empty list, not a null one.
Host::Array<Host::Ref<MTrackLDataInfo>> MakeSection(int count) {
    std::vector<Host::Ref<MTrackLDataInfo>> list;
    for (int i = 0; i < count; ++i) list.push_back(MakePoint(i));
    return list;
}

}  // namespace

TEST(MTrackLDataInfo, DefaultPropertiesAndNames) {
    MTrackLDataInfo p;
    EXPECT_EQ(p.get_SleeperName(), std::u16string());
    EXPECT_EQ(p.get_SlabName(), std::u16string());
    EXPECT_EQ(p.get_Chainage(), 0.0);
    EXPECT_EQ(p.get_DesignGauge(), 0.0);
    EXPECT_EQ(p.get_GaugeOFs(), 0.0);
    p.set_SleeperName(std::u16string(u"轨枕0001"));
    // U+D55C is a Hangul syllable with no place in code page 936. The name is stored as GBK bytes,
    // so the character is lost on the way in.
    p.set_SlabName(std::u16string(u"CRTSⅢ-12\uD55C"));
    EXPECT_EQ(p.get_SleeperName(), std::u16string(u"轨枕0001"));
    EXPECT_EQ(p.get_SlabName(), std::u16string(u"CRTSⅢ-12?")) << "outside code page 936 reads back as '?'";
    EXPECT_EQ(p.GetData()->SleeperName, Quenor_Engine::Gbk("轨枕0001"));
    EXPECT_THROW(p.set_SlabName(std::nullopt), Host::NullReferenceError);

    // Every number property reaches its own member.
    using Get = double (MTrackLDataInfo::*)() const;
    using Set = void (MTrackLDataInfo::*)(double);
    // Ties each getter and setter to the engine member they should reach, so that a property wired
    // to its neighbour's member shows up.
    struct Prop {
        Get get;
        Set set;
        double TrackLinearDataInfo::*member;
    } props[] = {
        {&MTrackLDataInfo::get_Chainage, &MTrackLDataInfo::set_Chainage, &TrackLinearDataInfo::Chainage},
        {&MTrackLDataInfo::get_DesignCenterX, &MTrackLDataInfo::set_DesignCenterX, &TrackLinearDataInfo::DesignCenterX},
        {&MTrackLDataInfo::get_DesignCenterY, &MTrackLDataInfo::set_DesignCenterY, &TrackLinearDataInfo::DesignCenterY},
        {&MTrackLDataInfo::get_DesignCenterH, &MTrackLDataInfo::set_DesignCenterH, &TrackLinearDataInfo::DesignCenterH},
        {&MTrackLDataInfo::get_MeasCenterX, &MTrackLDataInfo::set_MeasCenterX, &TrackLinearDataInfo::MeasCenterX},
        {&MTrackLDataInfo::get_MeasCenterY, &MTrackLDataInfo::set_MeasCenterY, &TrackLinearDataInfo::MeasCenterY},
        {&MTrackLDataInfo::get_MeasCenterH, &MTrackLDataInfo::set_MeasCenterH, &TrackLinearDataInfo::MeasCenterH},
        {&MTrackLDataInfo::get_CenterHorzOfs, &MTrackLDataInfo::set_CenterHorzOfs, &TrackLinearDataInfo::CenterHorzOfs},
        {&MTrackLDataInfo::get_CenterVertOfs, &MTrackLDataInfo::set_CenterVertOfs, &TrackLinearDataInfo::CenterVertOfs},
        {&MTrackLDataInfo::get_LeftHoriOfs, &MTrackLDataInfo::set_LeftHoriOfs, &TrackLinearDataInfo::LeftHoriOfs},
        {&MTrackLDataInfo::get_RightHoriOfs, &MTrackLDataInfo::set_RightHoriOfs, &TrackLinearDataInfo::RightHoriOfs},
        {&MTrackLDataInfo::get_LeftVertOfs, &MTrackLDataInfo::set_LeftVertOfs, &TrackLinearDataInfo::LeftVertOfs},
        {&MTrackLDataInfo::get_RightVertOfs, &MTrackLDataInfo::set_RightVertOfs, &TrackLinearDataInfo::RightVertOfs},
        {&MTrackLDataInfo::get_DesignSuperElevation, &MTrackLDataInfo::set_DesignSuperElevation,
         &TrackLinearDataInfo::DesignSuperElevation},
        {&MTrackLDataInfo::get_MeasSuperElevation, &MTrackLDataInfo::set_MeasSuperElevation,
         &TrackLinearDataInfo::MeasSuperElevation},
        {&MTrackLDataInfo::get_SuperElevationOfs, &MTrackLDataInfo::set_SuperElevationOfs,
         &TrackLinearDataInfo::SuperElevationOfs},
        {&MTrackLDataInfo::get_DesignGauge, &MTrackLDataInfo::set_DesignGauge, &TrackLinearDataInfo::DesignGauge},
        {&MTrackLDataInfo::get_MeasGauge, &MTrackLDataInfo::set_MeasGauge, &TrackLinearDataInfo::MeasGauge},
        {&MTrackLDataInfo::get_GaugeOFs, &MTrackLDataInfo::set_GaugeOFs, &TrackLinearDataInfo::GaugeOFs},
    };
    // The properties get the distinct values 1, 2, 3 and so on, and all are written before any is
    // read. A setter that lands on another member, say DesignCenterX (2) on DesignCenterY (3),
    // then leaves a wrong number behind.
    double value = 1;
    for (const auto& prop : props) (p.*prop.set)(value++);
    const TrackLinearDataInfo copy = p.get_Data();
    value = 1;
    for (const auto& prop : props) {
        EXPECT_EQ((p.*prop.get)(), value);
        EXPECT_EQ(copy.*prop.member, value);
        ++value;
    }
}

TEST(MTrackLDataInfo, OwnershipAndLifecycle) {
    TrackLinearDataInfo record;
    record.SlabName = "B7";
    record.Chainage = 12.5;
    MTrackLDataInfo copied(record);
    record.Chainage = 0;
    EXPECT_EQ(copied.get_Chainage(), 12.5) << "the by-value constructor owns a copy";
    auto owned = std::make_unique<TrackLinearDataInfo>(record);
    // The address is taken before the move, since owned is null afterwards; finding it again shows
    // that the record was adopted and not copied.
    auto* raw = owned.get();
    MTrackLDataInfo adopted(std::move(owned));
    EXPECT_EQ(adopted.GetData(), raw);
    // get_Data returns a copy, so renaming the slab in it must not reach the wrapper.
    auto data = adopted.get_Data();
    data.SlabName = "B8";
    EXPECT_EQ(adopted.get_SlabName(), std::u16string(u"B7"));
    adopted.Dispose();
    // A second Dispose is harmless; it is the use of the record afterwards that throws.
    adopted.Dispose();
    EXPECT_THROW(adopted.get_Chainage(), Host::InvalidOperationError);
    EXPECT_THROW(adopted.set_SleeperName(std::u16string(u"x")), Host::InvalidOperationError);
}

TEST(MJPEnumerations, ValuesAndSpelling) {
    EXPECT_EQ(static_cast<int>(MJPStatus::MNONE), 0);
    EXPECT_EQ(static_cast<int>(MJPStatus::MMIN), 1);
    EXPECT_EQ(static_cast<int>(MJPStatus::MMAX), 2);
    EXPECT_EQ(static_cast<int>(MJPStatus::MMIN＿AND_MAX), 3);  // U+FF3F between MMIN and AND_MAX
    // Listed in numeric order, so the loop can compare each value with its index. Hosts may pass
    // these as plain integers, so inserting a method in the middle would shift the meaning of
    // those after it.
    const MJPMethod methods[] = {MJPMethod::MDEFAULT,
                                 MJPMethod::MBEFORE,
                                 MJPMethod::MAFTER,
                                 MJPMethod::MREPLACE,
                                 MJPMethod::MMIN_BEFORE_MAX_AFTER,
                                 MJPMethod::MMIN_AFTER_MAX_BEFORE,
                                 MJPMethod::MMIN_BEFORE_MAX_REPLACE,
                                 MJPMethod::MMIN_REPLACE_MAX_BEFORE,
                                 MJPMethod::MMIN_AFTER_MAX_REPLACE,
                                 MJPMethod::MMIN_REPLACE_MAX_AFTER};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<int>(methods[i]), i);
}

TEST(MTrackLinearJointAlgorithm, StatusFromTheJointObjects) {
    auto section = MakeSection(6);
    MTrackLinearJointAlgorithm none(section, nullptr, nullptr, MJPMethod::MDEFAULT);
    EXPECT_EQ(none.GetJointStatus(), MJPStatus::MNONE);
    EXPECT_EQ(none.GetErrorMsg(), std::nullopt) << "null while nothing has failed";
    // With no joint at either end there is nothing to blend, and the run counts as a success.
    EXPECT_TRUE(none.CalJoint());
    MTrackLinearJointAlgorithm both(section, MakePoint(0), MakePoint(5), MJPMethod::MAFTER);
    EXPECT_EQ(both.GetJointStatus(), MJPStatus::MMIN＿AND_MAX);
    MTrackLinearJointAlgorithm maxOnly(section, nullptr, MakePoint(5), MJPMethod::MAFTER);
    EXPECT_EQ(maxOnly.GetJointStatus(), MJPStatus::MMAX);
    // The record is present but has no design gauge, so the status is the same as for a null
    // joint.
    auto unmarked = MakePoint(0);
    unmarked->set_DesignGauge(0);  // a record the host gives without a design gauge counts as absent
    MTrackLinearJointAlgorithm minAbsent(section, unmarked, nullptr, MJPMethod::MAFTER);
    EXPECT_EQ(minAbsent.GetJointStatus(), MJPStatus::MNONE);
}

TEST(MTrackLinearJointAlgorithm, JoinsLikeTheEngine) {
    auto section = MakeSection(6);
    // The joint point sits on the section's first point and carries a lateral offset of 2, which
    // the section has to take over and run out.
    auto joint = MakePoint(0);
    joint->set_CenterHorzOfs(2);
    MTrackLinearJointAlgorithm a(section, joint, nullptr, MJPMethod::MBEFORE);
    // Disposed after construction and before CalJoint: had the algorithm kept references, the run
    // would throw.
    for (auto& p : *section) p->Dispose();  // the algorithm holds copies
    joint->Dispose();
    a.SetLateralP(0.5);
    ASSERT_TRUE(a.CalJoint());
    auto out = a.GetJonitData();
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 6u);
    // The offset of 2 at the joint falls by the lateral rate of 0.5 from one point to the next: 2,
    // 1.5, 1, 0.5, 0. It then stays at 0 and does not go negative.
    const double expected[] = {2, 1.5, 1, 0.5, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ((*out)[i]->get_CenterHorzOfs(), expected[i]);
        // Offsets are in millimetres and coordinates in metres, and a positive offset lowers Y on
        // this line: the first point moves from 500 to 499.998.
        EXPECT_EQ((*out)[i]->get_MeasCenterY(), 500 - expected[i] / 1000);
        EXPECT_EQ((*out)[i]->get_LeftHoriOfs(), expected[i]);
        // The input left the measured height unset; with no vertical offset it comes out as the
        // design height.
        EXPECT_EQ((*out)[i]->get_MeasCenterH(), 20.0);
    }
    EXPECT_EQ((*out)[1]->get_SleeperName(), std::u16string(u"轨枕B"));

    // Returned objects and the algorithm are independent of each other.
    (*out)[0]->Dispose();
    // Each call builds new objects, so disposing an earlier result does not spoil the next one.
    EXPECT_EQ(a.GetJonitData()->at(0)->get_CenterHorzOfs(), 2.0);
    a.Dispose();
    a.Dispose();
    EXPECT_EQ((*out)[1]->get_CenterHorzOfs(), 1.5);
    EXPECT_THROW(a.CalJoint(), Host::InvalidOperationError);
    EXPECT_THROW(a.GetErrorMsg(), Host::InvalidOperationError);
    EXPECT_THROW(a.SetGaugeP(1), Host::InvalidOperationError);
}

TEST(MTrackLinearJointAlgorithm, DescendingSectionJoinsLikeAscending) {
    std::vector<Host::Ref<MTrackLDataInfo>> up, down;
    for (int i = 0; i < 12; ++i) {
        auto p = MakePoint(i);
        // Offsets of 0, 0.2 and 0.4 in turn, so that neighbouring points differ and a result in
        // the wrong order would show.
        p->set_CenterVertOfs(0.2 * (i % 3));
        up.push_back(p);
    }
    // The same objects in reverse. Both algorithms thus start from identical numbers, and only the
    // order differs.
    down.assign(up.rbegin(), up.rend());
    auto mn = MakePoint(0), mx = MakePoint(11);
    // A lateral step at the small end and a vertical one at the large end: if the reversed list
    // swapped the ends, the corrections would land on the wrong side.
    mn->set_CenterHorzOfs(5);
    mx->set_CenterVertOfs(-3);
    MTrackLinearJointAlgorithm a(up, mn, mx, MJPMethod::MDEFAULT);
    MTrackLinearJointAlgorithm b(down, mn, mx, MJPMethod::MDEFAULT);
    ASSERT_TRUE(a.CalJoint());
    ASSERT_TRUE(b.CalJoint());
    auto x = a.GetJonitData(), y = b.GetJonitData();
    ASSERT_EQ(x->size(), y->size());
    // Compared index by index, so the descending section must also come back in the order of the
    // ascending one. The equality is exact, which leaves no room for rounding that depends on the
    // input order.
    for (std::size_t i = 0; i < x->size(); ++i) {
        const auto p = (*x)[i]->get_Data(), q = (*y)[i]->get_Data();
        EXPECT_EQ(p.SleeperName, q.SleeperName);
        EXPECT_EQ(p.Chainage, q.Chainage);
        EXPECT_EQ(p.CenterHorzOfs, q.CenterHorzOfs);
        EXPECT_EQ(p.CenterVertOfs, q.CenterVertOfs);
        EXPECT_EQ(p.MeasCenterX, q.MeasCenterX);
        EXPECT_EQ(p.MeasCenterY, q.MeasCenterY);
        EXPECT_EQ(p.MeasCenterH, q.MeasCenterH);
        EXPECT_EQ(p.LeftVertOfs, q.LeftVertOfs);
    }
}

TEST(MTrackLinearJointAlgorithm, FailuresAndHostErrors) {
    auto section = MakeSection(6);
    auto mx = MakePoint(5);
    // Both offsets are over their limits, and the message lists both failures, each closed by a
    // semicolon, instead of stopping at the first.
    mx->set_CenterHorzOfs(60);
    mx->set_CenterVertOfs(80);
    MTrackLinearJointAlgorithm a(section, nullptr, mx, MJPMethod::MREPLACE);
    EXPECT_FALSE(a.IsValidData());
    EXPECT_EQ(a.GetErrorMsg(), std::u16string(u"大里程端搭接点横向偏差超限;大里程端搭接点垂向偏差超限;"));
    // The limits are inclusive: 60 against 60 and 80 against 80 pass. The same object can be run
    // again after a failure once its limits are raised.
    a.SetLateralOfsLimit(60);
    a.SetVerticalOfsLimit(80);
    EXPECT_TRUE(a.CalJoint());

    auto far = MakePoint(0);
    // The chainage still equals that of the section's first point, but the measured centre is 0.2
    // m to the side. Chainage alone does not make a match, so no partner is found.
    far->set_MeasCenterY(500.2);
    MTrackLinearJointAlgorithm b(section, far, nullptr, MJPMethod::MREPLACE);
    EXPECT_FALSE(b.CalJoint());
    EXPECT_EQ(b.GetErrorMsg(), std::u16string(u"未查询到与小里程端搭接点信息！！"));

    MTrackLinearJointAlgorithm empty(std::vector<Host::Ref<MTrackLDataInfo>>{}, nullptr, nullptr,
                                     MJPMethod::MDEFAULT);
    EXPECT_TRUE(empty.CalJoint()) << "a section without joint records is always valid, even when empty";
    EXPECT_EQ(empty.GetErrorMsg(), std::nullopt);
    EXPECT_EQ(empty.GetJonitData()->size(), 0u);
    // One joint record is enough to make an empty section an error, because there is nothing to
    // attach it to.
    MTrackLinearJointAlgorithm emptyWithJoint(std::vector<Host::Ref<MTrackLDataInfo>>{}, MakePoint(0), nullptr,
                                              MJPMethod::MDEFAULT);
    EXPECT_FALSE(emptyWithJoint.CalJoint());
    EXPECT_EQ(emptyWithJoint.GetErrorMsg(), std::u16string(u"线路数据为空，无法搭接;"));

    EXPECT_THROW(MTrackLinearJointAlgorithm(std::nullopt, nullptr, nullptr, MJPMethod::MDEFAULT),
                 Host::NullReferenceError);
    auto withNull = MakeSection(3);
    // A null entry is refused in the constructor already, not later in CalJoint.
    withNull->push_back(nullptr);
    EXPECT_THROW(MTrackLinearJointAlgorithm(withNull, nullptr, nullptr, MJPMethod::MDEFAULT),
                 Host::NullReferenceError);
    auto disposed = MakePoint(0);
    disposed->Dispose();
    EXPECT_THROW(MTrackLinearJointAlgorithm(section, disposed, nullptr, MJPMethod::MDEFAULT),
                 Host::InvalidOperationError);

    // The bound on the repeated blending reaches the host as a message.
    auto mn = MakePoint(0);
    mn->set_CenterHorzOfs(3);
    auto mx2 = MakePoint(5);
    mx2->set_CenterHorzOfs(-3);
    MTrackLinearJointAlgorithm c(section, mn, mx2, MJPMethod::MDEFAULT);
    // The ends ask for +3 and -3, and a rate of 0 allows no change between points, so the two
    // corrections can't meet. The blending stops after 100000 passes and reports failure instead
    // of looping on.
    c.SetLateralP(0);
    EXPECT_FALSE(c.CalJoint());
    EXPECT_EQ(c.GetErrorMsg(), std::u16string(u"两端搭接顺坡改正重复100000次仍未收敛;"));
}
