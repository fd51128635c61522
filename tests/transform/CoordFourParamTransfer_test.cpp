#include "transform/CoordFourParamTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TransferFixtures.h"

using Quenor_Engine::CoordFourParamTransfer;
using Quenor_Engine::Point2D;
using namespace TransferFixtures;

namespace {

TEST(CoordFourParamTransfer, TwoPointsRotatedAndShiftedAreReproduced) {
    const auto old = std::vector<Point2D>{OldPoints()[0], OldPoints()[1]};
    const auto fresh = Mapped(old, 30 * kDeg, 1.0, 1520.25, -830.5);
    CoordFourParamTransfer t(old, fresh);
    EXPECT_EQ(t.CommonPointCount, 2);
    EXPECT_NEAR(t.Alfa, 30 * kDeg, 1e-12);
    EXPECT_NEAR(t.Scale, 0.0, 1e-12);
    // Coordinates near 3.4e6 m are rounded to ~5e-10 m on a 1 km baseline: the translations, levered by
    // the distance to the origin, are good to ~1e-6 m.
    EXPECT_NEAR(t.DeltX, 1520.25, 1e-5);
    EXPECT_NEAR(t.DeltY, -830.5, 1e-5);
    EXPECT_EQ(t.Sigma, 0.0);  // n = 2: no degrees of freedom
    ASSERT_EQ(t.VX.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto p = t.TransferCoord(old[i]);
        EXPECT_EQ(p->PointName, old[i].PointName);
        EXPECT_NEAR(p->X, fresh[i].X, 1e-6);
        EXPECT_NEAR(p->Y, fresh[i].Y, 1e-6);
    }
}

TEST(CoordFourParamTransfer, ScaleAtRightAnglesIsNotNoise) {
    // An exact 270° rotation with scale 1: a = k·cos α and cos α are both ~1e-16, and their quotient
    // once gave Scale −1.23 and residuals of 870 m, reported as success.
    struct Case {
        double alfaDeg, cosA, sinA, k;
    } cases[] = {{270, 0, -1, 1.0}, {90, 0, 1, 1.0}, {90, 0, 1, 1.00002}, {270, 0, -1, 0.99997},
                 {180, -1, 0, 1.00001}, {0, 1, 0, 1.0}};
    for (const auto& c : cases) {
        const std::vector<Point2D> old = {P("K", 720, -710), P("A", 0, 0), P("G", -10, -700)};
        std::vector<Point2D> fresh;
        for (const auto& q : old)  // exact images: cos α and sin α are 0 or ±1
            fresh.push_back(P(q.PointName.c_str(), (q.X * c.cosA + q.Y * c.sinA) * c.k + 1000,
                              (q.Y * c.cosA - q.X * c.sinA) * c.k + 2000));
        CoordFourParamTransfer t(old, fresh);
        ASSERT_TRUE(t.CalTransferParam()) << c.alfaDeg;
        EXPECT_NEAR(t.Scale, c.k - 1.0, 1e-12) << c.alfaDeg;
        EXPECT_LT(t.Sigma, 1e-9) << c.alfaDeg;
        auto p = t.TransferCoord(old[0]);
        EXPECT_NEAR(p->X, fresh[0].X, 1e-9);
        EXPECT_NEAR(p->Y, fresh[0].Y, 1e-9);
    }
}

TEST(CoordFourParamTransfer, ScaleAndNegativeRotation) {
    struct Case {
        double alfaDeg, k, expectAlfaDeg, expectScale;
    } cases[] = {
        {0.0, 1.0001, 0.0, 1e-4},       // scaled about the origin
        {-10.0, 1.0, 350.0, 0.0},       // a negative rotation reads as its positive equivalent
        {-10.0, 0.99998, 350.0, -2e-5}, // both
        {123.0, 1.0, 123.0, 0.0},       // second quadrant: Scale = a / cos α − 1 with cos α < 0
    };
    for (const auto& c : cases) {
        const auto old = OldPoints();
        const auto fresh = Mapped(old, c.alfaDeg * kDeg, c.k, -250.0, 75.0);
        CoordFourParamTransfer t(old, fresh);
        EXPECT_NEAR(t.Alfa, c.expectAlfaDeg * kDeg, 1e-12) << c.alfaDeg;
        EXPECT_NEAR(t.Scale, c.expectScale, 1e-12) << c.alfaDeg;
        EXPECT_LT(t.Sigma, 1e-6);
    }
    // Scaled by 1.0001 about a centre far from the origin: the same scale, the centre fixed.
    auto old = OldPoints();
    std::vector<Point2D> fresh;
    for (const auto& p : old) fresh.push_back(P("", 3378000 + (p.X - 3378000) * 1.0001, 513000 + (p.Y - 513000) * 1.0001));
    CoordFourParamTransfer t(old, fresh);
    EXPECT_NEAR(t.Scale, 1e-4, 1e-12);
    auto centre = t.TransferCoord(P("C", 3378000, 513000));
    EXPECT_NEAR(centre->X, 3378000, 1e-6);
    EXPECT_NEAR(centre->Y, 513000, 1e-6);
}

TEST(CoordFourParamTransfer, ResidualsSigmaAndInterpolation) {
    const auto old = OldPoints();
    auto fresh = Mapped(old, 5 * kDeg, 1.00002, 100.0, 200.0);
    const double noise[5][2] = {{0.012, -0.004}, {-0.007, 0.009}, {0.003, 0.002}, {-0.010, -0.011}, {0.002, 0.004}};
    for (int i = 0; i < 5; ++i) {
        fresh[i].X += noise[i][0];
        fresh[i].Y += noise[i][1];
    }
    CoordFourParamTransfer t(old, fresh);
    ASSERT_EQ(t.VX.size(), 5u);
    double pvv = 0;
    for (int i = 0; i < 5; ++i) {
        // A residual is the new coordinate minus the uncorrected transformed old point.
        auto p = t.TransferCoord(old[i]);
        EXPECT_NEAR(fresh[i].X - (p->X - t.CorrectionDX), t.VX[i], 1e-9);
        EXPECT_NEAR(fresh[i].Y - (p->Y - t.CorrectionDY), t.VY[i], 1e-9);
        pvv += t.VX[i] * t.VX[i] + t.VY[i] * t.VY[i];
    }
    EXPECT_DOUBLE_EQ(t.PVV, pvv);
    EXPECT_DOUBLE_EQ(t.Sigma, std::sqrt(pvv / (2 * 5 - 4)));  // 2n − 4 degrees of freedom

    // A point far from all common points receives the inverse-distance mean of the residuals.
    auto far = t.TransferCoord(P("F", 3390000.0, 530000.0));
    double ex, ey;
    IdwMean(fresh, t.VX, t.VY, far->X - t.CorrectionDX, far->Y - t.CorrectionDY, ex, ey);
    EXPECT_NE(t.CorrectionDX, 0.0);
    EXPECT_NEAR(t.CorrectionDX, ex, 1e-15);
    EXPECT_NEAR(t.CorrectionDY, ey, 1e-15);

    // Within 1e-7 m of a common point's new coordinates: no correction at all.
    Point2D near = P("N", fresh[2].X + 5e-8, fresh[2].Y);
    t.CorrectionPoint(near);
    EXPECT_EQ(t.CorrectionDX, 0.0);
    EXPECT_EQ(t.CorrectionDY, 0.0);
    EXPECT_EQ(near.X, fresh[2].X + 5e-8);
    EXPECT_EQ(near.Y, fresh[2].Y);
}

TEST(CoordFourParamTransfer, CopiesItsCommonPoints) {
    auto old = OldPoints();
    auto fresh = Mapped(old, 1 * kDeg, 1.0, 10.0, 20.0);
    std::vector<Point2D*> oldPtr, newPtr;
    for (auto& p : old) oldPtr.push_back(&p);
    for (auto& p : fresh) newPtr.push_back(&p);
    CoordFourParamTransfer t(oldPtr, newPtr);
    const double alfa = t.Alfa;
    old[0].X = 0;
    fresh.clear();
    EXPECT_EQ(t.OldCoords[0].X, OldPoints()[0].X);
    EXPECT_EQ(t.NewCoords.size(), 5u);
    EXPECT_EQ(t.Alfa, alfa);
}

// The products drop factors of 1e-11 or less; for 100 common points over ±100 km the inverse normal
// matrix's rotation-scale terms are that small, and solved as written the fit collapsed to a point
// (Alfa 0, Scale −1). Such networks are solved in a coarser unit; smaller ones exactly as written.
TEST(CoordFourParamTransfer, WidelySpreadCommonPoints) {
    for (double radius : {2e4, 1e5, 1e6}) {
        std::vector<Point2D> old, fresh;
        unsigned seed = 777;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<double>((seed >> 8) % 200001) / 100000.0 - 1.0;
        };
        for (int i = 0; i < 100; ++i)
            old.push_back(P("", 3.4e6 + next() * radius, 5e5 + next() * radius));
        const auto fresh2 = Mapped(old, 0.1, 1.00001, 500, -300);
        CoordFourParamTransfer t(old, fresh2);
        EXPECT_TRUE(t.CalTransferParam()) << radius;
        EXPECT_NEAR(t.Alfa, 0.1, 1e-12) << radius;
        EXPECT_NEAR(t.Scale, 1e-5, 1e-12) << radius;
        EXPECT_LT(t.Sigma, 1e-6) << radius;
        auto p = t.TransferCoord(P("far", 3.2e6, 7e5));
        EXPECT_NEAR(p->X, (3.2e6 * std::cos(0.1) + 7e5 * std::sin(0.1)) * 1.00001 + 500, 1e-5) << radius;
    }
}

// A tight cluster far from the origin is fitted on its centroid-reduced coordinates.
TEST(CoordFourParamTransfer, SmallClusterFarFromTheOrigin) {
    std::vector<Point2D> old{P("a", 3378412.316, 512604.882), P("b", 3378412.516, 512604.912),
                             P("c", 3378412.256, 512605.082)};
    const auto fresh = Mapped(old, 77 * kDeg, 1.00003, -10.0, 10.0);
    CoordFourParamTransfer t(old, fresh);
    EXPECT_TRUE(t.CalTransferParam());
    EXPECT_NEAR(t.Alfa, 77 * kDeg, 1e-8);
    EXPECT_NEAR(t.Scale, 3e-5, 1e-8);
}

// Inputs from which no transformation can be estimated: false, identity, no residuals, never NaN.
TEST(CoordFourParamTransfer, UnusableCommonPointsGiveTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto old = OldPoints();
    const auto fresh = Mapped(old, 30 * kDeg, 1.0, 5.0, 5.0);
    struct Case {
        const char* why;
        std::vector<Point2D> o, n;
    } cases[] = {
        {"one point", {old[0]}, {fresh[0]}},
        {"no points", {}, {}},
        {"lists of 3 and 4", {old[0], old[1], old[2]}, {fresh[0], fresh[1], fresh[2], fresh[3]}},
        {"all old points at one place", {old[0], old[0], old[0]}, {fresh[0], fresh[1], fresh[2]}},
        {"old points 1e-12 m apart", {P("a", 1.0, 2.0), P("b", 1.0 + 1e-12, 2.0)}, {fresh[0], fresh[1]}},
        // A micrometre apart the products would drop the reduced coordinates' terms: Scale −1.
        {"old points 1e-6 m apart", {P("a", 1.0, 2.0), P("b", 1.000001, 2.0), P("c", 1.0, 2.000001)},
         {fresh[0], fresh[1], fresh[2]}},
        {"NaN coordinate", {old[0], P("b", nan, 1.0)}, {fresh[0], fresh[1]}},
        {"infinite coordinate", {old[0], old[1]}, {fresh[0], P("b", 1.0, std::numeric_limits<double>::infinity())}},
    };
    for (auto& c : cases) {
        CoordFourParamTransfer t(c.o, c.n);
        EXPECT_FALSE(t.CalTransferParam()) << c.why;
        EXPECT_EQ(t.DeltX, 0.0) << c.why;
        EXPECT_EQ(t.DeltY, 0.0) << c.why;
        EXPECT_EQ(t.Scale, 0.0) << c.why;
        EXPECT_EQ(t.Alfa, 0.0) << c.why;
        EXPECT_EQ(t.PVV, 0.0) << c.why;
        EXPECT_EQ(t.Sigma, 0.0) << c.why;
        EXPECT_TRUE(t.VX.empty() && t.VY.empty()) << c.why;
        auto p = t.TransferCoord(P("Q", 3378500.25, 513100.75));
        EXPECT_EQ(p->PointName, "Q");
        EXPECT_EQ(p->X, 3378500.25) << c.why;
        EXPECT_EQ(p->Y, 513100.75) << c.why;
        EXPECT_EQ(t.CorrectionDX, 0.0);
    }
    std::vector<Point2D*> withNull{nullptr, const_cast<Point2D*>(&old[1])};
    std::vector<Point2D*> freshPtr{const_cast<Point2D*>(&fresh[0]), const_cast<Point2D*>(&fresh[1])};
    CoordFourParamTransfer t(withNull, freshPtr);
    EXPECT_FALSE(t.CalTransferParam());
    EXPECT_EQ(t.CommonPointCount, 2);
}

}  // namespace
