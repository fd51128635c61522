#include "transform/GeoCoordTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Quenor_Engine::GeoCoordTransfer;

namespace {

double Misfit(double a1, double b1, double a2, double b2) { return std::fmax(std::fabs(a1 - a2), std::fabs(b1 - b2)); }

TEST(GeoCoordTransfer, PublishedFigures) {
    GeoCoordTransfer t;
    EXPECT_EQ(t.XPi, 52.35987755981667);
    EXPECT_EQ(t.XPi, 3000.0 * 3.141592653589 / 180.0);

    double gLat, gLng;
    t.WGSToGCJ(39.9, 116.4, gLat, gLng);
    EXPECT_NEAR(gLat, 39.9014035, 5e-8);
    EXPECT_NEAR(gLng, 116.4062428, 5e-8);

    double wLat, wLng;
    t.GCJToWGSExact(gLat, gLng, wLat, wLng);
    EXPECT_LT(Misfit(wLat, wLng, 39.9, 116.4), 1e-8);
    t.GCJToWGS(gLat, gLng, wLat, wLng);
    const double oneStep = Misfit(wLat, wLng, 39.9, 116.4);
    EXPECT_LT(oneStep, 1e-5);  // about 1e-6°: the offset is taken at the wrong point
    EXPECT_GT(oneStep, 1e-8);

    double bLat, bLng;
    t.GCJToBaidu(39.9014035, 116.4062428, bLat, bLng);
    EXPECT_NEAR(bLat, 39.9077338, 5e-8);
    EXPECT_NEAR(bLng, 116.4126280, 5e-8);
    double cLat, cLng;
    t.BaiduToGCJ(bLat, bLng, cLat, cLng);
    EXPECT_LT(Misfit(cLat, cLng, 39.9014035, 116.4062428), 2e-6);
}

TEST(GeoCoordTransfer, ChinaRectangle) {
    GeoCoordTransfer t;
    // Outside: every GCJ-02 conversion returns the point itself.
    double a, b;
    t.WGSToGCJ(10.0, 60.0, a, b);
    EXPECT_EQ(a, 10.0);
    EXPECT_EQ(b, 60.0);
    t.GCJToWGS(10.0, 60.0, a, b);
    EXPECT_EQ(a, 10.0);
    EXPECT_EQ(b, 60.0);
    t.GCJToWGSExact(10.0, 60.0, a, b);
    EXPECT_EQ(a, 10.0);
    EXPECT_EQ(b, 60.0);
    // Bounds are inside.
    struct Case {
        double lat, lng;
        bool outside;
    } cases[] = {
        {30.0, 137.8347, false}, {30.0, 72.004, false},  {55.8271, 100.0, false}, {0.8293, 100.0, false},
        {30.0, 137.8348, true},  {30.0, 72.0039, true},  {55.8272, 100.0, true},  {0.8292, 100.0, true},
        {std::numeric_limits<double>::quiet_NaN(), 100.0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(t.OutOfChina(c.lat, c.lng), c.outside) << c.lat << " " << c.lng;
    t.WGSToGCJ(30.0, 137.8347, a, b);
    EXPECT_NE(a, 30.0);
    EXPECT_NE(b, 137.8347);
}

TEST(GeoCoordTransfer, OffsetPolynomials) {
    GeoCoordTransfer t;
    // At x = y = 0 every sine vanishes: only the constants remain.
    EXPECT_EQ(t.TransformLat(0.0, 0.0), -100.0);
    EXPECT_EQ(t.TransformLng(0.0, 0.0), 300.0);
    // The offset is the polynomials scaled to degrees on the Krassovsky ellipsoid.
    double dLat, dLng;
    t.TranserDelta(35.0, 105.0, dLat, dLng);
    const double phi = 35.0 / 180.0 * 3.141592653589;
    const double m = 1 - 0.006693421622965943 * std::sin(phi) * std::sin(phi);
    EXPECT_NEAR(dLat, -100.0 * 180.0 / (6335552.717000426 / (m * std::sqrt(m)) * 3.141592653589), 1e-15);
    EXPECT_NEAR(dLng, 300.0 * 180.0 / (6378245.0 / std::sqrt(m) * std::cos(phi) * 3.141592653589), 1e-15);
}

// The published bisection, exactly as it stands (no shortcut), for comparison.
bool PlainBisection(const GeoCoordTransfer& t, double gLat, double gLng, double& wLat, double& wLng) {
    double mLat = gLat - 0.01, mLng = gLng - 0.01, pLat = gLat + 0.01, pLng = gLng + 0.01;
    for (int i = 0;;) {
        wLat = (mLat + pLat) * 0.5;
        wLng = (mLng + pLng) * 0.5;
        double a, b;
        t.WGSToGCJ(wLat, wLng, a, b);
        const double dLat = a - gLat, dLng = b - gLng;
        if (std::fabs(dLat) < 1e-9 && std::fabs(dLng) < 1e-9) return true;
        if (dLat > 0) pLat = wLat;
        else mLat = wLat;
        if (dLng > 0) pLng = wLng;
        else mLng = wLng;
        if (++i > 10000) return false;
    }
}

// Where the published bisection converges the result is bit-identical to it; where it gives up (about
// 0.6 % of the rectangle, near 54° north and scattered elsewhere) it was up to tens of metres off, and
// the inversion is now finished to 1e-9°.
TEST(GeoCoordTransfer, ExactInverseKeepsTheBisectionAndMendsItsFailures) {
    GeoCoordTransfer t;
    int failed = 0, failedNorth = 0;
    double worstPlainFailure = 0.0;
    for (double lat = 1.0; lat < 55.8; lat += 0.5)
        for (double lng = 72.25; lng < 137.8; lng += 0.5) {
            double gLat, gLng, pLat, pLng, eLat, eLng;
            t.WGSToGCJ(lat, lng, gLat, gLng);
            const bool converged = PlainBisection(t, gLat, gLng, pLat, pLng);
            t.GCJToWGSExact(gLat, gLng, eLat, eLng);
            if (converged) {
                EXPECT_EQ(eLat, pLat);
                EXPECT_EQ(eLng, pLng);
            } else {
                ++failed;
                if (lat > 53.8) ++failedNorth;
                worstPlainFailure = std::fmax(worstPlainFailure, Misfit(pLat, pLng, lat, lng));
                EXPECT_LT(Misfit(eLat, eLng, lat, lng), 1e-8) << lat << " " << lng;
            }
        }
    EXPECT_GT(failed, 5) << failedNorth << " " << worstPlainFailure;
    EXPECT_GT(failedNorth, 0);
    EXPECT_GT(worstPlainFailure, 1e-5);  // metres

    // Points where the bisection gives up: mid-latitude, far south, and north of 53.8°.
    const double hard[][2] = {{2.0, 111.5}, {1.75, 134.5}, {55.75, 131.75}, {55.25, 131.5}, {55.75, 113.5}};
    for (const auto& p : hard) {
        double gLat, gLng, pLat, pLng, eLat, eLng;
        t.WGSToGCJ(p[0], p[1], gLat, gLng);
        EXPECT_FALSE(PlainBisection(t, gLat, gLng, pLat, pLng)) << p[0] << " " << p[1];
        t.GCJToWGSExact(gLat, gLng, eLat, eLng);
        EXPECT_LT(Misfit(eLat, eLng, p[0], p[1]), 1e-8) << p[0] << " " << p[1];
    }
}

// A dense grid over the whole rectangle, edges included (401 × 401 points). A WGS84 point whose GCJ-02
// image falls outside the rectangle (a band along the edges as wide as the offset) shares that image
// with the outside point of the same coordinates, which the offset leaves alone; the inverse returns
// the outside one there, so only the forward agreement is asked of those.
TEST(GeoCoordTransfer, ExactInverseOverTheRectangle) {
    GeoCoordTransfer t;
    const int n = 400;
    double worstInverse = 0.0, worstForward = 0.0;
    int shared = 0, north = 0;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double lat = 0.8293 + (55.8271 - 0.8293) * i / n;
            const double lng = 72.004 + (137.8347 - 72.004) * j / n;
            double gLat, gLng, eLat, eLng, fLat, fLng;
            t.WGSToGCJ(lat, lng, gLat, gLng);
            t.GCJToWGSExact(gLat, gLng, eLat, eLng);
            t.WGSToGCJ(eLat, eLng, fLat, fLng);
            worstForward = std::fmax(worstForward, Misfit(fLat, fLng, gLat, gLng));
            if (t.OutOfChina(gLat, gLng)) {
                ++shared;
                continue;
            }
            if (lat > 53.8) ++north;
            worstInverse = std::fmax(worstInverse, Misfit(eLat, eLng, lat, lng));
        }
    EXPECT_LT(worstInverse, 1e-8);
    EXPECT_LT(worstForward, 1e-9);
    EXPECT_LT(shared, 2 * (n + 1));
    EXPECT_GT(north, 5000);
}

TEST(GeoCoordTransfer, NonFiniteInputIsReturned) {
    GeoCoordTransfer t;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    double a, b;
    t.GCJToWGSExact(nan, 116.0, a, b);
    EXPECT_TRUE(std::isnan(a));
    EXPECT_EQ(b, 116.0);
    t.GCJToWGSExact(30.0, inf, a, b);
    EXPECT_EQ(a, 30.0);
    EXPECT_EQ(b, inf);
    t.WGSToGCJ(nan, nan, a, b);
    EXPECT_TRUE(std::isnan(a) && std::isnan(b));
}

}  // namespace
