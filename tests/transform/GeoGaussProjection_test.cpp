/*
 * Checks the forward Gauss projection (BLToXY, degrees to metres) and its inverse (XYToBL) against
 * fixed constants, reference figures, east-west symmetry and round trips. The ellipsoid and
 * central meridian given at construction serve both directions; x runs along that meridian and y
 * is the signed distance east of it, with no constant added. CalCenterMeridian gives the meridian
 * arc for a latitude in radians and CalCulateBf undoes it by iteration, so the two are also tested
 * against each other, including inputs on which the iteration cannot settle.
 */
#include "transform/GeoGaussProjection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Quenor_Engine::EllipsoidParam;
using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoGaussProjection;

namespace {

// EllipsoidsDiffer walks this array with a fixed bound of 4, so an added ellipsoid needs that
// test's bounds and result array changed too.
constexpr EllipsoidType kAll[] = {EllipsoidType::WGS84, EllipsoidType::BEIJIN54, EllipsoidType::XIAN80,
                                  EllipsoidType::CGCS2000};

// Values outside the named enumerators, here 7 and -1, yield the CGCS2000 constants instead of
// failing. The comparisons are exact, which is why the XIAN80 flattening is written as the
// quotient (a − b) / a and not as a rounded literal.
TEST(EllipsoidParam, Constants) {
    struct Case {
        EllipsoidType type;
        double a, b, f;
    } cases[] = {
        {EllipsoidType::WGS84, 6378137.0, 6356752.31424518, 0.00335281066474748},
        {EllipsoidType::BEIJIN54, 6378245.0, 6356863.018773, 0.00335232986926658},
        {EllipsoidType::XIAN80, 6378140.0, 6356755.2881575, (6378140.0 - 6356755.2881575) / 6378140.0},
        {EllipsoidType::CGCS2000, 6378137.0, 6356752.31414036, 0.00335281068118232},
        {static_cast<EllipsoidType>(7), 6378137.0, 6356752.31414036, 0.00335281068118232},
        {static_cast<EllipsoidType>(-1), 6378137.0, 6356752.31414036, 0.00335281068118232},
    };
    for (const auto& c : cases) {
        EllipsoidParam e(c.type);
        EXPECT_EQ(e.LongAxis, c.a);
        EXPECT_EQ(e.ShortAxis, c.b);
        EXPECT_EQ(e.Alfa, c.f);
    }
    EllipsoidParam zero;
    EXPECT_EQ(zero.LongAxis, 0.0);
    EXPECT_EQ(zero.ShortAxis, 0.0);
    EXPECT_EQ(zero.Alfa, 0.0);
    EllipsoidParam given(1.0, 2.0, 3.0);
    EXPECT_EQ(given.ShortAxis, 2.0);
    GeoGaussProjection p(EllipsoidType::BEIJIN54, 117.0);
    EXPECT_EQ(p.Rho, 206264.8062471);
    EXPECT_EQ(p.Pi, 3.141592653589793);
    EXPECT_EQ(p.CenterMeridian, 117.0);
    EXPECT_EQ(p.Ellipsoid.LongAxis, 6378245.0);
}

TEST(GeoGaussProjection, KnownFigures) {
    GeoGaussProjection onMeridian(EllipsoidType::CGCS2000, 0.0);
    double x, y;
    onMeridian.BLToXY(0.0, 0.0, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    double lat, lng;
    onMeridian.XYToBL(0.0, 0.0, lat, lng);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lng, 0.0);

    // Meridian arc to 30° on CGCS2000.
    onMeridian.BLToXY(30.0, 0.0, x, y);
    EXPECT_NEAR(x, 3320113.398, 5e-4);
    EXPECT_EQ(y, 0.0);
    // On the central meridian x is exactly the arc length. The degrees are converted with this
    // order of operations because a differently rounded angle could break the exact comparison.
    EXPECT_EQ(x, onMeridian.CalCenterMeridian(30.0 * 2.0 * 3.141592653589793 / 360.0));

    GeoGaussProjection cm114(EllipsoidType::CGCS2000, 114.0);
    cm114.BLToXY(30.0, 117.0, x, y);
    // Three degrees off the meridian, x at latitude 30° is 3323905.466 − 3320113.398 = 3792.068 m
    // longer than the arc, since parallels bend towards the pole on the plane.
    EXPECT_NEAR(x, 3323905.466, 5e-4);
    EXPECT_NEAR(y, 289525.463, 5e-4);
    cm114.XYToBL(x, y, lat, lng);
    EXPECT_NEAR(lat, 30.0, 1e-9);
    EXPECT_NEAR(lng, 117.0, 1e-9);
}

TEST(GeoGaussProjection, WestIsTheMirrorOfEast) {
    for (EllipsoidType type : kAll) {
        GeoGaussProjection p(type, 111.0);
        for (double lat : {0.5, 23.0, 41.7, 59.9}) {
            double xe, ye, xw, yw;
            // Both longitudes lie 2.25° from 111 and are exact in binary, so the two offsets
            // differ in sign alone and the results can be compared without a tolerance.
            p.BLToXY(lat, 113.25, xe, ye);
            p.BLToXY(lat, 108.75, xw, yw);
            EXPECT_GT(ye, 0.0);
            EXPECT_EQ(yw, -ye);
            EXPECT_EQ(xw, xe);
        }
    }
}

TEST(GeoGaussProjection, EllipsoidsDiffer) {
    double xs[4];
    for (int i = 0; i < 4; ++i) {
        double y;
        GeoGaussProjection(kAll[i], 120.0).BLToXY(36.0, 121.5, xs[i], y);
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(xs[i], xs[j]) << i << " " << j;
    double x7, y7, x3, y3;
    GeoGaussProjection(static_cast<EllipsoidType>(7), 120.0).BLToXY(36.0, 121.5, x7, y7);
    GeoGaussProjection(EllipsoidType::CGCS2000, 120.0).BLToXY(36.0, 121.5, x3, y3);
    EXPECT_EQ(x7, x3);
    EXPECT_EQ(y7, y3);
}

// Forward then inverse returns the start within 1e-9° over latitudes 0…60° and up to 3° either side
// of the central meridian, on every ellipsoid.
TEST(GeoGaussProjection, RoundTrip) {
    double worst = 0.0;
    for (EllipsoidType type : kAll)
        for (double cm : {75.0, 105.0, 135.0}) {
            GeoGaussProjection p(type, cm);
            for (int i = 0; i <= 120; ++i)
                for (int j = -12; j <= 12; ++j) {
                    // Half and quarter degree steps are exact in binary, so the start values add
                    // no rounding of their own. The grid has 4 · 3 · 121 · 25 = 36300 points.
                    const double lat = i * 0.5;
                    const double lng = cm + j * 0.25;
                    double x, y, lat2, lng2;
                    p.BLToXY(lat, lng, x, y);
                    p.XYToBL(x, y, lat2, lng2);
                    worst = std::fmax(worst, std::fmax(std::fabs(lat2 - lat), std::fabs(lng2 - lng)));
                }
        }
    EXPECT_LT(worst, 1e-9);
}

// The footpoint iteration ends only when two values agree within 1e-15 rad. NaN and infinite x never
// agree; some x of many Earth sizes alternate for good between neighbouring doubles (291487013.32568765 m
// was followed for 100000 steps). All must end; realistic x take about six steps.
TEST(GeoGaussProjection, FootpointIterationIsBounded) {
    GeoGaussProjection p(EllipsoidType::CGCS2000, 0.0);
    // Non-finite input comes back as NaN, so callers can detect it from the result.
    EXPECT_TRUE(std::isnan(p.CalCulateBf(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(p.CalCulateBf(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(p.CalCulateBf(-std::numeric_limits<double>::infinity())));
    for (double x : {291487013.32568765, 9915211809.2763329, 1e30, -4e12}) {
        const double bf = p.CalCulateBf(x);
        ASSERT_TRUE(std::isfinite(bf)) << x;
        // The ratio is compared because neighbouring doubles near 1e30 lie about 1.4e14 apart,
        // which makes a tolerance in metres meaningless there. The realistic x below are held to
        // 1e-8 m instead.
        EXPECT_NEAR(p.CalCenterMeridian(bf) / x, 1.0, 1e-12) << x;
    }
    for (double x : {0.0, 1234.5, 3320113.398, -5e6, 9.9e6}) {
        const double bf = p.CalCulateBf(x);
        EXPECT_NEAR(p.CalCenterMeridian(bf), x, 1e-8) << x;
    }
    double lat, lng;
    // A NaN x spoils both outputs, the longitude too, although y is finite.
    p.XYToBL(std::numeric_limits<double>::quiet_NaN(), 1000.0, lat, lng);
    EXPECT_TRUE(std::isnan(lat));
    EXPECT_TRUE(std::isnan(lng));
}

}  // namespace
