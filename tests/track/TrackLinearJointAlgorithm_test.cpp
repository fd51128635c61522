#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "track/TrackLinearJointAlgorithm.h"

using namespace Quenor_Engine;
using Record = TrackLinearDataInfo;

namespace {

constexpr double X0 = 3378000.0;
constexpr double Y0 = 512000.0;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

/// A point of a straight design line running along +X, measured exactly on design, standard gauge.
Record Pt(double chainage) {
    Record p;
    p.SleeperName = "S" + std::to_string(chainage);
    p.SlabName = "B1";
    p.Chainage = chainage;
    p.DesignCenterX = p.MeasCenterX = X0 + chainage;
    p.DesignCenterY = p.MeasCenterY = Y0;
    p.DesignCenterH = p.MeasCenterH = 50.0;
    p.DesignGauge = p.MeasGauge = 1435.0;
    return p;
}

/// Points at first, first + step, ... up to last.
std::vector<Record> Section(double first, double last, double step) {
    std::vector<Record> list;
    for (int i = 0; first + i * step <= last + 1e-9; ++i) list.push_back(Pt(first + i * step));
    return list;
}

/// The neighbour's record at the point of the given chainage (present: DesignGauge > 0).
Record Joint(double chainage) { return Pt(chainage); }

Record Absent() {
    Record r;
    r.DesignGauge = -1000;
    return r;
}

std::array<double, 19> Numbers(const Record& r) {
    return {r.Chainage,      r.DesignCenterX, r.DesignCenterY,        r.DesignCenterH,      r.MeasCenterX,
            r.MeasCenterY,   r.MeasCenterH,   r.CenterHorzOfs,        r.CenterVertOfs,      r.LeftHoriOfs,
            r.RightHoriOfs,  r.LeftVertOfs,   r.RightVertOfs,         r.DesignSuperElevation, r.MeasSuperElevation,
            r.SuperElevationOfs, r.DesignGauge, r.MeasGauge,          r.GaugeOFs};
}

/// Every member equal, numbers to the bit.
void ExpectSameList(const std::vector<Record>& a, const std::vector<Record>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].SleeperName, b[i].SleeperName) << "point " << i;
        EXPECT_EQ(a[i].SlabName, b[i].SlabName) << "point " << i;
        const auto x = Numbers(a[i]);
        const auto y = Numbers(b[i]);
        for (std::size_t k = 0; k < x.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(x[k]), std::bit_cast<std::uint64_t>(y[k]))
                << "point " << i << " member " << k << ": " << x[k] << " vs " << y[k];
    }
}

std::string Msg(const TrackLinearJointAlgorithm& a) { return a.GetErrorMsg().value_or("<none>"); }

/// The derived members of a joined point agree with its blended ones.
void ExpectDerivedConsistent(const Record& p) {
    EXPECT_EQ(p.GaugeOFs, p.MeasGauge - p.DesignGauge);
    EXPECT_EQ(p.SuperElevationOfs, p.MeasSuperElevation - p.DesignSuperElevation);
    EXPECT_EQ(p.MeasCenterH, p.DesignCenterH + p.CenterVertOfs / 1000);
    EXPECT_EQ(p.LeftHoriOfs, p.CenterHorzOfs + p.GaugeOFs * 0.5);
    EXPECT_EQ(p.RightHoriOfs, p.CenterHorzOfs - p.GaugeOFs * 0.5);
}

}  // namespace

TEST(TrackLinearJointAlgorithm, InitialMembers) {
    TrackLinearJointAlgorithm a(Section(0, 2, 1), Joint(0), Absent(), JPMethod::DEFAULT);
    EXPECT_EQ(a.Method, JPMethod::BEFORE) << "DEFAULT is recorded as BEFORE";
    EXPECT_EQ(a.MinEndIndex, -1);
    EXPECT_EQ(a.MaxEndIndex, -1);
    EXPECT_EQ(a.VerticalP, 0.0016666666666666668);
    EXPECT_EQ(a.LateralP, 1.0 / 600);
    EXPECT_EQ(a.SuperElevationP, 0.001);
    EXPECT_EQ(a.GaugeP, 0.001);
    EXPECT_FALSE(a.NeedIteration);
    EXPECT_EQ(a.JointStatus, JPStatus::NONE) << "stored only by GetJointStatus";
    EXPECT_EQ(a.IntervalLimit, 50.0);
    EXPECT_EQ(a.LateralOfsLimit, 50.0);
    EXPECT_EQ(a.VerticalOfsLimit, 70.0);
    EXPECT_EQ(a.GaugeOfsLimit, 5.0);
    EXPECT_EQ(a.SuperElevationOfsLimit, 7.0);
    EXPECT_EQ(a.IteratorLimit, 1e-05);
    EXPECT_FALSE(a.GetErrorMsg().has_value());
    EXPECT_EQ(a.GetJonitData().size(), 3u);
    EXPECT_EQ(TrackLinearJointAlgorithm({}, Absent(), Absent(), JPMethod::MIN_AFTER_MAX_REPLACE).Method,
              JPMethod::MIN_AFTER_MAX_REPLACE);

    a.SetLateralOfsLimit(1);
    a.SetVerticalOfsLimit(2);
    a.SetGaugeOfsLimit(3);
    a.SetSuperElevationOfsLimit(4);
    a.SetIteratorLimit(5);
    a.SetLateralP(6);
    a.SetVerticalP(7);
    a.SetGaugeP(8);
    a.SetSuperElevationP(9);
    EXPECT_EQ(a.LateralOfsLimit, 1);
    EXPECT_EQ(a.VerticalOfsLimit, 2);
    EXPECT_EQ(a.GaugeOfsLimit, 3);
    EXPECT_EQ(a.SuperElevationOfsLimit, 4);
    EXPECT_EQ(a.IteratorLimit, 5);
    EXPECT_EQ(a.LateralP, 6);
    EXPECT_EQ(a.VerticalP, 7);
    EXPECT_EQ(a.GaugeP, 8);
    EXPECT_EQ(a.SuperElevationP, 9);
}

TEST(TrackLinearJointAlgorithm, JointStatusFromDesignGauge) {
    struct Case {
        double minGauge, maxGauge;
        JPStatus status;
    } cases[] = {
        {1435, 1435, JPStatus::MIN_AND_MAX}, {1435, 0, JPStatus::MIN},   {0, 1435, JPStatus::MAX},
        {-1000, -1000, JPStatus::NONE},      {0, 0, JPStatus::NONE},     {1e-9, -1, JPStatus::MIN},
    };
    for (const auto& c : cases) {
        Record mn = Joint(0), mx = Joint(2);
        mn.DesignGauge = c.minGauge;
        mx.DesignGauge = c.maxGauge;
        TrackLinearJointAlgorithm a(Section(0, 2, 1), mn, mx, JPMethod::BEFORE);
        EXPECT_EQ(a.GetJointStatus(), c.status) << c.minGauge << " " << c.maxGauge;
        EXPECT_EQ(a.JointStatus, c.status);
    }
}

TEST(TrackLinearJointAlgorithm, WithoutJointsOnlyDerivedValuesChange) {
    // Gaps of 100 m: no joint record, so the interval limit does not apply. Given in descending order.
    std::vector<Record> list = {Pt(200), Pt(100), Pt(0)};
    list[0].CenterHorzOfs = 1.5;
    list[0].CenterVertOfs = -2;
    list[0].MeasGauge = 1436;
    list[0].GaugeOFs = 1;
    list[0].DesignSuperElevation = 8;
    list[0].MeasSuperElevation = 10;
    list[0].SuperElevationOfs = 2;
    list[1].MeasSuperElevation = -5;  // the other branch of the rail vertical deviations
    list[1].SuperElevationOfs = -5;
    list[1].CenterVertOfs = 3;
    TrackLinearJointAlgorithm a(list, Absent(), Record(), JPMethod::BEFORE);
    EXPECT_TRUE(a.IsValidData());
    EXPECT_EQ(a.JointStatus, JPStatus::NONE);
    ASSERT_TRUE(a.CalJoint());
    EXPECT_FALSE(a.GetErrorMsg().has_value());

    std::vector<Record> expected = {list[2], list[1], list[0]};  // sorted
    for (auto& p : expected) {
        p.MeasCenterH = p.DesignCenterH + p.CenterVertOfs / 1000;
        p.LeftHoriOfs = p.CenterHorzOfs + p.GaugeOFs * 0.5;
        p.RightHoriOfs = p.CenterHorzOfs - p.GaugeOFs * 0.5;
    }
    expected[1].LeftVertOfs = 3 - -5.0;  // MeasSuperElevation ≤ 0: left = centre − superelevation deviation
    expected[1].RightVertOfs = 3;
    expected[2].LeftVertOfs = -2;        // MeasSuperElevation > 0: right = centre + superelevation deviation
    expected[2].RightVertOfs = -2 + 2.0;
    ExpectSameList(a.GetJonitData(), expected);
    EXPECT_EQ(a.GetJonitData()[2].MeasCenterH, 49.998);
}

TEST(TrackLinearJointAlgorithm, IntervalLimit) {
    auto list = Section(0, 5, 1);
    for (int i = 3; i < 6; ++i) list[i].MeasCenterX += 59;  // 60 m between the 3rd and 4th point
    TrackLinearJointAlgorithm a(list, Joint(0), Absent(), JPMethod::BEFORE);
    EXPECT_FALSE(a.CalJoint());
    EXPECT_EQ(Msg(a), Gbk("相邻两个点之间距离间隔大于50.000000;"));
    EXPECT_EQ(GbkToUtf8(Msg(a)), "相邻两个点之间距离间隔大于50.000000;");
    ExpectSameList(a.GetJonitData(), list);

    list = Section(0, 5, 1);
    for (int i = 3; i < 6; ++i) list[i].MeasCenterX += 49;  // exactly 50 m passes
    TrackLinearJointAlgorithm b(list, Joint(0), Absent(), JPMethod::BEFORE);
    EXPECT_TRUE(b.IsValidData()) << Msg(b);
}

TEST(TrackLinearJointAlgorithm, JointPointMustExistInTheSection) {
    struct Case {
        bool minEnd;
        double offset;  // of the joint record's measured centre from the point, metres
        bool valid;
        const char* message;
    } cases[] = {
        {true, 0.2, false, "未查询到与小里程端搭接点信息！！"},
        {false, 0.2, false, "未查询到与大里程端搭接点信息！！"},
        {true, 0.09, true, nullptr},
        {false, 0.09, true, nullptr},
    };
    for (const auto& c : cases) {
        Record j = c.minEnd ? Joint(0) : Joint(5);
        j.MeasCenterY += c.offset;  // across the line: 0.2 from every point
        TrackLinearJointAlgorithm a(Section(0, 5, 1), c.minEnd ? j : Absent(), c.minEnd ? Absent() : j,
                                    JPMethod::BEFORE);
        EXPECT_EQ(a.IsValidData(), c.valid) << c.offset;
        EXPECT_EQ(a.CalJoint(), c.valid);
        if (c.message) {
            EXPECT_EQ(Msg(a), Gbk(c.message));
        }
    }
}

TEST(TrackLinearJointAlgorithm, JointPointDifferenceLimits) {
    struct Case {
        bool minEnd;
        double lateral, vertical, gauge, superElevation;  // joint − section, millimetres
        const char* message;                              // nullptr: valid
    } cases[] = {
        {false, 60, 80, 0, 0, "大里程端搭接点横向偏差超限;大里程端搭接点垂向偏差超限;"},
        {true, -51, 71, 6, -8,
         "小里程端搭接点横向偏差超限;小里程端搭接点垂向偏差超限;小里程端搭接点轨距偏差超限;小里程端搭接点超高偏差超限;"},
        {true, 0, 0, 5.5, 0, "小里程端搭接点轨距偏差超限;"},
        {false, 0, 0, 0, 7.5, "大里程端搭接点超高偏差超限;"},
        {true, 50, -70, 5, 7, nullptr},  // a difference equal to its limit passes
    };
    for (const auto& c : cases) {
        Record j = c.minEnd ? Joint(0) : Joint(5);
        j.CenterHorzOfs = c.lateral;
        j.CenterVertOfs = c.vertical;
        j.GaugeOFs = c.gauge;
        j.SuperElevationOfs = c.superElevation;
        TrackLinearJointAlgorithm a(Section(0, 5, 1), c.minEnd ? j : Absent(), c.minEnd ? Absent() : j,
                                    JPMethod::BEFORE);
        EXPECT_EQ(a.IsValidData(), c.message == nullptr) << c.lateral;
        EXPECT_EQ(Msg(a), c.message ? Gbk(c.message) : "<none>");
    }
}

TEST(TrackLinearJointAlgorithm, MinEndFailureStopsBeforeTheMaxEnd) {
    Record mn = Joint(0);
    mn.CenterHorzOfs = 60;
    Record mx = Joint(5);
    mx.MeasCenterX += 1;  // would not be found either
    TrackLinearJointAlgorithm a(Section(0, 5, 1), mn, mx, JPMethod::BEFORE);
    EXPECT_FALSE(a.CalJoint());
    EXPECT_EQ(Msg(a), Gbk("小里程端搭接点横向偏差超限;"));
}

TEST(TrackLinearJointAlgorithm, LinearTaperFromEitherEnd) {
    // Points at chainage 0..5; rate 0.5 mm/m and a difference of ±2 mm at the joint point.
    struct Case {
        bool minEnd;
        double d0;
        std::array<double, 6> expected;  // correction per point, mm
        int minEndIndex, maxEndIndex;
    } cases[] = {
        {true, 2, {2, 1.5, 1, 0.5, 0, 0}, 3, -1},
        {true, -2, {-2, -1.5, -1, -0.5, 0, 0}, 3, -1},
        {false, 2, {0, 0, 0.5, 1, 1.5, 2}, -1, 2},
        {true, 0, {0, 0, 0, 0, 0, 0}, -1, -1},  // d0 = 0 changes nothing
    };
    for (const auto& c : cases) {
        Record j = c.minEnd ? Joint(0) : Joint(5);
        j.CenterHorzOfs = c.d0;
        TrackLinearJointAlgorithm a(Section(0, 5, 1), c.minEnd ? j : Absent(), c.minEnd ? Absent() : j,
                                    JPMethod::BEFORE);
        a.SetLateralP(0.5);
        ASSERT_TRUE(a.CalJoint()) << Msg(a);
        EXPECT_EQ(a.MinEndIndex, c.minEndIndex) << c.d0;
        EXPECT_EQ(a.MaxEndIndex, c.maxEndIndex) << c.d0;
        EXPECT_FALSE(a.NeedIteration);
        const auto out = a.GetJonitData();
        ASSERT_EQ(out.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i].CenterHorzOfs, c.expected[i]) << "d0 " << c.d0 << " point " << i;
            // Line along +X: the lateral deviation moves the measured centre to −Y, where it was corrected.
            const bool corrected = c.expected[i] != 0;
            EXPECT_EQ(out[i].MeasCenterY, corrected ? Y0 - c.expected[i] / 1000 : Y0) << i;
            EXPECT_EQ(out[i].MeasCenterX, X0 + i);
            ExpectDerivedConsistent(out[i]);
        }
    }
}

TEST(TrackLinearJointAlgorithm, EachQuantityTapersWithItsOwnRate) {
    // MIN joint with +3 in every quantity; rate 1 for each in turn, 0.5 for the others.
    for (int q = 0; q < 4; ++q) {
        Record j = Joint(0);
        j.CenterHorzOfs = 3;
        j.CenterVertOfs = 3;
        j.MeasGauge += 3;
        j.GaugeOFs = 3;
        j.MeasSuperElevation = 3;
        j.SuperElevationOfs = 3;
        TrackLinearJointAlgorithm a(Section(0, 7, 1), j, Absent(), JPMethod::BEFORE);
        a.SetLateralP(q == 0 ? 1 : 0.5);
        a.SetVerticalP(q == 1 ? 1 : 0.5);
        a.SetGaugeP(q == 2 ? 1 : 0.5);
        a.SetSuperElevationP(q == 3 ? 1 : 0.5);
        ASSERT_TRUE(a.CalJoint()) << Msg(a);
        const auto out = a.GetJonitData();
        for (int i = 0; i < 8; ++i) {
            const double fast = std::max(0.0, 3.0 - i), slow = std::max(0.0, 3.0 - 0.5 * i);
            EXPECT_EQ(out[i].CenterHorzOfs, q == 0 ? fast : slow) << q << " " << i;
            EXPECT_EQ(out[i].CenterVertOfs, q == 1 ? fast : slow) << q << " " << i;
            EXPECT_EQ(out[i].MeasGauge - 1435, q == 2 ? fast : slow) << q << " " << i;
            EXPECT_EQ(out[i].MeasSuperElevation, q == 3 ? fast : slow) << q << " " << i;
            ExpectDerivedConsistent(out[i]);
        }
        EXPECT_EQ(a.MinEndIndex, q == 0 ? 2 : 5);
    }
}

TEST(TrackLinearJointAlgorithm, TrimsBeyondTheJointChainages) {
    std::vector<Record> list = {Pt(9.98), Pt(9.995), Pt(11), Pt(15), Pt(19), Pt(20.005), Pt(20.02)};
    TrackLinearJointAlgorithm a(list, Joint(10), Joint(20), JPMethod::BEFORE);
    ASSERT_TRUE(a.CalJoint()) << Msg(a);
    std::vector<double> chainages;
    for (const auto& p : a.GetJonitData()) chainages.push_back(p.Chainage);
    EXPECT_EQ(chainages, (std::vector<double>{9.995, 11, 15, 19, 20.005})) << "0.005 beyond remains, 0.02 goes";
}

TEST(TrackLinearJointAlgorithm, BothEndsMeetTheirNeighbours) {
    // A 10 m section: with the default rates every pass reaches the far end, so the ends are blended
    // repeatedly until they settle.
    Record mn = Joint(100), mx = Joint(110);
    mn.CenterHorzOfs = 3;
    mx.CenterHorzOfs = -2;
    mn.CenterVertOfs = -4;
    mx.CenterVertOfs = 5;
    mn.MeasGauge = 1436.5;
    mn.GaugeOFs = 1.5;
    mx.MeasGauge = 1434;
    mx.GaugeOFs = -1;
    mn.MeasSuperElevation = 2;
    mn.SuperElevationOfs = 2;
    mx.MeasSuperElevation = -3;
    mx.SuperElevationOfs = -3;
    TrackLinearJointAlgorithm a(Section(100, 110, 0.625), mn, mx, JPMethod::MIN_BEFORE_MAX_AFTER);
    ASSERT_TRUE(a.CalJoint()) << Msg(a);
    EXPECT_FALSE(a.NeedIteration);
    const auto out = a.GetJonitData();
    ASSERT_EQ(out.size(), 17u);
    const Record& first = out.front();
    const Record& last = out.back();
    for (auto [section, joint] : {std::pair{first, mn}, std::pair{last, mx}}) {
        EXPECT_NEAR(section.CenterHorzOfs, joint.CenterHorzOfs, 1e-9);
        EXPECT_NEAR(section.CenterVertOfs, joint.CenterVertOfs, 1e-9);
        EXPECT_NEAR(section.MeasGauge, joint.MeasGauge, 1e-9);
        EXPECT_NEAR(section.MeasSuperElevation, joint.MeasSuperElevation, 1e-9);
    }
    // Every point's lateral deviation changed; its measured centre must follow it (line along +X), also
    // for the points that only the earlier repetitions reached.
    for (const auto& p : out) {
        EXPECT_NE(p.CenterHorzOfs, 0.0);
        EXPECT_EQ(p.MeasCenterY, p.DesignCenterY - p.CenterHorzOfs / 1000) << p.Chainage;
        EXPECT_EQ(p.MeasCenterX, p.DesignCenterX);
        ExpectDerivedConsistent(p);
    }
    EXPECT_EQ(a.MinEndIndex, 16);
    EXPECT_EQ(a.MaxEndIndex, 0);
}

TEST(TrackLinearJointAlgorithm, JoinIsIndependentOfTheInputOrder) {
    // Both ends, repeated blending, and two pairs of points sharing a chainage.
    auto base = Section(0, 12, 0.6);
    Record twin = base[4];
    twin.SleeperName = "S2.4b";
    twin.CenterHorzOfs = 0.3;
    twin.MeasCenterY += 0.002;
    base.insert(base.begin() + 5, twin);
    Record twin2 = base[10];
    twin2.SlabName = "B0";
    twin2.MeasGauge = 1435.4;
    twin2.GaugeOFs = 0.4;
    base.insert(base.begin() + 10, twin2);
    for (std::size_t i = 0; i < base.size(); ++i) base[i].CenterVertOfs = 0.1 * static_cast<double>(i % 5);
    Record mn = Joint(0), mx = Joint(12);
    mn.CenterHorzOfs = 4;
    mx.CenterVertOfs = -6;
    mx.MeasSuperElevation = 1;
    mx.SuperElevationOfs = 1;

    TrackLinearJointAlgorithm ascending(base, mn, mx, JPMethod::BEFORE);
    ASSERT_TRUE(ascending.CalJoint()) << Msg(ascending);
    std::vector<Record> descending(base.rbegin(), base.rend());
    TrackLinearJointAlgorithm fromDescending(descending, mn, mx, JPMethod::BEFORE);
    ASSERT_TRUE(fromDescending.CalJoint()) << Msg(fromDescending);
    ExpectSameList(fromDescending.GetJonitData(), ascending.GetJonitData());
    EXPECT_EQ(fromDescending.MinEndIndex, ascending.MinEndIndex);
    EXPECT_EQ(fromDescending.MaxEndIndex, ascending.MaxEndIndex);

    std::mt19937 rng(7);
    for (int k = 0; k < 5; ++k) {
        auto shuffled = base;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        TrackLinearJointAlgorithm s(shuffled, mn, mx, JPMethod::BEFORE);
        ASSERT_TRUE(s.CalJoint());
        ExpectSameList(s.GetJonitData(), ascending.GetJonitData());
    }
    // Single MIN end too.
    TrackLinearJointAlgorithm up(base, mn, Absent(), JPMethod::BEFORE);
    TrackLinearJointAlgorithm down(descending, mn, Absent(), JPMethod::BEFORE);
    ASSERT_TRUE(up.CalJoint());
    ASSERT_TRUE(down.CalJoint());
    ExpectSameList(down.GetJonitData(), up.GetJonitData());
}

TEST(TrackLinearJointAlgorithm, RepeatedBlendingIsBounded) {
    // A zero lateral rate shifts the whole section; with different end differences the two ends undo
    // each other for ever, so the bound ends it.
    Record mn = Joint(0), mx = Joint(5);
    mn.CenterHorzOfs = 3;
    mx.CenterHorzOfs = -2;
    auto list = Section(-1, 6, 0.5);  // the points below 0 and above 5 are trimmed before blending
    std::vector<Record> given(list.rbegin(), list.rend());
    TrackLinearJointAlgorithm a(given, mn, mx, JPMethod::BEFORE);
    a.SetLateralP(0);
    EXPECT_FALSE(a.CalJoint());
    EXPECT_EQ(Msg(a), Gbk("两端搭接顺坡改正重复100000次仍未收敛;"));
    ExpectSameList(a.GetJonitData(), list);  // sorted, otherwise unchanged, trimmed points back in place
    EXPECT_EQ(a.MinEndIndex, -1);
    EXPECT_EQ(a.MaxEndIndex, -1);

    // Zero rate with equal differences at both ends: one shift of the whole section settles it.
    mx.CenterHorzOfs = 3;
    TrackLinearJointAlgorithm b(list, mn, mx, JPMethod::BEFORE);
    b.SetLateralP(0);
    ASSERT_TRUE(b.CalJoint()) << Msg(b);
    EXPECT_EQ(b.GetJonitData().size(), 11u);
    for (const auto& p : b.GetJonitData()) EXPECT_EQ(p.CenterHorzOfs, 3.0);

    // Both passes starting from the same end (the MIN record's chainage far from the first point) with
    // different targets never settle either.
    Record mn2 = Joint(0);
    mn2.Chainage = -0.5;  // trimming keeps every point, and the MIN pass runs backward from the last one
    mn2.CenterVertOfs = 10;
    Record mx2 = Joint(5);
    mx2.CenterVertOfs = -10;
    TrackLinearJointAlgorithm c(Section(0, 5, 1), mn2, mx2, JPMethod::BEFORE);
    EXPECT_FALSE(c.CalJoint());
    EXPECT_EQ(Msg(c), Gbk("两端搭接顺坡改正重复100000次仍未收敛;"));
}

TEST(TrackLinearJointAlgorithm, BoundLeavesRoomForShortSoundSections) {
    // 0.6 m between the joint points and the largest differences the default limits allow, in opposite
    // directions: about 70,000 repetitions settle it. At 0.4 m the estimate exceeds the bound.
    for (const auto& [length, settles] : {std::pair{0.6, true}, std::pair{0.4, false}}) {
        Record mn = Joint(0), mx = Joint(length);
        mn.CenterVertOfs = 70;
        mx.CenterVertOfs = -70;
        mn.CenterHorzOfs = 50;
        mx.CenterHorzOfs = -50;
        TrackLinearJointAlgorithm a({Pt(0), Pt(length)}, mn, mx, JPMethod::BEFORE);
        EXPECT_EQ(a.CalJoint(), settles) << length << ": " << GbkToUtf8(Msg(a));
        const auto out = a.GetJonitData();
        EXPECT_EQ(out[0].CenterVertOfs, settles ? 70 : 0);
        EXPECT_EQ(out[1].CenterVertOfs, settles ? -70 : 0);
    }
}

// A section that cannot settle is refused before anything is blended: 20,000 points with a zero
// vertical rate and different end differences ran all 100,000 repetitions over every point (17 s).
TEST(TrackLinearJointAlgorithm, SectionThatCannotSettleIsRefusedUpFront) {
    const auto list = Section(0, 19999 * 0.625, 0.625);
    ASSERT_EQ(list.size(), 20000u);
    Record mn = Joint(0), mx = Joint(19999 * 0.625);
    mn.CenterVertOfs = 5;
    mx.CenterVertOfs = -5;
    TrackLinearJointAlgorithm a(list, mn, mx, JPMethod::BEFORE);
    a.SetVerticalP(0);
    EXPECT_EQ(a.BlendRepetitions(TrackLinearJointAlgorithm::MaxJointRepetitions), -1);
    EXPECT_FALSE(a.CalJoint());
    EXPECT_EQ(Msg(a), Gbk("两端搭接顺坡改正重复100000次仍未收敛;"));
    ExpectSameList(a.GetJonitData(), list);
    EXPECT_EQ(a.MinEndIndex, -1);
    EXPECT_EQ(a.MaxEndIndex, -1);
    // with a rate the same section settles at once: the tapers die out long before the far end
    TrackLinearJointAlgorithm b(list, mn, mx, JPMethod::BEFORE);
    EXPECT_EQ(b.BlendRepetitions(TrackLinearJointAlgorithm::MaxJointRepetitions), 1);
    EXPECT_TRUE(b.CalJoint()) << Msg(b);
}

namespace {

/// The repeated blending of both ends as the trade states it, on whole arrays: per repetition the MIN
/// record's passes, then the MAX record's, for the four quantities, until no pass reaches the far end.
/// Returns the repetition that settled (−1 beyond limit) and leaves the blended values in q.
int ReferenceBlend(const std::vector<Record>& pts, const Record& mn, const Record& mx, const double (&rate)[4],
                   int limit, std::vector<std::array<double, 4>>& q) {
    static constexpr double Record::*member[4] = {&Record::CenterHorzOfs, &Record::CenterVertOfs, &Record::MeasGauge,
                                                  &Record::MeasSuperElevation};
    const int n = static_cast<int>(pts.size());
    q.assign(pts.size(), {});
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) q[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = pts[static_cast<std::size_t>(i)].*member[k];
    for (int repetition = 1; repetition <= limit; ++repetition) {
        bool need = false;
        for (const Record* j : {&mn, &mx}) {
            const bool forward = std::fabs(pts.front().Chainage - j->Chainage) < 0.01;
            const int start = forward ? 0 : n - 1, end = forward ? n - 1 : 0, step = forward ? 1 : -1;
            for (std::size_t k = 0; k < 4; ++k) {
                const double d0 = j->*member[k] - q[static_cast<std::size_t>(start)][k];
                for (int i = start; forward ? i <= end : i >= end; i += step) {
                    const double r = rate[k] * std::fabs(pts[static_cast<std::size_t>(i)].Chainage - j->Chainage);
                    const double c = d0 > 0 ? d0 - r : d0 + r;
                    if (c * d0 <= 0) break;
                    q[static_cast<std::size_t>(i)][k] += c;
                    if (i == end) need = true;
                }
            }
        }
        if (!need) return repetition;
    }
    return -1;
}

}  // namespace

// BlendRepetitions follows the repetitions on the end values only; it must agree with the blending of
// whole sections about when (and whether) they settle, and CalJoint's results must be those of the
// blending, bit for bit. Short sections, opposite differences and small rates give runs from one to
// beyond 100,000 repetitions; some MIN records lie off the first point so that both passes run from
// the last one.
TEST(TrackLinearJointAlgorithm, SettlingForeseenExactlyFromTheEndValues) {
    std::mt19937 rng(5150);
    std::uniform_int_distribution<int> count(2, 7);
    std::uniform_real_distribution<double> step(0.02, 0.3), diff(-40, 40), unit(0, 1);
    int settled = 0, refused = 0, many = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<Record> pts;
        double ch = 0;
        const int n = count(rng);
        for (int i = 0; i < n; ++i, ch += step(rng)) pts.push_back(Pt(ch));
        Record mn = Joint(0), mx = Joint(pts.back().Chainage);
        if (unit(rng) < 0.2) mn.Chainage = -0.3;  // the MIN pass runs backward from the last point
        mn.CenterHorzOfs = diff(rng);
        mx.CenterHorzOfs = diff(rng);
        mn.CenterVertOfs = diff(rng);
        mx.CenterVertOfs = -mn.CenterVertOfs * unit(rng);
        mn.MeasGauge += diff(rng) / 10;
        mx.MeasSuperElevation = diff(rng) / 10;
        double rate[4] = {0.0016666666666666668, 0.0016666666666666668, 0.001, 0.001};
        for (double& r : rate) {
            const double u = unit(rng);
            if (u < 0.1) r = 0;
            else if (u < 0.5) r = std::pow(10.0, -1 - 3 * unit(rng));
        }
        TrackLinearJointAlgorithm a(pts, mn, mx, JPMethod::BEFORE);
        for (auto set : {&TrackLinearJointAlgorithm::SetLateralOfsLimit, &TrackLinearJointAlgorithm::SetVerticalOfsLimit,
                         &TrackLinearJointAlgorithm::SetGaugeOfsLimit,
                         &TrackLinearJointAlgorithm::SetSuperElevationOfsLimit})
            (a.*set)(Inf);
        a.SetLateralP(rate[0]);
        a.SetVerticalP(rate[1]);
        a.SetGaugeP(rate[2]);
        a.SetSuperElevationP(rate[3]);
        std::vector<std::array<double, 4>> q;
        const int expected = ReferenceBlend(pts, mn, mx, rate, TrackLinearJointAlgorithm::MaxJointRepetitions, q);
        EXPECT_EQ(a.BlendRepetitions(TrackLinearJointAlgorithm::MaxJointRepetitions), expected);
        const bool ok = a.CalJoint();
        EXPECT_EQ(ok, expected > 0) << Msg(a);
        const auto out = a.GetJonitData();
        ASSERT_EQ(out.size(), pts.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double got[4] = {out[i].CenterHorzOfs, out[i].CenterVertOfs, out[i].MeasGauge, out[i].MeasSuperElevation};
            for (std::size_t k = 0; k < 4; ++k) {
                const double want = ok ? q[i][k] : pts[i].*std::array{&Record::CenterHorzOfs, &Record::CenterVertOfs,
                                                                      &Record::MeasGauge, &Record::MeasSuperElevation}[k];
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(want))
                    << "point " << i << " quantity " << k;
            }
        }
        (ok ? settled : refused) += 1;
        if (expected > 1000) ++many;
    }
    // the table covers both outcomes and long runs
    EXPECT_GT(settled, 10);
    EXPECT_GT(refused, 3);
    EXPECT_GT(many, 3);
}

TEST(TrackLinearJointAlgorithm, BadInputGivesFalseAndMessage) {
    struct Case {
        const char* reason;
        std::vector<Record> list;
        Record minJoint, maxJoint;
        double lateralP, gaugeOfsLimit;
        const char* message;
    };
    auto list = Section(0, 5, 1);
    auto withNaN = list;
    withNaN[1].Chainage = NaN;
    auto withInf = list;
    withInf[4].MeasGauge = Inf;
    Record nanChainage = Joint(0);
    nanChainage.Chainage = NaN;
    Record nanGauge = Absent();
    nanGauge.DesignGauge = NaN;
    Record nanLateral = Joint(5);
    nanLateral.CenterHorzOfs = NaN;
    const Case cases[] = {
        {"empty, MIN joint", {}, Joint(0), Absent(), 1.0 / 600, 5, "线路数据为空，无法搭接;"},
        {"NaN chainage cannot be sorted", withNaN, Absent(), Absent(), 1.0 / 600, 5,
         "第2个点(S1.000000)的数据中含有无效数值;"},
        {"infinite gauge", withInf, Joint(0), Absent(), 1.0 / 600, 5, "第5个点(S4.000000)的数据中含有无效数值;"},
        {"NaN joint chainage", list, nanChainage, Absent(), 1.0 / 600, 5, "小里程端搭接点数据中含有无效数值;"},
        {"NaN joint design gauge", list, Absent(), nanGauge, 1.0 / 600, 5, "大里程端搭接点数据中含有无效数值;"},
        {"NaN joint deviation", list, Joint(0), nanLateral, 1.0 / 600, 5, "大里程端搭接点数据中含有无效数值;"},
        {"negative rate", list, Joint(0), Absent(), -0.1, 5, "横向顺坡率无效，须为不小于0的有限数值;"},
        {"NaN rate", list, Absent(), Joint(5), NaN, 5, "横向顺坡率无效，须为不小于0的有限数值;"},
        {"infinite rate", list, Absent(), Joint(5), Inf, 5, "横向顺坡率无效，须为不小于0的有限数值;"},
        {"NaN limit", list, Joint(0), Absent(), 1.0 / 600, NaN, "轨距偏差限差无效;"},
        {"joints in the wrong order", list, Joint(5), Joint(0), 1.0 / 600, 5,
         "小里程端搭接点里程须小于大里程端搭接点里程;"},
        {"joints at one chainage", list, Joint(2), Joint(2), 1.0 / 600, 5,
         "小里程端搭接点里程须小于大里程端搭接点里程;"},
    };
    for (const auto& c : cases) {
        TrackLinearJointAlgorithm a(c.list, c.minJoint, c.maxJoint, JPMethod::BEFORE);
        a.SetLateralP(c.lateralP);
        a.SetGaugeOfsLimit(c.gaugeOfsLimit);
        EXPECT_FALSE(a.IsValidData()) << c.reason;
        EXPECT_EQ(GbkToUtf8(Msg(a)), c.message) << c.reason;
        EXPECT_FALSE(a.CalJoint()) << c.reason;
        EXPECT_EQ(GbkToUtf8(Msg(a)), c.message) << c.reason;
        EXPECT_EQ(a.GetJonitData().size(), c.list.size()) << c.reason;
    }
    // Rates and limits are not read without a joint: such a section stays valid.
    TrackLinearJointAlgorithm none(list, Absent(), Absent(), JPMethod::BEFORE);
    none.SetVerticalP(NaN);
    none.SetLateralOfsLimit(NaN);
    EXPECT_TRUE(none.CalJoint());
}

TEST(TrackLinearJointAlgorithm, TooFewPointsLeftToJoin) {
    // One point only, or a joint chainage beyond every point: nothing could be blended.
    TrackLinearJointAlgorithm single({Pt(0)}, Joint(0), Absent(), JPMethod::BEFORE);
    EXPECT_FALSE(single.CalJoint());
    EXPECT_EQ(GbkToUtf8(Msg(single)), "截除搭接点以外的数据后剩余点数少于2个，无法搭接;");
    Record far = Joint(0);
    far.Chainage = 1000;  // found by position at the first point, but every point lies below its chainage
    auto list = Section(0, 5, 1);
    TrackLinearJointAlgorithm a(list, far, Absent(), JPMethod::BEFORE);
    EXPECT_TRUE(a.IsValidData());
    EXPECT_FALSE(a.CalJoint());
    EXPECT_EQ(GbkToUtf8(Msg(a)), "截除搭接点以外的数据后剩余点数少于2个，无法搭接;");
    ExpectSameList(a.GetJonitData(), list);
    // Without a joint a single point is a valid section (nothing to recompute below 2 points).
    TrackLinearJointAlgorithm none({Pt(0)}, Absent(), Absent(), JPMethod::BEFORE);
    EXPECT_TRUE(none.CalJoint());
}

TEST(TrackLinearJointAlgorithm, MeasuredCentreFollowsTheDesignDirection) {
    // Two-point line in each heading; the MIN joint adds 10 mm lateral deviation to both points (rate 0).
    struct Case {
        const char* heading;
        double dx, dy;          // design step from point to point, metres
        double expectX, expectY;  // measured centre offset from design, metres
    };
    const double h = 0.01, s = std::sqrt(0.5);
    const Case cases[] = {
        {"+X", 1, 0, 0, -h},
        {"-X", -1, 0, 0, h},
        {"+Y", 0, 1, h, 0},       // along Y the offset runs along X, as the limit of the general formula
        {"-Y", 0, -1, -h, 0},
        {"+Y, tilted by 1e-8", 1e-8, 1, h, 0},
        {"+Y, tilted by 1e-6", 1e-6, 1, h, 0},
        {"NE", s, s, h * std::sin(std::atan(1.0)), -h * std::cos(std::atan(1.0))},
        {"SW", -s, -s, -h * std::sin(std::atan(1.0)), h * std::cos(std::atan(1.0))},
    };
    for (const auto& c : cases) {
        std::vector<Record> list = {Pt(0), Pt(1)};
        list[1].DesignCenterX = list[1].MeasCenterX = X0 + c.dx;
        list[1].DesignCenterY = list[1].MeasCenterY = Y0 + c.dy;
        Record j = list[0];
        j.CenterHorzOfs = 10;
        TrackLinearJointAlgorithm a(list, j, Absent(), JPMethod::BEFORE);
        a.SetLateralP(0);
        ASSERT_TRUE(a.CalJoint()) << Msg(a);
        const auto out = a.GetJonitData();
        for (int i = 0; i < 2; ++i) {
            // 2e-8 m: the tilted lines turn the 10 mm offset by up to 1e-6 rad.
            EXPECT_NEAR(out[i].MeasCenterX - out[i].DesignCenterX, c.expectX, 2e-8) << c.heading << " " << i;
            EXPECT_NEAR(out[i].MeasCenterY - out[i].DesignCenterY, c.expectY, 2e-8) << c.heading << " " << i;
        }
    }
    // Coincident design centres give no direction: the measured centre is set off along −Y.
    std::vector<Record> same = {Pt(0), Pt(0.5)};
    same[1].DesignCenterX = same[0].DesignCenterX;
    Record j = same[0];
    j.CenterHorzOfs = 10;
    TrackLinearJointAlgorithm a(same, j, Absent(), JPMethod::BEFORE);
    a.SetLateralP(0);
    ASSERT_TRUE(a.CalJoint()) << Msg(a);
    EXPECT_EQ(a.GetJonitData()[0].MeasCenterY, Y0 - h);
    EXPECT_EQ(a.GetJonitData()[0].MeasCenterX, X0);
}

TEST(TrackLinearJointAlgorithm, MessagesPersistAndRepeatedJointIsStable) {
    Record j = Joint(0);
    j.CenterHorzOfs = 60;
    TrackLinearJointAlgorithm a(Section(0, 5, 1), j, Absent(), JPMethod::BEFORE);
    EXPECT_FALSE(a.CalJoint());
    a.SetLateralOfsLimit(100);
    a.SetLateralP(10);
    ASSERT_TRUE(a.CalJoint());
    EXPECT_EQ(Msg(a), Gbk("小里程端搭接点横向偏差超限;")) << "a success leaves the last message";
    const auto once = a.GetJonitData();
    EXPECT_EQ(once[0].CenterHorzOfs, 60);
    EXPECT_EQ(once[5].CenterHorzOfs, 10);
    ASSERT_TRUE(a.CalJoint()) << "joining the joined section again";
    ExpectSameList(a.GetJonitData(), once);
}
