/*
 * Pins the conversions between radians, degrees, arc seconds and the packed form ddd.mmss, where
 * 30.3 means 30 degrees 30 minutes. Fixed figures come first, then the behaviour just below a full
 * minute, a round trip over the circle and the test for valid packed readings. DMS2RAD lifts its
 * result by 1e-7 arc second, which shows in several expected values.
 */
#include "foundation/Angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Quenor_Engine::Angle;
using Quenor_Engine::PI;

TEST(Angle, ExactFigures) {
    struct Case {
        const char* what;
        double got;
        double expected;
    };
    // 30.3 stands for 30.5 degrees, or 0.53232542185827 rad; the lift, about 4.85e-13 rad,
    // accounts for the remaining digits. For -30.3 it acts away from zero, so only the sign
    // differs.
    const Case cases[] = {
        {"DMS2RAD(30.3)", Angle::DMS2RAD(30.3), 0.5323254218587553},
        {"DMS2RAD(-30.3) is symmetric", Angle::DMS2RAD(-30.3), -0.5323254218587553},
        {"RAD2DMS(DMS2RAD(120.3015)) keeps the 1e-7 lift", Angle::RAD2DMS(Angle::DMS2RAD(120.3015)), 120.30150000000998},
        {"RAD2DMS(30.5 deg)", Angle::RAD2DMS(30.5 * PI / 180.0), 30.3},
        {"RADToDegree uses pi to 12 decimals", Angle::RADToDegree(1.0), 57.29577951309679},
        {"RADToDegree(pi)", Angle::RADToDegree(PI), 180.00000000004545},
        {"DMS2RAD(0.0001) is 1.0000001 arc second", Angle::RAD2SEC(Angle::DMS2RAD(0.0001)), 1.0000001},
        {"RAD2SEC(1)", Angle::RAD2SEC(1.0), 206264.80624709636},
        {"SEC2RAD(rho)", Angle::SEC2RAD(206264.80624709636), 1.0},
    };
    // EXPECT_DOUBLE_EQ tolerates 4 units in the last place. The EXPECT_EQ lines below tolerate
    // none, so a rearranged formula that rounds differently fails there.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.expected) << c.what;
    // The figures given to the last digit are met exactly.
    EXPECT_EQ(Angle::DMS2RAD(30.3), 0.5323254218587553);
    EXPECT_EQ(Angle::RAD2DMS(Angle::DMS2RAD(120.3015)), 120.30150000000998);
    EXPECT_EQ(Angle::RADToDegree(1.0), 57.29577951309679);
    EXPECT_EQ(Angle::RADToDegree(PI), 180.00000000004545);
    EXPECT_EQ(Angle::RAD2DMS(30.5 * PI / 180.0), 30.3);
    EXPECT_EQ(Angle::RAD2SEC(Angle::DMS2RAD(0.0001)), 1.0000001);
}

TEST(Angle, SecondsAreNeverCarriedIntoMinutes) {
    // 10°59'59.9999" stays below the full minute instead of becoming 11°00'.
    const double rad = (10.0 * 3600 + 59 * 60 + 59.9999) / 206264.80624709636;
    const double dms = Angle::RAD2DMS(rad);
    EXPECT_LT(dms, 11.0);
    EXPECT_NEAR(dms, 10.59599999, 1e-8);
}

TEST(Angle, RoundTripOverTheCircle) {
    for (int deg = 0; deg < 360; deg += 7)
        for (int min = 0; min < 60; min += 13)
            for (double sec : {0.0, 1.5, 30.25, 59.5}) {
                // 7 degrees 13 minutes 30.25 seconds becomes 7 + 0.13 + 0.003025 = 7.133025.
                const double dms = deg + min / 100.0 + sec / 10000.0;
                // In packed form 1e-9 is 1e-5 arc second, a hundred times the lift.
                EXPECT_NEAR(Angle::RAD2DMS(Angle::DMS2RAD(dms)), dms, 1e-9) << dms;
            }
}

// Readings are packed ddd.mmss on a circle; a value whose minutes or seconds reach 60, or outside
// [0, 360) degrees, is not one (DMS2RAD would carry it silently into the next unit).
TEST(Angle, ValidPackedReadings) {
    struct Case {
        double dms;
        bool valid;
        const char* reason;
    };
    const Case cases[] = {
        {0.0, true, "zero"},
        {123.4530, true, "123°45′30″"},
        {359.5959999, true, "just below a full circle"},
        {45.5959999999, true, "59.99…″ stored below a whole second"},
        {30.3, true, "30°30′ (stored as 30.299999…)"},
        {45.2960, false, "60 seconds, stored as 45.29599999…"},
        {45.5960, false, "59′60″"},
        {45.7500, false, "75 minutes"},
        {10.30755, false, "75.5 seconds"},
        {400.0, false, "400 degrees"},
        {360.0, false, "a full circle is 0"},
        {-10.0, false, "negative"},
        {std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
        {std::numeric_limits<double>::infinity(), false, "infinite"},
    };
    // 45.5959999999 means 59.999999 seconds and must pass, while 45.2960 is stored a rounding
    // error below 60 seconds and must not. Any tolerance in the check has to lie between these two
    // distances.
    for (const auto& c : cases) EXPECT_EQ(Angle::IsValidDMS(c.dms), c.valid) << c.reason;
}
