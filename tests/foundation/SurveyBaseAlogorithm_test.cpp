#include "foundation/SurveyBaseAlogorithm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Angle.h"

using namespace Quenor_Engine;
using S = SurveyBaseAlogorithm;

namespace {
Point2D P(const char* name, double x, double y) {
    Point2D p;
    p.PointName = name;
    p.X = x;
    p.Y = y;
    return p;
}
}  // namespace

TEST(SurveyBaseAlogorithm, Azimuths) {
    struct Case {
        double dx, dy, expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 4.71238898038469, "coincident points give 3pi/2"},
        {1e-11, 5, 1.5707963267948966, "|dx| < 1e-10 is parallel to Y"},
        {1e-11, -5, 4.71238898038469, "parallel to Y, pointing west"},
        {-1, 0, PI, "due south"},
        {1, -1, 5.497787143782138, "fourth quadrant"},
        {1, 1, PI / 4, "first quadrant"},
        {-1, 1, 3 * PI / 4, "second quadrant"},
        {-1, -1, 5 * PI / 4, "third quadrant"},
    };
    for (const auto& c : cases) EXPECT_EQ(S::CalculteAzimuth(c.dx, c.dy), c.expected) << c.why;
    const Point2D a = P("A", 10, 10), b = P("B", 11, 9);
    EXPECT_EQ(S::CalculteAzimuth(&a, &b), 5.497787143782138);
    EXPECT_EQ(S::CalculteAzimuth(10.0, 10.0, 11.0, 9.0), 5.497787143782138);
}

TEST(SurveyBaseAlogorithm, DistancesAndNullPoints) {
    const Point2D a = P("A", 0, 0), b = P("B", 3, 4);
    EXPECT_EQ(S::CalDistance(&a, &b), 5.0);
    EXPECT_EQ(S::CalDistance(nullptr, &b), 0.0);
    EXPECT_EQ(S::CalDistance(&a, nullptr), 0.0);
    EXPECT_EQ(S::CalDistance(1.0, 1.0, 4.0, 5.0), 5.0);
}

TEST(SurveyBaseAlogorithm, MaxIndexCosineAndDirectionDifferences) {
    const double v[] = {3, 5, 5};
    EXPECT_EQ(S::GetMaxValueIndex(v, 3), 1);
    EXPECT_EQ(S::GetMaxValueIndex(v, 1), 0);
    EXPECT_EQ(S::CosineTheoremCaclute(100, 100, 0, 60), 100.00000000000001);
    // hz2 < hz1: the angle is taken as hz2 - hz1 + 360 deg, so 300 deg apart is the same triangle as 60.
    EXPECT_NEAR(S::CosineTheoremCaclute(100, 100, 60, 0), 100.0, 1e-9);
    EXPECT_EQ(S::GetDblA(0, 3 * PI / 2), PI / 2);
    EXPECT_EQ(S::GetDeltaAnzimuth(3 * PI / 2, 0), PI / 2);
    EXPECT_NEAR(S::GetDblA(1.0, 0.5), 0.5, 1e-15);
    const Point2D a = P("A", 0, 0), b = P("B", 1, 0), c = P("C", 1, 1);
    EXPECT_EQ(S::CounterClockWise(&a, &b, &c), 1.0);
}

TEST(SurveyBaseAlogorithm, PolarPositioning) {
    const Point2D st = P("S", 100, 200), orient = P("O", 200, 200);  // orientation due north
    auto p = S::Polarpositioning(&st, &orient, 50.0, PI / 2);         // turned 90 deg: due east
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->PointName.empty());
    EXPECT_NEAR(p->X, 100.0, 1e-12);
    EXPECT_NEAR(p->Y, 250.0, 1e-12);
    // Azimuth 3pi/2 plus 3pi/2 exceeds 2pi and is reduced once.
    const Point2D west = P("W", 100, 100);
    auto q = S::Polarpositioning(&st, &west, 10.0, 3 * PI / 2);
    EXPECT_NEAR(q->X, 90.0, 1e-12);
    EXPECT_NEAR(q->Y, 200.0, 1e-12);
}

TEST(SurveyBaseAlogorithm, FoundDirAndSidTakeTheFirstMatch) {
    SurveyStationDataInfo st;
    st.StationName = "S";
    const std::pair<std::string, double> readings[] = {{"A", 10.0}, {"B", 20.0}, {"A", 30.0}};
    for (const auto& [name, value] : readings) {
        auto d = std::make_unique<SurveyDirectData>();
        d->StationName = st.StationName;
        d->TargetName = name;
        d->DirValue = value;
        st.DirValues.push_back(std::move(d));
    }
    auto side = std::make_unique<SurveySideData>();
    side->TargetName = readings[1].first;  // "B"
    side->SideValue = 123.4;
    st.SideValus.push_back(std::move(side));

    double dir = -1;
    EXPECT_TRUE(S::FoundDir(&st, "A", dir));
    EXPECT_EQ(dir, 10.0);
    dir = -1;
    EXPECT_FALSE(S::FoundDir(&st, "a", dir)) << "names compare byte for byte";
    EXPECT_EQ(dir, -1);
    double s = -1;
    EXPECT_TRUE(S::FoundSid(&st, "B", s));
    EXPECT_EQ(s, 123.4);
    s = -1;
    EXPECT_FALSE(S::FoundSid(&st, "A", s));
    EXPECT_EQ(s, -1);

    // The station record copies deeply.
    SurveyStationDataInfo copy(st);
    st.DirValues[0]->DirValue = 99;
    EXPECT_EQ(copy.DirValues[0]->DirValue, 10.0);
}
