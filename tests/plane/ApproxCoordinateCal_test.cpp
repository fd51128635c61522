#include "plane/ApproxCoordinateCal.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "NetworkFixtures.h"
#include "foundation/CodePage.h"

using namespace Quenor_Engine;
using namespace PlaneFixtures;

namespace {

std::vector<std::string> Names(ApproxCoordinateCal& cal) {
    std::vector<std::string> out;
    for (const Point2D* p : cal.GetApproxCoords()) out.push_back(p->PointName);
    return out;
}

const Point2D* Find(ApproxCoordinateCal& cal, const std::string& name) {
    for (const Point2D* p : cal.GetApproxCoords())
        if (p->PointName == name) return p;
    return nullptr;
}

// Chained so that each station joins in a different place of the sweeps: E first, then B, then H in the
// second sweep.
const std::vector<StationPlan> kBlockPlans = {
    {"A", {"B", "D", "E"}},
    {"B", {"A", "C", "E", "F"}},
    {"E", {"B", "F", "H", "D"}},
    {"H", {"E", "G", "K", "F"}},
};

void ExpectAtTruth(ApproxCoordinateCal& cal, const Truth& t, double tol) {
    for (const Point2D* p : cal.GetApproxCoords()) {
        EXPECT_NEAR(p->X, t.at(p->PointName).first, tol) << p->PointName;
        EXPECT_NEAR(p->Y, t.at(p->PointName).second, tol) << p->PointName;
    }
}

}  // namespace

TEST(ApproxCoordinateCal, ChainedNetworkLandsOnTheTrueCoordinates) {
    const Truth t = Block();
    ApproxCoordinateCal cal(Network(t, kBlockPlans, {"K", "A", "G"}));
    EXPECT_EQ(cal.TotalPointNum, 9);
    ASSERT_TRUE(cal.CalApproxCoords());
    EXPECT_FALSE(cal.GetErrorMsg().has_value());
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"K", "A", "G", "B", "C", "D", "E", "F", "H"}));
    // Known points keep their given coordinates exactly; the others agree to rounding.
    EXPECT_EQ(cal.ApproxCoords[0]->X, 1710.2);
    EXPECT_EQ(cal.ApproxCoords[1]->Y, 2000.0);
    ExpectAtTruth(cal, t, 1e-6);

    // A second computation starts from an empty list and gives the same points.
    const double x = Find(cal, "F")->X;
    ASSERT_TRUE(cal.CalApproxCoords());
    EXPECT_EQ(cal.ApproxCoords.size(), 9u);
    EXPECT_EQ(Find(cal, "F")->X, x);
}

// Readings corrected for the Gauss plane are not wrapped back onto the circle: a station whose
// readings were all turned by the same angle, its first one now just below 0° and another a full circle
// higher, still gives the true coordinates.
TEST(ApproxCoordinateCal, ReadingsJustOutsideTheCircleAreDirections) {
    const Truth t = Block();
    auto data = Network(t, kBlockPlans, {"K", "A", "G"});
    auto& dirs = data->ObserverValues[0]->DirValues;
    const double first = Angle::DMS2RAD(dirs[0]->DirValue);
    for (auto& d : dirs) {
        double a = Angle::DMS2RAD(d->DirValue) - first - Angle::SEC2RAD(0.3);  // first reading −0.3″
        if (d.get() == dirs[2].get()) a += TWO_PI;  // and one reading a full circle higher
        d->DirValue = Angle::RAD2DMS(a);
    }
    ASSERT_LT(dirs[0]->DirValue, 0.0);
    ApproxCoordinateCal cal(std::move(data));
    ASSERT_TRUE(cal.CalApproxCoords()) << cal.GetErrorMsg().value_or("");
    ExpectAtTruth(cal, t, 1e-6);
}

TEST(ApproxCoordinateCal, StationsThatShareNoTwoPointsYetJoinInALaterSweep) {
    // A and C share nothing; B shares P1, P2 with A and Q1, Q2 with C. The first sweep visits C before B,
    // so C joins in the second sweep, once B's points are in.
    const Truth t = {{"A", {0, 0}},     {"P1", {300, -50}}, {"P2", {280, 120}}, {"B", {520, 40}},
                     {"Q1", {760, -60}}, {"Q2", {790, 130}}, {"C", {1050, 30}}, {"R1", {1250, 80}}};
    ApproxCoordinateCal cal(Network(t, {{"A", {"P1", "P2"}}, {"B", {"P1", "P2", "Q1", "Q2"}},
                                        {"C", {"Q1", "Q2", "R1"}}}, {}));
    ASSERT_TRUE(cal.CalApproxCoords());
    // Without known points: the first station's frame, in propagation order.
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"A", "P1", "P2", "B", "Q1", "Q2", "C", "R1"}));
    for (const Point2D* p : cal.GetApproxCoords()) {
        const auto local = InLocalFrame(t, "A", "P1", p->PointName);
        EXPECT_NEAR(p->X, local.first, 1e-6) << p->PointName;
        EXPECT_NEAR(p->Y, local.second, 1e-6) << p->PointName;
    }
}

TEST(ApproxCoordinateCal, ALongChainInTheWorstOrderNeedsOneSweepPerStation) {
    Truth t;
    std::vector<StationPlan> plans;
    for (int i = 0; i <= 12; ++i) {
        t[Numbered("S", i)] = {100.0 * i, 7.0 * (i % 3)};
        t[Numbered("U", i)] = {100.0 * i + 50.0, 80.0 + 5.0 * (i % 2)};
        t[Numbered("V", i)] = {100.0 * i + 40.0, -90.0};
    }
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i), m = std::to_string(i + 1);
        plans.push_back({"S" + n, {"U" + n, "V" + n, "S" + m, "U" + m, "V" + m}});
    }
    // Station i shares only station i−1's forward points: each sweep (downwards) joins one station.
    ApproxCoordinateCal cal(Network(t, plans, {"S0", "S12"}));
    ASSERT_TRUE(cal.CalApproxCoords()) << GbkToUtf8(cal.GetErrorMsg().value_or(""));
    EXPECT_EQ(cal.ApproxCoords.size(), t.size());
    ExpectAtTruth(cal, t, 1e-5);
}

// Each direction is placed by the distance to its target, so a station whose counts differ cannot be
// solved. It used to fail without a message (as did an empty bundle, below); the host could not tell why.
TEST(ApproxCoordinateCal, StationWhoseDirectionAndDistanceCountsDifferIsNamed) {
    const Truth t = Block();
    auto data = Network(t, kBlockPlans, {});
    data->ObserverValues[2]->SideValus.pop_back();  // E: four directions, three distances
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_FALSE(cal.CalApproxCoords());
    EXPECT_EQ(cal.GetErrorMsg().value_or("(none)"),
              Gbk("测站E的方向观测数(4)与距离观测数(3)不相等，无法计算近似坐标"));

    // three directions and one distance
    auto data2 = Network(t, {{"A", {"B", "D", "E"}}}, {});
    data2->ObserverValues[0]->SideValus.resize(1);
    ApproxCoordinateCal cal2(std::move(data2));
    EXPECT_FALSE(cal2.CalApproxCoords());
    EXPECT_EQ(cal2.GetErrorMsg().value_or("(none)"),
              Gbk("测站A的方向观测数(3)与距离观测数(1)不相等，无法计算近似坐标"));
    EXPECT_TRUE(cal2.ApproxCoords.empty());
}

TEST(ApproxCoordinateCal, OneStationSeeingEveryPointIsEnough) {
    const Truth t = Block();
    ApproxCoordinateCal cal(Network(t, {{"E", {"B", "A", "C", "D", "F", "G", "H", "K"}}}, {}));
    ASSERT_TRUE(cal.CalApproxCoords());
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"E", "B", "A", "C", "D", "F", "G", "H", "K"}));
    EXPECT_EQ(cal.ApproxCoords[1]->Y, 0.0);
}

TEST(ApproxCoordinateCal, OneKnownPointIsMovedToTheFrontButNotTransformed) {
    const Truth t = Block();
    ApproxCoordinateCal cal(Network(t, kBlockPlans, {"D"}));
    ASSERT_TRUE(cal.CalApproxCoords());
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"D", "A", "B", "C", "E", "F", "G", "H", "K"}));
    for (const Point2D* p : cal.GetApproxCoords()) {
        const auto local = InLocalFrame(t, "A", "B", p->PointName);
        EXPECT_NEAR(p->X, local.first, 1e-6) << p->PointName;
        EXPECT_NEAR(p->Y, local.second, 1e-6) << p->PointName;
    }
}

TEST(ApproxCoordinateCal, KnownPointFirstThenNamesInByteOrder) {
    const Truth t = {{"P1", {0, 0}}, {"B", {200, 10}}, {"a", {-30, 210}}, {"A1", {150, -160}}};
    ApproxCoordinateCal cal(Network(t, {{"P1", {"B", "a", "A1"}}}, {"P1"}));
    ASSERT_TRUE(cal.CalApproxCoords());
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"P1", "A1", "B", "a"}));

    // Unsigned bytes: a GBK name (lead byte above 0x80) after every ASCII name; a prefix first.
    const Truth u = {{"K", {0, 0}}, {Gbk("导线1"), {200, 10}}, {"Z", {-30, 210}}, {"Z1", {150, -160}},
                     {"Z0", {90, 90}}};
    ApproxCoordinateCal cal2(Network(u, {{"K", {Gbk("导线1"), "Z1", "Z", "Z0"}}}, {"K"}));
    ASSERT_TRUE(cal2.CalApproxCoords());
    EXPECT_EQ(Names(cal2), (std::vector<std::string>{"K", "Z", "Z0", "Z1", Gbk("导线1")}));
}

TEST(ApproxCoordinateCal, UnobservedKnownPointsAreNamedInTheMessage) {
    const Truth t = Block();
    auto data = Network(t, kBlockPlans, {"A"});
    data->KnownPoints.push_back(Pt("K1", 5, 5));
    data->KnownPoints.push_back(Pt("G", 1700.3, 1990.7));
    data->KnownPoints.push_back(Pt("K2", 6, 6));
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_FALSE(cal.CalApproxCoords());
    EXPECT_EQ(cal.GetErrorMsg(), Gbk("点K1, K2, 未参平差计算，未找到该点的测量数据"));
    EXPECT_EQ(cal.UnobservedKnownPoints, (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(cal.ApproxCoords.empty());
}

TEST(ApproxCoordinateCal, NoBundleNoStations) {
    ApproxCoordinateCal none(nullptr);
    EXPECT_EQ(none.TotalPointNum, 0);
    EXPECT_TRUE(none.GetAllPointName().empty());
    EXPECT_FALSE(none.CalApproxCoords());
    EXPECT_EQ(none.GetErrorMsg(), Gbk("没有基础观测数据"));

    ApproxCoordinateCal empty;
    EXPECT_FALSE(empty.CalApproxCoords());
    EXPECT_EQ(empty.GetErrorMsg().value_or("(none)"), Gbk("没有测站观测数据，无法计算近似坐标"));
    EXPECT_TRUE(empty.GetInitialPoints().empty());
    // known points but no station: those known points are unobserved
    auto known = std::make_unique<AdjustInitDataInfo>();
    known->KnownPoints.push_back(Pt("K1", 0, 0));
    ApproxCoordinateCal onlyKnown(std::move(known));
    EXPECT_FALSE(onlyKnown.CalApproxCoords());
    EXPECT_EQ(onlyKnown.GetErrorMsg().value_or("(none)"), Gbk("点K1, 未参平差计算，未找到该点的测量数据"));
}

TEST(ApproxCoordinateCal, StationsThatCannotBeChainedFailWithTheirPointsSoFar) {
    const Truth t = Block();
    ApproxCoordinateCal cal(Network(t, {{"A", {"B", "D"}}, {"G", {"H", "K"}}, {"K", {"H", "F"}}}, {}));
    EXPECT_FALSE(cal.CalApproxCoords());
    EXPECT_EQ(cal.GetErrorMsg(), Gbk("计算近似坐标失败！！！"));
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"A", "B", "D"}));
}

TEST(ApproxCoordinateCal, InventoryInFirstSeenOrderAndByExactBytes) {
    const Truth t = {{"S", {0, 0}}, {"p", {100, 0}}, {"P", {0, 100}}, {"P ", {-100, 0}}, {"Q", {0, -100}}};
    auto data = Network(t, {{"S", {"p", "P"}}}, {});
    data->ObserverValues[0]->SideValus.push_back(Side("S", "P ", 100.0));
    data->ObserverValues[0]->DirValues.push_back(Dir("S", "Q", 270.0));
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_EQ(cal.GetAllPointName(), (std::vector<std::string>{"S", "p", "P", "Q", "P "}));
    EXPECT_EQ(cal.TotalPointNum, 5);
}

// Bad records never reach the host as coordinates: each gives false and a message naming the record.
TEST(ApproxCoordinateCal, BadInputIsRefusedWithAMessage) {
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* why;
        void (*spoil)(AdjustInitDataInfo&);
        std::string message;
    };
    const Case cases[] = {
        {"direction to the station itself",
         [](AdjustInitDataInfo& d) {
             auto& st = *d.ObserverValues[1];
             st.DirValues[2]->TargetName = st.StationName;
         },
         Gbk("测站B的方向观测目标与测站同名")},
        {"distance to the station itself",
         [](AdjustInitDataInfo& d) {
             auto& st = *d.ObserverValues[0];
             st.SideValus[1]->TargetName = st.StationName;
         },
         Gbk("测站A的距离观测目标与测站同名")},
        {"NaN reading", [](AdjustInitDataInfo& d) { d.ObserverValues[2]->DirValues[1]->DirValue = nan; },
         Gbk("测站E至F的方向观测值不是有效数值")},
        {"reading of 400 degrees", [](AdjustInitDataInfo& d) { d.ObserverValues[2]->DirValues[1]->DirValue = 400.0; },
         Gbk("测站E至F的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）")},
        {"reading of 75 minutes", [](AdjustInitDataInfo& d) { d.ObserverValues[1]->DirValues[0]->DirValue = 45.75; },
         Gbk("测站B至A的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）")},
        {"reading of 60 seconds", [](AdjustInitDataInfo& d) { d.ObserverValues[0]->DirValues[2]->DirValue = 45.596; },
         Gbk("测站A至E的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）")},
        {"reading of 75.5 seconds", [](AdjustInitDataInfo& d) { d.ObserverValues[3]->DirValues[3]->DirValue = 10.30755; },
         Gbk("测站H至F的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）")},
        {"reading past a circle below zero", [](AdjustInitDataInfo& d) { d.ObserverValues[3]->DirValues[1]->DirValue = -361.0; },
         Gbk("测站H至G的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）")},
        {"NaN distance", [](AdjustInitDataInfo& d) { d.ObserverValues[3]->SideValus[0]->SideValue = nan; },
         Gbk("测站H至E的距离观测值不是有效数值")},
        {"infinite distance", [](AdjustInitDataInfo& d) { d.ObserverValues[0]->SideValus[0]->SideValue = inf; },
         Gbk("测站A至B的距离观测值不是有效数值")},
        {"zero distance", [](AdjustInitDataInfo& d) { d.ObserverValues[0]->SideValus[2]->SideValue = 0.0; },
         Gbk("测站A至E的距离观测值必须大于零")},
        {"negative distance", [](AdjustInitDataInfo& d) { d.ObserverValues[0]->SideValus[2]->SideValue = -5.0; },
         Gbk("测站A至E的距离观测值必须大于零")},
        {"two known points of one name",
         [](AdjustInitDataInfo& d) { d.KnownPoints[1]->PointName = d.KnownPoints[0]->PointName; },
         Gbk("已知点A重名，已知点名不能重复")},
        {"NaN known coordinate", [](AdjustInitDataInfo& d) { d.KnownPoints[1]->Y = nan; },
         Gbk("已知点K的坐标不是有效数值")},
        {"known coordinate beyond 1e8 m", [](AdjustInitDataInfo& d) { d.KnownPoints[1]->X = 1e14; },
         Gbk("已知点K的坐标绝对值大于100000000m")},
        {"known coordinate below -1e8 m", [](AdjustInitDataInfo& d) { d.KnownPoints[0]->Y = -1.5e8; },
         Gbk("已知点A的坐标绝对值大于100000000m")},
        {"null station record", [](AdjustInitDataInfo& d) { d.ObserverValues[1].reset(); },
         Gbk("测站列表中有空记录")},
    };
    for (const auto& c : cases) {
        auto data = Network(Block(), kBlockPlans, {"A", "K"});
        c.spoil(*data);
        ApproxCoordinateCal cal(std::move(data));
        EXPECT_FALSE(cal.CalApproxCoords()) << c.why;
        EXPECT_EQ(cal.GetErrorMsg().value_or("(none)"), c.message) << c.why;
        EXPECT_TRUE(cal.ApproxCoords.empty()) << c.why;
    }
}

TEST(ApproxCoordinateCal, DistanceBelowMinusHundredIsNotMeasuredNotBad) {
    const Truth t = Block();
    auto data = Network(t, kBlockPlans, {"A", "K"});
    // B's distance to F is marked not measured: B's solution stops before F, E places F instead.
    data->ObserverValues[1]->SideValus[3]->SideValue = -9999.0;
    ApproxCoordinateCal cal(std::move(data));
    ASSERT_TRUE(cal.CalApproxCoords());
    ExpectAtTruth(cal, t, 1e-6);
}

// Mended: a first station that sights one target twice used to put it into the list twice, so the list
// reached the point count with H still missing and the computation reported success.
TEST(ApproxCoordinateCal, FirstStationSightingATargetTwiceStillPlacesEveryPoint) {
    const Truth t = Block();
    auto data = Network(t, {{"A", {"B", "D"}}, {"E", {"B", "F", "H", "D"}}}, {});
    auto& a = *data->ObserverValues[0];
    a.DirValues.insert(a.DirValues.begin() + 1, Dir("A", "B", a.DirValues[0]->DirValue + 0.0001));
    a.SideValus.push_back(Side("A", "B", a.SideValus[0]->SideValue + 0.002));
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_EQ(cal.TotalPointNum, 6);
    ASSERT_TRUE(cal.CalApproxCoords());
    const auto names = Names(cal);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"A", "B", "D", "E", "F", "H"}));
    EXPECT_EQ(names.size(), 6u);
    // B is taken at its first sighting.
    EXPECT_EQ(Find(cal, "B")->Y, 0.0);
}

// Mended: two pairs of one name fix no similarity. A station that shares only one target, sighted twice,
// is not joined (it would have been carried by a transformation of scale ≈ 0 onto that target).
TEST(ApproxCoordinateCal, ATargetSightedTwiceIsOneSharedPointNotTwo) {
    const Truth t = Block();
    auto data = Network(t, {{"A", {"B", "D", "E"}}, {"K", {"E", "H"}}}, {});
    auto& k = *data->ObserverValues[1];
    k.DirValues[1]->TargetName = "E";  // K: E twice, no H
    k.DirValues[1]->DirValue = k.DirValues[0]->DirValue + 0.0002;
    k.SideValus[1]->TargetName = "E";
    k.SideValus[1]->SideValue = k.SideValus[0]->SideValue + 0.003;
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_FALSE(cal.CalApproxCoords());
    EXPECT_EQ(cal.GetErrorMsg(), Gbk("计算近似坐标失败！！！"));
    EXPECT_EQ(Find(cal, "K"), nullptr);
}

TEST(ApproxCoordinateCal, KnownPointsAtOnePlaceInTheNetworkCannotFixTheFrame) {
    // K1 and K2 are read and measured alike: one place in the local frame, two places in the known one.
    auto data = std::make_unique<AdjustInitDataInfo>();
    auto st = std::make_unique<SurveyStationDataInfo>();
    st->StationName = "S";
    st->DirValues.push_back(Dir("S", "K1", 10.0));
    st->DirValues.push_back(Dir("S", "K2", 10.0));
    st->DirValues.push_back(Dir("S", "P", 100.0));
    st->SideValus.push_back(Side("S", "K1", 100.0));
    st->SideValus.push_back(Side("S", "K2", 100.0));
    st->SideValus.push_back(Side("S", "P", 50.0));
    data->ObserverValues.push_back(std::move(st));
    data->KnownPoints.push_back(Pt("K1", 0, 0));
    data->KnownPoints.push_back(Pt("K2", 100, 100));
    ApproxCoordinateCal cal(std::move(data));
    EXPECT_FALSE(cal.CalApproxCoords());
    EXPECT_EQ(cal.GetErrorMsg(), Gbk("已知点在网中的位置重合，无法转换到已知点坐标系"));
}

// The frame of the known points is fitted by a similarity to the network built from measured
// distances; known coordinates at a scale far from the network's contradict the observations. Two known
// points given at one place that the network puts 100 m apart gave scale 0: success, every point at one
// place.
TEST(ApproxCoordinateCal, KnownCoordinatesContradictingTheDistancesAreRefused) {
    const Truth t = Block();
    struct Case {
        const char* why;
        double factor;       // known coordinates = truth × factor (about the first known point)
        bool collapse;       // both known points given at the first one's place
        const char* ratio;   // the ratio in the message, or null when accepted
    };
    const Case cases[] = {
        {"two known points at one place, 100 m apart in the network", 1.0, true, "0.000000"},
        {"known coordinates in kilometres", 0.001, false, "0.001000"},
        {"known coordinates three times too large", 3.0, false, "3.000000"},
        {"slope distances: a network 10 % too large", 1.0 / 1.1, false, nullptr},
        {"the projection's scale", 1.0004, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto data = Network(t, kBlockPlans, {"A", "K"});
        const double ax = t.at("A").first, ay = t.at("A").second;
        for (auto& k : data->KnownPoints) {
            k->X = c.collapse ? ax : ax + (k->X - ax) * c.factor;
            k->Y = c.collapse ? ay : ay + (k->Y - ay) * c.factor;
        }
        ApproxCoordinateCal cal(std::move(data));
        if (!c.ratio) {
            EXPECT_TRUE(cal.CalApproxCoords()) << GbkToUtf8(cal.GetErrorMsg().value_or(""));
            continue;
        }
        EXPECT_FALSE(cal.CalApproxCoords());
        EXPECT_EQ(cal.GetErrorMsg().value_or("(none)"), Gbk("已知点坐标与观测值不符：已知点间距离与观测推算距离之比为") +
                                                            c.ratio + Gbk("，无法转换到已知点坐标系"));
        // the list is left in the network's own frame, not collapsed
        std::set<std::pair<double, double>> places;
        for (const Point2D* p : cal.GetApproxCoords()) places.insert({p->X, p->Y});
        EXPECT_EQ(places.size(), cal.GetApproxCoords().size());
    }
}

TEST(ApproxCoordinateCal, PointCountIsTakenOnceAtConstruction) {
    const Truth t = Block();
    ApproxCoordinateCal cal(Network(t, {{"A", {"B", "D", "E"}}}, {}));
    EXPECT_EQ(cal.TotalPointNum, 4);
    cal.InitAdjData->ObserverValues.push_back(Station(t, {"E", {"B", "D", "F"}}, 0.7));
    ASSERT_TRUE(cal.CalApproxCoords());  // stops at the four points counted first
    EXPECT_EQ(Names(cal), (std::vector<std::string>{"A", "B", "D", "E"}));

    // A calculator made empty and filled afterwards counted no point: it never reports success.
    ApproxCoordinateCal late;
    late.InitAdjData = Network(t, kBlockPlans, {});
    EXPECT_EQ(late.TotalPointNum, 0);
    EXPECT_FALSE(late.CalApproxCoords());
    EXPECT_EQ(late.GetErrorMsg(), Gbk("计算近似坐标失败！！！"));
}

TEST(ApproxCoordinateCal, FixedSidesAzimuthsAndQuasiStableNamesChangeNothing) {
    const Truth t = Block();
    ApproxCoordinateCal plain(Network(t, kBlockPlans, {"A", "K"}));
    auto data = Network(t, kBlockPlans, {"A", "K"});
    data->BaseLines.push_back(Side("A", "K", 1.0));
    data->Anzimuths.push_back(Dir("A", "K", 12.0));
    data->QuasiStablePoint = {"E", "B"};
    ApproxCoordinateCal extra(std::move(data));
    ASSERT_TRUE(plain.CalApproxCoords());
    ASSERT_TRUE(extra.CalApproxCoords());
    ASSERT_EQ(plain.ApproxCoords.size(), extra.ApproxCoords.size());
    for (std::size_t i = 0; i < plain.ApproxCoords.size(); ++i) {
        EXPECT_EQ(plain.ApproxCoords[i]->PointName, extra.ApproxCoords[i]->PointName);
        EXPECT_EQ(plain.ApproxCoords[i]->X, extra.ApproxCoords[i]->X);
        EXPECT_EQ(plain.ApproxCoords[i]->Y, extra.ApproxCoords[i]->Y);
    }
}

TEST(ApproxCoordinateCal, InitialPointsFromTheFirstStationWithAMeasuredDirection) {
    auto data = std::make_unique<AdjustInitDataInfo>();
    auto s1 = std::make_unique<SurveyStationDataInfo>();
    s1->StationName = "S1";
    s1->DirValues.push_back(Dir("S1", "X", 0.0));
    s1->SideValus.push_back(Side("S1", "Y", 10.0));
    auto s2 = std::make_unique<SurveyStationDataInfo>();
    s2->StationName = "S2";
    s2->DirValues.push_back(Dir("S2", "X", 0.0));
    s2->DirValues.push_back(Dir("S2", "Y", 30.0));
    s2->SideValus.push_back(Side("S2", "Y", 20.0));
    s2->SideValus.push_back(Side("S2", "X", 25.0));
    data->ObserverValues.push_back(std::move(s1));
    data->ObserverValues.push_back(std::move(s2));
    ApproxCoordinateCal cal(std::move(data));
    const auto pts = cal.GetInitialPoints();
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0]->PointName, "S2");
    EXPECT_EQ(pts[0]->X, 0.0);
    EXPECT_EQ(pts[1]->PointName, "X");
    EXPECT_EQ(pts[1]->X, 25.0);
    EXPECT_EQ(pts[1]->Y, 0.0);
}
