#include "transform/CoordThreeParamTransfer.h"

#include "transform/CoordFourParamTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TransferFixtures.h"

using Quenor_Engine::CoordThreeParamTransfer;
using Quenor_Engine::Point2D;
using namespace TransferFixtures;

namespace {

TEST(CoordThreeParamTransfer, BuiltFromParametersTransformsWithExactlyThose) {
    CoordThreeParamTransfer t(10.0, 20.0, 0.0);
    EXPECT_EQ(t.CommonPointCount, 0);
    auto p = t.TransferCoord(P("A", 1.0, 2.0));
    EXPECT_EQ(p->PointName, "A");
    EXPECT_EQ(p->X, 11.0);
    EXPECT_EQ(p->Y, 22.0);
    EXPECT_EQ(t.CorrectionDX, 0.0);
    EXPECT_EQ(t.CorrectionDY, 0.0);

    const double alfa = 0.3;
    CoordThreeParamTransfer r(-5.5, 7.25, alfa);
    auto q = r.TransferCoord(P("B", 100.0, 200.0));
    EXPECT_EQ(q->X, (std::sin(alfa) * 200.0 + std::cos(alfa) * 100.0) + -5.5);
    EXPECT_EQ(q->Y, (std::cos(alfa) * 200.0 - std::sin(alfa) * 100.0) + 7.25);
    EXPECT_TRUE(r.VX.empty());
    EXPECT_EQ(r.Sigma, 0.0);
    EXPECT_EQ(r.PVV, 0.0);
}

TEST(CoordThreeParamTransfer, TwoPointsRotatedAndShiftedAreReproduced) {
    const auto old = std::vector<Point2D>{OldPoints()[0], OldPoints()[1]};
    const auto fresh = Mapped(old, 30 * kDeg, 1.0, 1520.25, -830.5);
    CoordThreeParamTransfer t(old, fresh);
    EXPECT_TRUE(t.CalTransferParam());
    EXPECT_NEAR(t.Alfa, 30 * kDeg, 1e-12);
    EXPECT_NEAR(t.DeltX, 1520.25, 1e-5);  // levered by 3.4e6 m to the origin, see the four-parameter test
    EXPECT_NEAR(t.DeltY, -830.5, 1e-5);
    EXPECT_EQ(t.Sigma, 0.0);  // n = 2 gives 0, not sqrt(PVV)
    for (int i = 0; i < 2; ++i) {
        auto p = t.TransferCoord(old[i]);
        EXPECT_NEAR(p->X, fresh[i].X, 1e-6);
        EXPECT_NEAR(p->Y, fresh[i].Y, 1e-6);
    }
}

TEST(CoordThreeParamTransfer, NegativeRotationAndScaledPoints) {
    // −10° reads as 350°; points scaled by 1.0001 are fitted rigidly (the scale is not a parameter).
    const auto old = OldPoints();
    CoordThreeParamTransfer t(old, Mapped(old, -10 * kDeg, 1.0, 300.0, -40.0));
    EXPECT_NEAR(t.Alfa, 350 * kDeg, 1e-12);
    EXPECT_LT(t.Sigma, 1e-6);
    CoordThreeParamTransfer s(old, Mapped(old, 2 * kDeg, 1.0001, 300.0, -40.0));
    EXPECT_NEAR(s.Alfa, 2 * kDeg, 1e-9);
    EXPECT_GT(s.Sigma, 0.01);
}

TEST(CoordThreeParamTransfer, ResidualsSigmaAndInterpolation) {
    const auto old = OldPoints();
    auto fresh = Mapped(old, 45 * kDeg, 1.0, -100.0, 50.0);
    const double noise[5][2] = {{0.012, -0.004}, {-0.007, 0.009}, {0.003, 0.002}, {-0.010, -0.011}, {0.002, 0.004}};
    for (int i = 0; i < 5; ++i) {
        fresh[i].X += noise[i][0];
        fresh[i].Y += noise[i][1];
    }
    CoordThreeParamTransfer t(old, fresh);
    ASSERT_EQ(t.VX.size(), 5u);
    double pvv = 0;
    for (int i = 0; i < 5; ++i) {
        auto p = t.TransferCoord(old[i]);
        EXPECT_NEAR(fresh[i].X - (p->X - t.CorrectionDX), t.VX[i], 1e-9);
        EXPECT_NEAR(fresh[i].Y - (p->Y - t.CorrectionDY), t.VY[i], 1e-9);
        pvv += t.VX[i] * t.VX[i] + t.VY[i] * t.VY[i];
    }
    EXPECT_DOUBLE_EQ(t.PVV, pvv);
    EXPECT_DOUBLE_EQ(t.Sigma, std::sqrt(pvv / (2 * 5 - 3)));  // 2n − 3 degrees of freedom

    // The rigid fit is the least-squares one: the normal equations vanish at the solution.
    EXPECT_NEAR(t.ATPL.GetElement(0, 0), 0.0, 1e-6);

    auto far = t.TransferCoord(P("F", 3370000.0, 500000.0));
    double ex, ey;
    IdwMean(fresh, t.VX, t.VY, far->X - t.CorrectionDX, far->Y - t.CorrectionDY, ex, ey);
    EXPECT_NE(t.CorrectionDX, 0.0);
    EXPECT_NEAR(t.CorrectionDX, ex, 1e-15);
    EXPECT_NEAR(t.CorrectionDY, ey, 1e-15);

    Point2D near = P("N", fresh[4].X, fresh[4].Y - 9e-8);
    t.CorrectionPoint(near);
    EXPECT_EQ(t.CorrectionDX, 0.0);
    EXPECT_EQ(t.CorrectionDY, 0.0);
    EXPECT_EQ(near.Y, fresh[4].Y - 9e-8);
}

TEST(CoordThreeParamTransfer, UnusableCommonPointsGiveTheIdentity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto old = OldPoints();
    const auto fresh = Mapped(old, 30 * kDeg, 1.0, 5.0, 5.0);
    struct Case {
        const char* why;
        std::vector<Point2D> o, n;
    } cases[] = {
        {"one point", {old[0]}, {fresh[0]}},
        {"lists of 3 and 4", {old[0], old[1], old[2]}, {fresh[0], fresh[1], fresh[2], fresh[3]}},
        {"all old points at one place", {old[2], old[2], old[2], old[2]}, {fresh[0], fresh[1], fresh[2], fresh[3]}},
        // Closer than 1e-7 of the coordinates the raw-coordinate start cannot resolve the rotation.
        {"old points 5 cm apart at 3.4e6 m", {old[0], P("b", old[0].X + 0.05, old[0].Y), P("c", old[0].X, old[0].Y - 0.03)},
         {fresh[0], fresh[1], fresh[2]}},
        {"old points 50 um apart near the origin", {P("a", 1.0, 1.0), P("b", 1.00005, 1.0), P("c", 1.0, 1.00004)},
         {fresh[0], fresh[1], fresh[2]}},
        {"NaN coordinate", {old[0], P("b", nan, 1.0)}, {fresh[0], fresh[1]}},
        {"infinite coordinate", {old[0], old[1]}, {fresh[0], P("b", 1.0, -std::numeric_limits<double>::infinity())}},
    };
    for (auto& c : cases) {
        CoordThreeParamTransfer t(c.o, c.n);
        EXPECT_FALSE(t.CalTransferParam()) << c.why;
        EXPECT_EQ(t.DeltX, 0.0) << c.why;
        EXPECT_EQ(t.DeltY, 0.0) << c.why;
        EXPECT_EQ(t.Alfa, 0.0) << c.why;
        EXPECT_EQ(t.PVV, 0.0) << c.why;
        EXPECT_EQ(t.Sigma, 0.0) << c.why;
        EXPECT_TRUE(t.VX.empty()) << c.why;
        auto p = t.TransferCoord(P("Q", 3378500.25, 513100.75));
        EXPECT_EQ(p->X, 3378500.25) << c.why;
        EXPECT_EQ(p->Y, 513100.75) << c.why;
    }
}

// LSAdjust has no end of its own: it stops only when CalDx returns at most 1e-5. A NaN coordinate makes
// every measure NaN, and a poor start on strongly non-rigid points makes Gauss-Newton wander for good
// (this start was followed for 100000 iterations without meeting the test). Both must end, reported.
TEST(CoordThreeParamTransfer, IterationThatWouldNeverEndIsBounded) {
    std::vector<Point2D> old{P("a", -545, -362), P("b", 956, -89), P("c", -384, -472)};
    std::vector<Point2D> fresh{P("a", 1635, 0), P("b", -2868, 0), P("c", 1152, 0)};
    CoordThreeParamTransfer t(old, fresh);
    t.Alfa = -8.27;
    t.DeltX = t.DeltY = 0.0;
    t.VX.clear();
    EXPECT_FALSE(t.LSAdjust());
    EXPECT_TRUE(t.VX.empty());  // CalV is not run on a failed iteration
    EXPECT_TRUE(std::isfinite(t.Alfa));

    t.OldCoords[1].Y = std::numeric_limits<double>::quiet_NaN();
    t.Alfa = 0.1;
    EXPECT_FALSE(t.LSAdjust());

    // Through the constructor the NaN is refused before any iteration.
    old[1].Y = std::numeric_limits<double>::quiet_NaN();
    CoordThreeParamTransfer u(old, fresh);
    EXPECT_FALSE(u.CalTransferParam());
    EXPECT_EQ(u.TransferCoord(P("q", 1.5, 2.5))->X, 1.5);
}

// The least-squares rigid fit and the similarity fit share their rotation, down to small clusters far
// from the origin.
TEST(CoordThreeParamTransfer, SharesTheRotationOfTheSimilarityFit) {
    for (double spread : {2.0, 50.0, 5000.0}) {
        std::vector<Point2D> old{P("a", 3378412.316, 512604.882), P("b", 3378412.316 + spread, 512604.882 + 0.3 * spread),
                                 P("c", 3378412.316 - 0.4 * spread, 512604.882 + spread),
                                 P("d", 3378412.316 + 0.7 * spread, 512604.882 - 0.8 * spread)};
        auto fresh = Mapped(old, 200 * kDeg, 1.0, 20.0, -30.0);
        fresh[1].X += 0.003;
        fresh[2].Y -= 0.002;
        CoordThreeParamTransfer rigid(old, fresh);
        Quenor_Engine::CoordFourParamTransfer similar(old, fresh);
        EXPECT_TRUE(rigid.CalTransferParam()) << spread;
        EXPECT_NEAR(std::remainder(rigid.Alfa - similar.Alfa, 2 * 3.141592653589793), 0.0, 1e-6) << spread;
    }
}

// The products drop factors of 1e-11 or less; for 100 common points over ±100 km the inverse normal
// matrix's rotation terms are that small, and solved as written the fit collapsed (Alfa 0, Scale −1).
TEST(CoordThreeParamTransfer, WidelySpreadCommonPoints) {
    std::vector<Point2D> old, fresh;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 200001) / 100000.0 - 1.0;
    };
    const double alfa = 0.1;
    for (int i = 0; i < 100; ++i) {
        const double x = 3.4e6 + next() * 1e5, y = 5e5 + next() * 1e5;
        old.push_back(P("", x, y));
        fresh.push_back(P("", x * std::cos(alfa) + y * std::sin(alfa) + 500, y * std::cos(alfa) - x * std::sin(alfa) - 300));
    }
    CoordThreeParamTransfer t(old, fresh);
    EXPECT_TRUE(t.CalTransferParam());
    EXPECT_NEAR(t.Alfa, alfa, 1e-12);
    EXPECT_NEAR(t.DeltX, 500, 1e-5);
    EXPECT_NEAR(t.DeltY, -300, 1e-5);
    EXPECT_LT(t.Sigma, 1e-6);
    auto p = t.TransferCoord(P("far", 3.2e6, 7e5));
    EXPECT_NEAR(p->X, 3.2e6 * std::cos(alfa) + 7e5 * std::sin(alfa) + 500, 1e-6);
}

}  // namespace
