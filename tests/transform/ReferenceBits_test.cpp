// The Gauss projection and the web-map conversions against verbatim copies of their earlier, plain
// implementations (every sine from the C library, no shortcuts): the results must agree to the bit on
// random points of every ellipsoid and zone width, over the China rectangle and beyond it, and on the
// edge values (central meridian, equator, poles, huge, infinite and NaN inputs). Also the sine brackets
// the faster code relies on, against the C library itself.
//
// QUENOR_REFERENCE_POINTS in the environment sets the number of random points per case (default
// 200000; the one-off proof run uses 1000000).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/Angle.h"
#include "transform/GeoCoordTransfer.h"
#include "transform/GeoGaussProjection.h"
#include "transform/SineBounds.h"
#include "ReferenceTransform.h"

namespace {

using Quenor_Engine::Angle;
using Quenor_Engine::EllipsoidType;
using Quenor_Engine::GeoCoordTransfer;
using Quenor_Engine::GeoGaussProjection;
using Series = Quenor_Engine::GeoGaussProjection::Series;


// ---- Helpers --------------------------------------------------------------------------------------

std::size_t PointsPerCase() {
    if (const char* n = std::getenv("QUENOR_REFERENCE_POINTS")) {
        const long v = std::strtol(n, nullptr, 10);
        if (v > 0 && v <= 100000000) return static_cast<std::size_t>(v);
    }
    return 200000;
}

/// Same bits (NaNs of either sign and payload count as equal: both are "no number").
bool SameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Mismatches {
    std::size_t count = 0;
    double firstIn[2] = {0, 0};
    void Note(double a, double b) {
        if (count++ == 0) {
            firstIn[0] = a;
            firstIn[1] = b;
        }
    }
};

constexpr EllipsoidType kEllipsoids[] = {EllipsoidType::WGS84, EllipsoidType::BEIJIN54, EllipsoidType::XIAN80,
                                         EllipsoidType::CGCS2000};

const double kSpecial[] = {0.0,
                           -0.0,
                           1e-300,
                           -1e-300,
                           5e-324,
                           1.0,
                           -1.0,
                           1e6,
                           -1e6,
                           1e7,
                           -1e7,
                           1.0001965729e7,  // about the meridian quadrant
                           -1.0001965729e7,
                           2e7,
                           4e7,
                           1e9,
                           1e12,
                           -1e15,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};

// ---- Gauss projection -----------------------------------------------------------------------------

struct ProjectionCase {
    EllipsoidType type;
    double zoneHalfWidth;  // degrees either side of the central meridian
};

class ProjectionBits : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectionBits, RandomPointsOfTheZoneAndBeyond) {
    const auto [type, half] = GetParam();
    const double cm = 117.0;
    GeoGaussProjection p(type, cm);
    const Series s = Series::Of(p.Ellipsoid.LongAxis, p.Ellipsoid.ShortAxis);
    std::mt19937_64 rng(1000 + static_cast<int>(type) * 10 + static_cast<int>(half));
    std::uniform_real_distribution<double> lat(-89.9, 89.9), dl(-half, half);
    std::uniform_real_distribution<double> rawX(-2.2e7, 2.2e7), rawY(-2e6, 2e6);
    Mismatches inverse, forward;
    const std::size_t n = PointsPerCase();
    for (std::size_t i = 0; i < n; ++i) {
        // Mostly plane points of geodetic points of the zone; every eighth an arbitrary plane point
        // (beyond the poles and the zone included).
        double B = lat(rng), L = cm + dl(rng), x, y;
        reference::Forward(s, p.Rho, p.Pi, cm, B, L, x, y);
        double gx, gy;
        p.BLToXY(B, L, gx, gy);
        if (!SameBits(x, gx) || !SameBits(y, gy)) forward.Note(B, L);
        if (i % 8 == 7) {
            x = rawX(rng);
            y = rawY(rng);
        }
        double rLat, rLng, gLat, gLng;
        reference::Inverse(s, cm, x, y, rLat, rLng);
        p.XYToBL(x, y, gLat, gLng);
        if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) inverse.Note(x, y);
    }
    EXPECT_EQ(inverse.count, 0u) << "first at x " << inverse.firstIn[0] << " y " << inverse.firstIn[1];
    EXPECT_EQ(forward.count, 0u) << "first at lat " << forward.firstIn[0] << " lng " << forward.firstIn[1];
}

TEST_P(ProjectionBits, ArrayFormInLockstep) {
    // The array form computes two points at once: every element as the reference gives it, odd counts
    // included, with the arbitrary plane points (beyond the poles, NaN) among them.
    const auto [type, half] = GetParam();
    const double cm = 117.0;
    const GeoGaussProjection p(type, cm);
    const Series s = Series::Of(p.Ellipsoid.LongAxis, p.Ellipsoid.ShortAxis);
    std::mt19937_64 rng(2000 + static_cast<int>(type) * 10 + static_cast<int>(half));
    std::uniform_real_distribution<double> lat(-89.9, 89.9), dl(-half, half);
    std::uniform_real_distribution<double> rawX(-2.2e7, 2.2e7), rawY(-2e6, 2e6);
    const std::size_t n = PointsPerCase() / 4 + 1;
    std::vector<double> x(n), y(n), gLat(n), gLng(n);
    for (std::size_t i = 0; i < n; ++i) {
        reference::Forward(s, p.Rho, p.Pi, cm, lat(rng), cm + dl(rng), x[i], y[i]);
        if (i % 8 == 7) {
            x[i] = rawX(rng);
            y[i] = rawY(rng);
        }
        if (i % 1001 == 500) x[i] = kSpecial[i % std::size(kSpecial)];
    }
    p.XYToBLArray(x.data(), y.data(), gLat.data(), gLng.data(), n);
    Mismatches bad;
    for (std::size_t i = 0; i < n; ++i) {
        double rLat, rLng;
        reference::Inverse(s, cm, x[i], y[i], rLat, rLng);
        if (!SameBits(rLat, gLat[i]) || !SameBits(rLng, gLng[i])) bad.Note(x[i], y[i]);
    }
    EXPECT_EQ(bad.count, 0u) << "first at x " << bad.firstIn[0] << " y " << bad.firstIn[1];
}

INSTANTIATE_TEST_SUITE_P(EveryEllipsoidAndZone, ProjectionBits,
                         ::testing::Values(ProjectionCase{EllipsoidType::WGS84, 1.5},
                                           ProjectionCase{EllipsoidType::WGS84, 3.0},
                                           ProjectionCase{EllipsoidType::BEIJIN54, 1.5},
                                           ProjectionCase{EllipsoidType::BEIJIN54, 3.0},
                                           ProjectionCase{EllipsoidType::XIAN80, 1.5},
                                           ProjectionCase{EllipsoidType::XIAN80, 3.0},
                                           ProjectionCase{EllipsoidType::CGCS2000, 1.5},
                                           ProjectionCase{EllipsoidType::CGCS2000, 3.0}));

TEST(ProjectionBits, FootpointAtTheLimitsOfItsEnclosure) {
    // Arcs where the footpoint is decided at the end of a cheap trajectory and where that hands over:
    // first arguments about 1e-3 rad and about 1.5 rad (the enclosure's limits), about 45° (the fastest
    // contraction), whole ranges at fine spacing (successive iterates near the 1e-15 tolerance), and the
    // array form over the same arcs.
    std::size_t bad = 0;
    for (auto type : kEllipsoids) {
        const GeoGaussProjection p(type, 105.0);
        const Series s = Series::Of(p.Ellipsoid.LongAxis, p.Ellipsoid.ShortAxis);
        const double perRadian = s.arcFactor * s.A;
        std::vector<double> xs;
        std::mt19937_64 rng(31 + static_cast<int>(type));
        for (double B0 : {1e-3, -1e-3, 1.5 - 2.0 * s.H, -(1.5 - 2.0 * s.H), 0.7853981633974483}) {
            std::uniform_real_distribution<double> near(-1e-6, 1e-6);
            for (int i = 0; i < 2000; ++i) xs.push_back((B0 + near(rng)) * perRadian);
            double x = B0 * perRadian;
            for (int i = 0; i < 200; ++i, x = std::nextafter(x, 0.0)) xs.push_back(x);
        }
        std::uniform_real_distribution<double> wide(-1.6, 1.6);
        for (std::size_t i = 0; i < PointsPerCase() / 4; ++i) xs.push_back(wide(rng) * perRadian);
        std::vector<double> ys(xs.size(), 2.5e5), lat(xs.size()), lng(xs.size());
        p.XYToBLArray(xs.data(), ys.data(), lat.data(), lng.data(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!SameBits(reference::Footpoint(s, xs[i]), p.CalCulateBf(xs[i]))) ++bad;
            double rLat, rLng;
            reference::Inverse(s, p.CenterMeridian, xs[i], ys[i], rLat, rLng);
            if (!SameBits(rLat, lat[i]) || !SameBits(rLng, lng[i])) ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

TEST(ProjectionBits, EllipsoidsGivenByAxes) {
    // Far flatter than the Earth (large series coefficients), nearly a sphere, and prolate (negative
    // coefficients: the plain iteration throughout).
    struct Axes {
        double a, b;
    };
    std::size_t bad = 0;
    for (Axes ax : {Axes{6378137.0, 5000000.0}, Axes{6378137.0, 6378136.9}, Axes{6356752.0, 6378137.0}}) {
        GeoGaussProjection p(ax.a, ax.b, 0.0, 0.0);
        const Series s = Series::Of(ax.a, ax.b);
        std::mt19937_64 rng(static_cast<std::uint64_t>(ax.b));
        std::uniform_real_distribution<double> x(-1.2e7, 1.2e7), y(-5e5, 5e5);
        for (std::size_t i = 0; i < PointsPerCase() / 8; ++i) {
            const double px = x(rng), py = y(rng);
            double rLat, rLng, gLat, gLng;
            reference::Inverse(s, 0.0, px, py, rLat, rLng);
            p.XYToBL(px, py, gLat, gLng);
            if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) ++bad;
        }
    }
    EXPECT_EQ(bad, 0u);
}

TEST(ProjectionBits, EdgeValues) {
    // Special values in each coordinate, central meridians 0 and 117, and ellipsoids given by axes: a
    // sphere, a prolate one (negative e²), one far flatter than the Earth.
    struct Axes {
        double a, b;
    };
    std::vector<GeoGaussProjection> projections;
    for (double cm : {0.0, 117.0})
        for (auto t : kEllipsoids) projections.emplace_back(t, cm);
    for (Axes ax : {Axes{6378137.0, 6378137.0}, Axes{6356752.0, 6378137.0}, Axes{6378137.0, 4000000.0}})
        projections.emplace_back(ax.a, ax.b, 0.0, 111.0);
    std::vector<double> lats = {0.0, -0.0, 90.0, -90.0, 89.999999, 45.0, 1e-300};
    std::vector<double> offsets = {0.0, -0.0, 1e-12, 3.0, -3.0, 6.0, 180.0};
    for (double v : kSpecial) {
        lats.push_back(v);
        offsets.push_back(v);
    }
    std::size_t bad = 0;
    for (const auto& p : projections) {
        const Series s = Series::Of(p.Ellipsoid.LongAxis, p.Ellipsoid.ShortAxis);
        for (double x : kSpecial)
            for (double y : kSpecial) {
                double rLat, rLng, gLat, gLng;
                reference::Inverse(s, p.CenterMeridian, x, y, rLat, rLng);
                p.XYToBL(x, y, gLat, gLng);
                if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) {
                    ++bad;
                    ADD_FAILURE() << "XYToBL(" << x << ", " << y << ") a " << p.Ellipsoid.LongAxis;
                }
                EXPECT_TRUE(SameBits(reference::Footpoint(s, x), p.CalCulateBf(x))) << x;
            }
        for (double B : lats)
            for (double o : offsets) {
                double rx, ry, gx, gy;
                reference::Forward(s, p.Rho, p.Pi, p.CenterMeridian, B, p.CenterMeridian + o, rx, ry);
                p.BLToXY(B, p.CenterMeridian + o, gx, gy);
                if (!SameBits(rx, gx) || !SameBits(ry, gy)) {
                    ++bad;
                    ADD_FAILURE() << "BLToXY(" << B << ", cm + " << o << ") a " << p.Ellipsoid.LongAxis;
                }
                EXPECT_TRUE(SameBits(reference::Arc(s, B), p.CalCenterMeridian(B))) << B;
            }
    }
    EXPECT_EQ(bad, 0u);
}

// ---- Web-map conversions --------------------------------------------------------------------------

struct Box {
    const char* name;
    double latLo, latHi, lngLo, lngHi;
};

class WebMapBits : public ::testing::TestWithParam<Box> {};

TEST_P(WebMapBits, RandomPoints) {
    const Box box = GetParam();
    GeoCoordTransfer t;
    std::mt19937_64 rng(4242 + static_cast<int>(box.latLo));
    std::uniform_real_distribution<double> lat(box.latLo, box.latHi), lng(box.lngLo, box.lngHi);
    Mismatches toGcj, toWgs, exact;
    const std::size_t n = PointsPerCase();
    for (std::size_t i = 0; i < n; ++i) {
        const double B = lat(rng), L = lng(rng);
        double rLat, rLng, gLat, gLng;
        reference::gcj::Forward(B, L, rLat, rLng);
        t.WGSToGCJ(B, L, gLat, gLng);
        if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) toGcj.Note(B, L);
        reference::gcj::GCJToWGS(B, L, rLat, rLng);
        t.GCJToWGS(B, L, gLat, gLng);
        if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) toWgs.Note(B, L);
        if (i % 64 == 0) {  // the exact inverse costs dozens of forward conversions
            reference::gcj::GCJToWGSExact(B, L, rLat, rLng);
            t.GCJToWGSExact(B, L, gLat, gLng);
            if (!SameBits(rLat, gLat) || !SameBits(rLng, gLng)) exact.Note(B, L);
        }
    }
    EXPECT_EQ(toGcj.count, 0u) << "WGSToGCJ, first at " << toGcj.firstIn[0] << ", " << toGcj.firstIn[1];
    EXPECT_EQ(toWgs.count, 0u) << "GCJToWGS, first at " << toWgs.firstIn[0] << ", " << toWgs.firstIn[1];
    EXPECT_EQ(exact.count, 0u) << "GCJToWGSExact, first at " << exact.firstIn[0] << ", " << exact.firstIn[1];
}

INSTANTIATE_TEST_SUITE_P(ChinaAndBeyond, WebMapBits,
                         ::testing::Values(Box{"China", 0.8293, 55.8271, 72.004, 137.8347},
                                           Box{"SouthChinaSea", 0.8293, 8.0, 100.0, 125.0},
                                           Box{"AroundChina", -10.0, 70.0, 60.0, 150.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebMapBits, EdgeValues) {
    // The rectangle's edges and the doubles next to them, the offset polynomials' centre, the poles,
    // the equator, huge, infinite and NaN values.
    std::vector<double> lats = {0.8293, 55.8271, 35.0, 0.0, -0.0, 90.0, -90.0, 39.9, 1.0};
    std::vector<double> lngs = {72.004, 137.8347, 105.0, 0.0, 180.0, -180.0, 116.4, 72.5};
    for (double v : {0.8293, 55.8271}) {
        lats.push_back(std::nextafter(v, 0.0));
        lats.push_back(std::nextafter(v, 100.0));
    }
    for (double v : {72.004, 137.8347, 105.0}) {
        lngs.push_back(std::nextafter(v, 0.0));
        lngs.push_back(std::nextafter(v, 200.0));
    }
    for (double v : kSpecial) {
        lats.push_back(v);
        lngs.push_back(v);
    }
    GeoCoordTransfer t;
    for (double B : lats)
        for (double L : lngs) {
            double rLat, rLng, gLat, gLng;
            reference::gcj::Forward(B, L, rLat, rLng);
            t.WGSToGCJ(B, L, gLat, gLng);
            EXPECT_TRUE(SameBits(rLat, gLat) && SameBits(rLng, gLng)) << "WGSToGCJ " << B << ", " << L;
            reference::gcj::GCJToWGS(B, L, rLat, rLng);
            t.GCJToWGS(B, L, gLat, gLng);
            EXPECT_TRUE(SameBits(rLat, gLat) && SameBits(rLng, gLng)) << "GCJToWGS " << B << ", " << L;
            reference::gcj::GCJToWGSExact(B, L, rLat, rLng);
            t.GCJToWGSExact(B, L, gLat, gLng);
            EXPECT_TRUE(SameBits(rLat, gLat) && SameBits(rLng, gLng)) << "GCJToWGSExact " << B << ", " << L;
            reference::gcj::Delta(B, L, rLat, rLng);
            t.TranserDelta(B, L, gLat, gLng);
            EXPECT_TRUE(SameBits(rLat, gLat) && SameBits(rLng, gLng)) << "TranserDelta " << B << ", " << L;
        }
}

// ---- The sine brackets --------------------------------------------------------------------------

TEST(SineBounds, BracketsHoldTheLibraryValues) {
    // Arguments over the whole accepted range, dense near the multiples of π/2 where the reduced
    // argument cancels.
    namespace sb = Quenor_Engine::SineBounds;
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> wide(-sb::MAX_ARGUMENT, sb::MAX_ARGUMENT), narrow(-4.0, 4.0),
        tiny(-1e-6, 1e-6);
    std::uniform_int_distribution<int> quadrant(-2600, 2600);
    std::size_t outside = 0;
    double worst = 0.0;  // largest |own − library| / (u·|value|), for the message
    auto check = [&](double x) {
        double s, c, s1;
        ASSERT_TRUE(sb::SinCos(x, s, c)) << x;
        ASSERT_TRUE(sb::Sin(x, s1)) << x;
        const double ls = std::sin(x), lc = std::cos(x);
        if (!(std::fabs(s - ls) <= sb::Bound(s)) || !(std::fabs(c - lc) <= sb::Bound(c))) ++outside;
        if (!(std::fabs(s1 - ls) <= sb::SinBound(s1))) ++outside;
        if (ls != 0.0) worst = std::fmax(worst, std::fabs(s1 - ls) / (sb::UNIT_ROUNDOFF * std::fabs(ls)));
        if (ls != 0.0) worst = std::fmax(worst, std::fabs(s - ls) / (sb::UNIT_ROUNDOFF * std::fabs(ls)));
        if (lc != 0.0) worst = std::fmax(worst, std::fabs(c - lc) / (sb::UNIT_ROUNDOFF * std::fabs(lc)));
    };
    const std::size_t n = PointsPerCase();
    for (std::size_t i = 0; i < n; ++i) {
        check(wide(rng));
        check(narrow(rng));
        check(quadrant(rng) * 1.5707963267948966 + tiny(rng));
    }
    for (double x : {0.0, -0.0, 5e-324, 1e-300, 0.7853981633974483, 1.5707963267948966, 3.141592653589793,
                     -3.141592653589793, 4096.0, -4096.0})
        check(x);
    EXPECT_EQ(outside, 0u) << "largest distance " << worst << " u";
    double s, c;
    EXPECT_FALSE(sb::SinCos(4096.5, s, c));
    EXPECT_FALSE(sb::SinCos(std::numeric_limits<double>::quiet_NaN(), s, c));
    EXPECT_FALSE(sb::SinCos(std::numeric_limits<double>::infinity(), s, c));
    EXPECT_FALSE(sb::Sin(-4096.5, s));
    EXPECT_FALSE(sb::Sin(std::numeric_limits<double>::quiet_NaN(), s));
}

}  // namespace
