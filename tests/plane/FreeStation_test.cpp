/*
 * Checks how FreeStation turns one station's directions and distances into local coordinates, and
 * how CommonCoord pairs two point lists by name. Each test builds its input in memory, passes raw
 * pointers to the object under test and reads the public lists its constructor has already filled,
 * so no further call is needed. In Points the station comes first and its targets follow in the
 * order of the directions, so target i sits at index i + 1. Expected positions come from true
 * coordinates or from round angles worked out by hand.
 */
#include "plane/FreeStation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "NetworkFixtures.h"
#include "plane/CommonCoord.h"

using namespace Quenor_Engine;
using namespace PlaneFixtures;

TEST(FreeStation, PlacesTargetsInTheFrameOfTheFirstDirection) {
    const Truth t = Block();
    // The 1.234 rad turn of the circle must cancel out, because the local frame depends only on
    // differences from the reading to B, the first target.
    auto st = Station(t, {"E", {"B", "F", "H", "D", "A"}}, 1.234);
    FreeStation fs(st.get());
    ASSERT_EQ(fs.Points.size(), 6u);
    EXPECT_EQ(fs.Points[0]->PointName, "E");
    EXPECT_EQ(fs.Points[0]->X, 0.0);
    EXPECT_EQ(fs.Points[0]->Y, 0.0);
    EXPECT_EQ(fs.Points[1]->PointName, "B");
    // Exact equality is right here: the first target defines the X axis, so its X is the measured
    // distance itself, without rounding from a rotation.
    EXPECT_EQ(fs.Points[1]->X, st->SideValus[0]->SideValue);
    EXPECT_EQ(fs.Points[1]->Y, 0.0);
    const char* names[] = {"B", "F", "H", "D", "A"};
    for (int i = 0; i < 5; ++i) {
        const auto expected = InLocalFrame(t, "E", "B", names[i]);
        EXPECT_EQ(fs.Points[i + 1]->PointName, names[i]);
        EXPECT_NEAR(fs.Points[i + 1]->X, expected.first, 1e-6) << names[i];
        EXPECT_NEAR(fs.Points[i + 1]->Y, expected.second, 1e-6) << names[i];
    }
    FreeStation copy(fs);
    // Different pointers with equal values show that copying a FreeStation duplicates its points
    // instead of sharing them.
    EXPECT_NE(copy.Points[1].get(), fs.Points[1].get());
    EXPECT_EQ(copy.Points[3]->X, fs.Points[3]->X);
}

// Where a solution stops: each row gives the station's observations and the names it solves.
TEST(FreeStation, StopsAtTheFirstDirectionWithoutAUsableDistance) {
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, double>> dirs;   // target, reading
        std::vector<std::pair<std::string, double>> sides;  // target, distance
        std::vector<std::string> solved;
    };
    const Case cases[] = {
        {"no directions: the station alone", {}, {{"P", 100.0}}, {"S"}},
        {"first target without distance", {{"P", 0.0}, {"Q", 90.0}}, {{"Q", 100.0}, {"R", 50.0}}, {"S"}},
        {"second target without distance (equal counts)", {{"P", 0.0}, {"Q", 90.0}, {"R", 180.0}},
         {{"P", 100.0}, {"R", 50.0}, {"X", 70.0}}, {"S", "P"}},
        {"distance below -100 m marks not measured", {{"P", 0.0}, {"Q", 90.0}}, {{"P", 100.0}, {"Q", -100.5}},
         {"S", "P"}},
        {"-100 m itself is still a distance", {{"P", 0.0}, {"Q", 90.0}}, {{"P", 100.0}, {"Q", -100.0}},
         {"S", "P", "Q"}},
        {"a target sighted twice gives two points", {{"P", 0.0}, {"P", 0.0001}}, {{"P", 100.0}, {"P", 100.0}},
         {"S", "P", "P"}},
    };
    for (const auto& c : cases) {
        SurveyStationDataInfo st;
        st.StationName = "S";
        for (const auto& d : c.dirs) st.DirValues.push_back(Dir("S", d.first, d.second));
        for (const auto& s : c.sides) st.SideValus.push_back(Side("S", s.first, s.second));
        FreeStation fs(&st);
        std::vector<std::string> names;
        for (const auto& p : fs.Points) names.push_back(p->PointName);
        // Comparing whole name lists checks order and stopping place together. In the row with
        // equal counts Q has no distance, so pairing must go by name and not by position, and R is
        // left out although its own distance exists.
        EXPECT_EQ(names, c.solved) << c.why;
    }
    FreeStation none(nullptr);
    EXPECT_TRUE(none.Points.empty());
}

TEST(FreeStation, ManyTargetsUseTheFirstDistanceOfEachName) {
    SurveyStationDataInfo st;
    st.StationName = "S";
    for (int i = 0; i < 30; ++i) {
        const std::string to = Numbered("T", i);
        st.DirValues.push_back(Dir("S", to, 10.0 * i));
        st.SideValus.push_back(Side("S", to, 100.0 + i));
    }
    st.SideValus.insert(st.SideValus.begin() + 3, Side("S", "T7", 555.0));  // before T7's own distance
    st.SideValus.push_back(Side("S", "T29", -500.0));                      // after T29's: not used
    FreeStation fs(&st);
    ASSERT_EQ(fs.Points.size(), 31u);
    // Index 8 is T7. The station is the origin, so hypot gives back the distance used: the
    // inserted 555 and not T7's own 107.
    EXPECT_NEAR(std::hypot(fs.Points[8]->X, fs.Points[8]->Y), 555.0, 1e-9);
    EXPECT_NEAR(std::hypot(fs.Points[30]->X, fs.Points[30]->Y), 129.0, 1e-9);
    EXPECT_NEAR(fs.Points[10]->X, 109.0 * std::cos(Angle::DMS2RAD(90.0)), 1e-9);
    EXPECT_NEAR(fs.Points[10]->Y, 109.0, 1e-9);
}

TEST(FreeStation, ReadingsBelowTheReferenceWrapAround) {
    SurveyStationDataInfo st;
    st.StationName = "S";
    st.DirValues.push_back(Dir("S", "P", 350.0));
    st.DirValues.push_back(Dir("S", "Q", 80.0));  // 90° after P, across zero
    st.SideValus.push_back(Side("S", "P", 100.0));
    st.SideValus.push_back(Side("S", "Q", 200.0));
    FreeStation fs(&st);
    ASSERT_EQ(fs.Points.size(), 3u);
    // 80° − 350° = −270°, the same direction as 90°, so Q lies on the Y axis at its full 200 m.
    EXPECT_NEAR(fs.Points[2]->X, 0.0, 1e-9);
    EXPECT_NEAR(fs.Points[2]->Y, 200.0, 1e-9);
}

TEST(CommonCoord, PairsEachOldPointWithTheFirstNewPointOfItsName) {
    Point2D a{"A", 1, 1}, b{"B", 2, 2}, c{"C", 3, 3};
    // The names "a" and "C " differ from A and C only by case and by a trailing blank; neither may
    // match, so C stays without a partner.
    Point2D b1{"B", 20, 20}, b2{"B", 30, 30}, a1{"A", 10, 10}, lower{"a", 0, 0}, blank{"C ", 0, 0};
    CommonCoord cc({&a, &b, &c}, {&b1, &lower, &b2, &blank, &a1});
    ASSERT_EQ(cc.OldPoints.size(), 2u);
    EXPECT_EQ(cc.OldPoints[0], &a);
    EXPECT_EQ(cc.NewPoints[0], &a1);
    EXPECT_EQ(cc.OldPoints[1], &b);
    EXPECT_EQ(cc.NewPoints[1], &b1);  // first of the two B, not the second

    // The indexed path for long partner lists gives the same pairs.
    std::vector<Point2D> many;
    for (int i = 0; i < 40; ++i) many.push_back(Point2D{Numbered("N", i), double(i), 0});
    many.push_back(Point2D{"B", 7, 7});
    many.push_back(Point2D{"B", 8, 8});
    std::vector<Point2D*> newLS;
    // The addresses are taken only after the vector is complete, since a later push_back could
    // move the points and leave these pointers dangling.
    for (auto& p : many) newLS.push_back(&p);
    Point2D n5{"N5", 0, 0};
    // C has no partner and the null entry is skipped, which leaves two pairs in the order of the
    // old list: B, then N5.
    CommonCoord big({&b, &c, &n5, nullptr}, newLS);
    ASSERT_EQ(big.OldPoints.size(), 2u);
    EXPECT_EQ(big.NewPoints[0]->X, 7.0);
    EXPECT_EQ(big.NewPoints[1]->PointName, "N5");
    CommonCoord empty;
    EXPECT_TRUE(empty.OldPoints.empty());
    EXPECT_TRUE(empty.NewPoints.empty());
}
