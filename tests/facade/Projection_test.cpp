// MTransverseMercator: the stated figures where the stated class gives them, zones, false easting and
// zone prefix, and the range rule (false and NaN for a point out of range, NaN pairs counted in arrays).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "facade/Quenor.h"

namespace {

using namespace Quenor;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TransverseMercator, GaussSeriesGivesTheStatedFiguresInItsRange) {
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> lat(-89.0, 89.0), dl(-6.0, 6.0);
    for (auto type : {MEllipsoidType::MWGS84, MEllipsoidType::MBEIJIN54, MEllipsoidType::MXIAN80, MEllipsoidType::MCGCS2000}) {
        MGaussProjection stated(type, 117.0);
        MTransverseMercator grid(type, 117.0);
        for (int i = 0; i < 20000; ++i) {
            const double B = lat(rng), L = 117.0 + dl(rng);
            double sx, sy, gx, gy, sb, sl, gb, gl;
            stated.BLToXY(B, L, sx, sy);
            ASSERT_TRUE(grid.BLToXY(B, L, gx, gy));
            ASSERT_TRUE(SameBits(sx, gx) && SameBits(sy, gy)) << B << " " << L;
            stated.XYToBL(sx, sy, sb, sl);
            ASSERT_TRUE(grid.XYToBL(sx, sy, gb, gl)) << sx << " " << sy;
            ASSERT_TRUE(SameBits(sb, gb) && SameBits(sl, gl));
        }
        double x, y;  // −0 easting on the central meridian west side stays −0, as the stated class gives it
        ASSERT_TRUE(grid.BLToXY(30.0, 117.0, x, y));
        double sx, sy;
        stated.BLToXY(30.0, 117.0, sx, sy);
        EXPECT_TRUE(SameBits(y, sy));
    }
}

struct ZoneCase {
    int width;
    double lng;
    int zone;
    double cm;
};

TEST(TransverseMercator, ZonesOfTheChineseNumbering) {
    const ZoneCase cases[] = {
        {6, 117.0, 20, 117.0}, {6, 114.0, 20, 117.0}, {6, 119.999, 20, 117.0}, {6, 120.0, 21, 123.0},
        {6, 0.0, 1, 3.0},      {6, -0.5, 60, -3.0},   {6, 359.5, 60, -3.0},    {6, -177.0, 31, -177.0},
        {6, 180.0, 31, -177.0}, {3, 117.0, 39, 117.0}, {3, 115.5, 39, 117.0},   {3, 115.4999, 38, 114.0},
        {3, 118.5, 40, 120.0}, {3, 1.4, 120, 0.0},    {3, -1.5, 120, 0.0},     {3, 178.5, 60, 180.0},
    };
    for (const ZoneCase& c : cases) {
        EXPECT_EQ(MTransverseMercator::ZoneOf(c.width, c.lng), c.zone) << c.width << " " << c.lng;
        EXPECT_EQ(MTransverseMercator::ZoneCenterMeridian(c.width, c.zone), c.cm) << c.width << " " << c.zone;
    }
    EXPECT_THROW(MTransverseMercator::ZoneOf(4, 117.0), Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator::ZoneOf(6, NAN), Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator::ZoneCenterMeridian(6, 61), Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator::ZoneCenterMeridian(3, 0), Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator(MEllipsoidType::MCGCS2000, 6, 0, MProjectionSeries::MGaussSeries, 0, false),
                 Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator(MEllipsoidType::MCGCS2000, NAN), Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator(MEllipsoidType::MCGCS2000, 117.0, MProjectionSeries::MGaussSeries, INFINITY),
                 Host::ArgumentError);
    EXPECT_THROW(MTransverseMercator(MEllipsoidType::MCGCS2000, 117.0, static_cast<MProjectionSeries>(2)),
                 Host::ArgumentError);
}

TEST(TransverseMercator, FalseEastingAndZonePrefix) {
    for (auto series : {MProjectionSeries::MGaussSeries, MProjectionSeries::MKrugerSeries}) {
        MTransverseMercator bare(MEllipsoidType::MCGCS2000, 117.0, series);
        MTransverseMercator fe(MEllipsoidType::MCGCS2000, 117.0, series, 500000.0);
        MTransverseMercator zoned(MEllipsoidType::MCGCS2000, 6, 20, series, 500000.0, true);
        EXPECT_EQ(zoned.get_CenterMeridian(), 117.0);
        EXPECT_EQ(zoned.get_Zone(), 20);
        EXPECT_TRUE(zoned.get_ZonePrefix());
        EXPECT_EQ(zoned.get_Series(), series);
        double x0, y0, x1, y1, x2, y2, b, l;
        ASSERT_TRUE(bare.BLToXY(30.0, 115.0, x0, y0));
        ASSERT_TRUE(fe.BLToXY(30.0, 115.0, x1, y1));
        ASSERT_TRUE(zoned.BLToXY(30.0, 115.0, x2, y2));
        EXPECT_EQ(x1, x0);
        EXPECT_EQ(y1, y0 + 500000.0);
        EXPECT_EQ(x2, x0);
        EXPECT_EQ(y2, y0 + 20500000.0);
        EXPECT_GT(y2, 20300000.0);
        ASSERT_TRUE(zoned.XYToBL(x2, y2, b, l));
        EXPECT_NEAR(b, 30.0, 1e-9);
        EXPECT_NEAR(l, 115.0, 1e-9);
        // Another zone's number before the easting is not this zone's point.
        EXPECT_FALSE(zoned.XYToBL(x2, y2 + 1000000.0, b, l));
        EXPECT_TRUE(std::isnan(b) && std::isnan(l));
        // With the prefix the easting must keep to its six digits: 5.9° west is 570 km west of 500 km.
        EXPECT_FALSE(zoned.BLToXY(0.0, 111.1, x2, y2));
        EXPECT_TRUE(fe.BLToXY(0.0, 111.1, x1, y1));
        EXPECT_LT(y1, 0.0);
    }
}

TEST(TransverseMercator, ConvergenceAndScale) {
    MTransverseMercator gauss(MEllipsoidType::MWGS84, 117.0);
    MTransverseMercator kruger(MEllipsoidType::MWGS84, 117.0, MProjectionSeries::MKrugerSeries);
    double x, y, g, k, b, l, g2, k2;
    ASSERT_TRUE(kruger.BLToXYWithScale(40.0, 120.0, x, y, g, k));
    // γ ≈ Δλ·sin φ and k ≈ 1 + y²/(2R²) near the central meridian.
    EXPECT_NEAR(g, 3.0 * std::sin(40.0 * M_PI / 180), 0.01);
    EXPECT_NEAR(k, 1.0 + y * y / (2 * 6371000.0 * 6371000.0), 2e-5);
    ASSERT_TRUE(kruger.XYToBLWithScale(x, y, b, l, g2, k2));
    EXPECT_NEAR(g2, g, 1e-12);
    EXPECT_NEAR(k2, k, 1e-14);
    ASSERT_TRUE(gauss.BLToXYWithScale(40.0, 120.0, x, y, g2, k2));
    EXPECT_EQ(g2, g);  // the same point: Krüger's convergence and scale
    EXPECT_EQ(k2, k);
    EXPECT_FALSE(gauss.BLToXYWithScale(40.0, 130.0, x, y, g2, k2));
    EXPECT_TRUE(std::isnan(g2) && std::isnan(k2));
}

/// Every refusal through the facade: false and NaN outputs.
struct Refused {
    const char* why;
    MProjectionSeries series;
    bool inverse;
    double a, b;
};

TEST(TransverseMercator, RefusesPointsOutOfRange) {
    const auto G = MProjectionSeries::MGaussSeries, K = MProjectionSeries::MKrugerSeries;
    const Refused cases[] = {
        {"latitude beyond 90", G, false, 90.5, 117.0},
        {"latitude beyond -90", K, false, -90.0000001, 117.0},
        {"longitude 6.001 from the meridian (Gauss)", G, false, 30.0, 123.001},
        {"longitude 35.001 from the meridian (Kruger)", K, false, 30.0, 81.999},
        {"longitude not a number", G, false, 30.0, NAN},
        {"latitude infinite", K, false, INFINITY, 117.0},
        {"northing beyond the pole (Gauss)", G, true, 10002000.0, 0.0},
        {"northing beyond the pole (Kruger)", K, true, -10002000.0, 0.0},
        {"the program's old example: easting far outside the zone", G, true, 3320113.0, 20210474.0},
        {"easting outside the Gauss zone's reach", G, true, 3000000.0, 700000.0},
        {"easting outside Kruger's reach", K, true, 0.0, 4200000.0},
        {"near the pole, far in longitude", G, true, 9990000.0, 300000.0},
        {"northing not a number", K, true, NAN, 0.0},
    };
    for (const Refused& c : cases) {
        MTransverseMercator p(MEllipsoidType::MCGCS2000, 117.0, c.series);
        double r1 = 0, r2 = 0;
        EXPECT_FALSE(c.inverse ? p.XYToBL(c.a, c.b, r1, r2) : p.BLToXY(c.a, c.b, r1, r2)) << c.why;
        EXPECT_TRUE(std::isnan(r1) && std::isnan(r2)) << c.why;
    }
    // The stated class itself still converts whatever it is given.
    MGaussProjection stated(MEllipsoidType::MCGCS2000, 117.0);
    double lat, lng;
    stated.XYToBL(3320113.0, 20210474.0, lat, lng);
    EXPECT_TRUE(std::isfinite(lat));
    // Limits as documented.
    MTransverseMercator g(MEllipsoidType::MCGCS2000, 117.0), k(MEllipsoidType::MCGCS2000, 117.0, K);
    EXPECT_EQ(g.get_LongitudeLimit(), 6.0);
    EXPECT_EQ(k.get_LongitudeLimit(), 35.0);
    EXPECT_NEAR(g.get_NorthingLimit(), 10001965.7, 0.1);
    EXPECT_NEAR(k.get_NorthingLimit(), 10001965.7, 0.1);
    EXPECT_NEAR(g.get_EastingLimit(), 669149.3, 0.1);  // the 6th meridian on the equator
    EXPECT_NEAR(k.get_EastingLimit(), 4166056, 1);
}

TEST(TransverseMercator, ArraysAreThePerPointCallsWithRefusalsCounted) {
    MTransverseMercator p(MEllipsoidType::MCGCS2000, 117.0, MProjectionSeries::MKrugerSeries, 500000.0);
    const std::vector<double> lat{30.0, 95.0, -20.0, 10.0, NAN}, lng{118.0, 117.0, 100.0, 160.0, 117.0};
    Host::Array<double> x, y, b, l;
    EXPECT_EQ(p.BLToXYArray(lat, lng, x, y), 3);  // beyond the pole, 43° off, NaN
    ASSERT_EQ(x->size(), 5u);
    for (std::size_t i = 0; i < lat.size(); ++i) {
        double px, py;
        const bool ok = p.BLToXY(lat[i], lng[i], px, py);
        EXPECT_EQ(ok, !std::isnan((*x)[i]));
        if (ok) {
            EXPECT_TRUE(SameBits(px, (*x)[i]) && SameBits(py, (*y)[i]));
        }
    }
    EXPECT_EQ(p.XYToBLArray(x, y, b, l), 3);
    EXPECT_NEAR((*b)[2], -20.0, 1e-11);
    EXPECT_NEAR((*l)[2], 100.0, 1e-11);
    EXPECT_THROW(p.BLToXYArray(std::nullopt, lng, x, y), Host::NullReferenceError);
    EXPECT_THROW(p.XYToBLArray(x, std::vector<double>{1.0}, b, l), Host::ArgumentError);
    Host::Array<double> empty = std::vector<double>{};
    EXPECT_EQ(p.BLToXYArray(empty, empty, x, y), 0);
    EXPECT_TRUE(x->empty());
    p.Dispose();
    EXPECT_THROW(p.BLToXYArray(lat, lng, x, y), Host::InvalidOperationError);
    double a, c;
    EXPECT_THROW(p.BLToXY(30, 117, a, c), Host::InvalidOperationError);
}

}  // namespace
