// The range of the common points of both plane transformations: coordinates within ±1e8 m are estimated,
// those beyond are refused (false, the identity, no residuals) instead of being taken as one place; and
// the four-parameter transformation takes its "one place" fallback only for points that coincide to
// the precision of their coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "TransferFixtures.h"
#include "transform/CoordFourParamTransfer.h"
#include "transform/CoordThreeParamTransfer.h"

namespace {

using Quenor_Engine::CoordFourParamTransfer;
using Quenor_Engine::CoordThreeParamTransfer;
using namespace TransferFixtures;

/// Four old points of the given spread (metres) about (x0, y0), and their images rotated by 0.3 rad and
/// shifted by (dx, dy) with scale k.
struct Pairs {
    std::vector<Point2D> olds, news;
    Pairs(double x0, double y0, double spread, double k, double dx, double dy) {
        const double unit[][2] = {{0.0, 0.0}, {1.0, 0.2}, {0.3, 1.0}, {1.1, 0.9}};
        for (const auto& u : unit) olds.push_back(P("p", x0 + u[0] * spread, y0 + u[1] * spread));
        news = Mapped(olds, 0.3, k, dx, dy);
    }
};

template <class T>
void ExpectIdentity(T& t, const char* why) {
    EXPECT_TRUE(t.VX.empty() && t.VY.empty()) << why;
    EXPECT_EQ(t.DeltX, 0.0) << why;
    EXPECT_EQ(t.DeltY, 0.0) << why;
    EXPECT_EQ(t.Alfa, 0.0) << why;
    EXPECT_FALSE(t.CalTransferParam()) << why;
}

TEST(TransferCoordinateRange, BeyondTheRangeIsRefusedByBoth) {
    const double justOut = std::nextafter(1e8, 2e8);
    struct Case {
        const char* why;
        double x0, y0, dx, dy;
    };
    const Case cases[] = {
        // Common points a kilometre apart near 1e14 m used to count as one place (1e-10 of 1e14 is 10 km)
        // and gave the identity, a kilometre off.
        {"old and new near 1e14 m", 1e14, 2e14, 1000.0, -500.0},
        {"old and new near 1e15 m", -1e15, 5e14, 0.0, 0.0},
        {"old points in range, new ones near 1e14 m", 3e6, 5e5, 1e14, 0.0},
        {"old X a step beyond 1e8 m", justOut, 5e5, -justOut, 0.0},
        {"old Y a step below −1e8 m", 3e6, -justOut - 1000.0, 0.0, 2e8},
    };
    for (const Case& c : cases) {
        const Pairs p(c.x0, c.y0, 1000.0, 1.0, c.dx, c.dy);
        CoordFourParamTransfer four(p.olds, p.news);
        ExpectIdentity(four, c.why);
        CoordThreeParamTransfer three(p.olds, p.news);
        ExpectIdentity(three, c.why);
        const auto q = four.TransferCoord(P("q", c.x0 + 10.0, c.y0));
        EXPECT_EQ(q->X, c.x0 + 10.0) << c.why << ": the identity, and the caller sees VX empty";
    }
}

TEST(TransferCoordinateRange, WithinTheRangeBothEstimate) {
    struct Case {
        const char* why;
        double x0, y0, spread;
        double tolerance;  // metres, on a transformed point within the common points
    };
    // Every coordinate, old and new, stays within ±1e8 m (the images are rotated by 0.3 rad).
    const Case cases[] = {
        {"a survey near the origin", 1000.0, 2000.0, 1000.0, 1e-9},
        {"Gauss plane coordinates", 3.4e6, 5e5, 1000.0, 1e-8},
        {"near the bound", 7e7, 2e7, 1000.0, 1e-6},
        {"the bound itself on an old point", 1e8 - 1100.0, 0.0, 1000.0, 1e-6},
    };
    for (const Case& c : cases) {
        const Pairs p(c.x0, c.y0, c.spread, 1.0, 0.0, 0.0);
        std::vector<Point2D> olds = p.olds, news = p.news;
        if (c.x0 > 9e7) {  // put one old X exactly on the bound; its image stays inside
            olds[1].X = 1e8;
            news = Mapped(olds, 0.3, 1.0, 0.0, 0.0);
        }
        CoordThreeParamTransfer three(olds, news);
        EXPECT_EQ(three.VX.size(), 4u) << c.why;
        // (the rigid estimation leaves its rotation unnormalised: compare modulo 2π)
        EXPECT_NEAR(std::remainder(three.Alfa - 0.3, 2.0 * 3.141592653589793), 0.0, 1e-9) << c.why;
        CoordFourParamTransfer four(olds, news);
        EXPECT_EQ(four.VX.size(), 4u) << c.why;
        EXPECT_NEAR(four.Alfa, 0.3, 1e-9) << c.why;
        EXPECT_NEAR(four.Scale, 0.0, 1e-9) << c.why;
        const Point2D inside = P("q", c.x0 + 0.5 * c.spread, c.y0 + 0.5 * c.spread);
        const Point2D expected = Mapped({inside}, 0.3, 1.0, 0.0, 0.0)[0];
        const auto q = four.TransferCoord(inside);
        EXPECT_NEAR(q->X, expected.X, c.tolerance) << c.why;
        EXPECT_NEAR(q->Y, expected.Y, c.tolerance) << c.why;
    }
}

TEST(TransferCoordinateRange, FourParameterOnePlaceOnlyWhereThePointsCoincide) {
    // At 5e7 m a double resolves 7.5e-9 m. Points a few centimetres apart still fix the similarity (to
    // the precision their coordinates carry); points within 1e-10 of the coordinates (5 mm there, and
    // never more than 1 cm within the range) or 1e-5 m of each other are one place.
    struct Case {
        double x0, spread;
        bool estimated;
        double scaleTolerance;
    };
    const Case cases[] = {
        {5e7, 1000.0, true, 1e-10}, {5e7, 1.0, true, 1e-7},    {5e7, 0.05, true, 1e-5},
        {5e7, 0.004, false, 0.0},   {5e7, 0.0, false, 0.0},    {1000.0, 1e-4, true, 1e-6},
        {1000.0, 5e-6, false, 0.0}, {1e8 - 2.0, 0.5, true, 1e-6},
    };
    for (const Case& c : cases) {
        const Pairs p(c.x0, 0.0, c.spread, 1.00002, 10.0, -20.0);
        CoordFourParamTransfer four(p.olds, p.news);
        EXPECT_EQ(!four.VX.empty(), c.estimated) << c.x0 << " m, spread " << c.spread;
        if (c.estimated) {
            EXPECT_NEAR(four.Scale, 2e-5, c.scaleTolerance) << c.x0 << " m, spread " << c.spread;
        }
    }
}

}  // namespace
