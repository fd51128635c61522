/*
 * Checks the datum matrix G of a plane network, its packed product GGᵀ and the cofactor Q·GGᵀ·Q,
 * by hand-worked values and by comparing two routes to one result. Points are gathered in a small
 * holder and passed as raw pointers with a row count (3, or 4 with the scale row), a station count
 * and, for some calls, a datum point count. Unknowns run X, Y for each point in order, then one
 * orientation per station, and symmetric results are stored as a packed lower triangle. Where the
 * arithmetic order is part of the expectation, comparison is exact; the low-rank cofactor alone
 * gets a tolerance.
 */
#include "plane/QusiStablePlaneBaseAdjust.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/CMatrix.h"

using Quenor_Engine::PlaneDatum;
using Quenor_Engine::Point2D;
using Quenor_Engine::QusiStablePlaneBaseAdjust;

namespace {

// Owns the points and keeps a parallel list of raw pointers for the calls. Growth of own moves the
// unique_ptrs but not the points, so the pointers stay valid while the holder lives. The order of
// Add fixes the unknowns: point k takes rows 2k and 2k+1.
struct Points {
    std::vector<std::unique_ptr<Point2D>> own;
    std::vector<Point2D*> ptr;
    void Add(double x, double y) {
        own.push_back(std::make_unique<Point2D>());
        own.back()->X = x;
        own.back()->Y = y;
        ptr.push_back(own.back().get());
    }
};

// Either triangle may be asked for, because GetIndex gives (i, j) and (j, i) the same slot.
double At(const std::vector<double>& packed, int i, int j) {
    return packed[static_cast<std::size_t>(QusiStablePlaneBaseAdjust::GetIndex(i, j))];
}

// Stricter than ==: 0.0 and -0.0 compare equal as numbers but differ here.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Row i of the lower triangle starts at i(i+1)/2, so (2, 1) lies at 3 + 1 = 4 and (3, 3) at 6 + 3
// = 9. The last line ties the rule to the one CMatrix uses.
TEST(QusiStableDatum, GetIndexIsThePackedRule) {
    EXPECT_EQ(QusiStablePlaneBaseAdjust::GetIndex(2, 1), 4);
    EXPECT_EQ(QusiStablePlaneBaseAdjust::GetIndex(1, 2), 4);
    EXPECT_EQ(QusiStablePlaneBaseAdjust::GetIndex(0, 0), 0);
    EXPECT_EQ(QusiStablePlaneBaseAdjust::GetIndex(3, 3), 9);
    EXPECT_EQ(QusiStablePlaneBaseAdjust::GetIndex(4, 0), Quenor_Engine::CMatrix::GetIndex(4, 0));
}

// Two points 10 m apart on the X axis and one direction station: xm = 5, s = √(2·50) = 10,
// c = w = 1/√2. G = [c 0 c 0 0; 0 c 0 c 0; -0 -0.5 -0 0.5 w; -0.5 0 0.5 0 0].
TEST(QusiStableDatum, HandWorkedDatumOfTwoPoints) {
    Points p;
    p.Add(0.0, 0.0);
    p.Add(10.0, 0.0);
    auto g4 = QusiStablePlaneBaseAdjust::Cal_GGT(4, p.ptr, 1);
    ASSERT_TRUE(g4);
    // Two points and one station make 2·2 + 1 = 5 unknowns, hence 5·6/2 = 15 packed elements.
    ASSERT_EQ(g4->size(), 15u);
    // (Products and sums in separate statements: a compiler may not fuse them into one rounding.)
    const double c = 1.0 / std::sqrt(2.0);
    const double cc = c * c;
    const double minusHalfSq = -0.5 * 0.5;
    EXPECT_EQ(At(*g4, 0, 0), cc + 0.25);
    EXPECT_EQ(At(*g4, 1, 1), cc + 0.25);
    // X of point 0 against X of point 1: the translation row gives 0.5 and the scale row -0.5·0.5,
    // together 0.25.
    EXPECT_EQ(At(*g4, 2, 0), cc + minusHalfSq);
    EXPECT_EQ(At(*g4, 3, 1), cc + minusHalfSq);
    // This is w², equal to c² only because there is one station and two points.
    EXPECT_EQ(At(*g4, 4, 4), cc);
    EXPECT_EQ(At(*g4, 4, 1), -0.5 * c);
    EXPECT_EQ(At(*g4, 4, 3), 0.5 * c);
    EXPECT_EQ(At(*g4, 4, 0), 0.0);
    EXPECT_EQ(At(*g4, 1, 0), 0.0);
    // Without the scale row the X-X terms lose the 0.25.
    auto g3 = QusiStablePlaneBaseAdjust::Cal_GGT(3, p.ptr, 1);
    ASSERT_TRUE(g3);
    EXPECT_EQ(At(*g3, 0, 0), cc);
    EXPECT_EQ(At(*g3, 2, 0), cc);
    EXPECT_EQ(At(*g3, 1, 1), cc + 0.25);
}

TEST(QusiStableDatum, AllPointsAsDatumEqualsGGTAndAPartialDatumZeroesTheRest) {
    Points p;
    p.Add(1000.0, 2000.0);
    p.Add(1003.7, 2350.2);
    p.Add(1340.6, 2010.3);
    p.Add(1690.9, 2360.4);
    auto all = QusiStablePlaneBaseAdjust::Cal_GGT(3, p.ptr, 2);
    // A datum count of 0 means all points, so it must match the explicit count of 4 exactly.
    auto zero = QusiStablePlaneBaseAdjust::Cal_G0G0T(0, 3, p.ptr, 2);
    auto four = QusiStablePlaneBaseAdjust::Cal_G0G0T(4, 3, p.ptr, 2);
    ASSERT_TRUE(all && zero && four);
    EXPECT_EQ(*all, *zero);
    EXPECT_EQ(*all, *four);

    // First two points only: means and s over them, columns of points 2 and 3 zero.
    auto part = QusiStablePlaneBaseAdjust::Cal_G0G0T(2, 4, p.ptr, 2);
    ASSERT_TRUE(part);
    const int n = 10;
    // Rows 4 to 7 are X and Y of points 2 and 3. Running j over all 10 unknowns covers their
    // columns too, including those shared with the orientations.
    for (int i = 4; i < 8; ++i)
        for (int j = 0; j < n; ++j) EXPECT_EQ(At(*part, i, j), 0.0) << i << "," << j;
    const double xm = (1000.0 + 1003.7) / 2, ym = (2000.0 + 2350.2) / 2;
    const double dx0 = 1000.0 - xm, dy0 = 2000.0 - ym, dx1 = 1003.7 - xm, dy1 = 2350.2 - ym;
    const double s = std::sqrt(2.0 * ((dx0 * dx0 + dy0 * dy0) + (dx1 * dx1 + dy1 * dy1)));
    const double c = 1.0 / std::sqrt(2.0);
    // Summed in row order, translation, rotation, scale, since another order could round
    // differently and break the exact comparison below.
    double e00 = 0.0;
    const double t0 = c * c, t2 = (-dy0 / s) * (-dy0 / s), t3 = (dx0 / s) * (dx0 / s);
    e00 += t0;
    e00 += t2;
    e00 += t3;
    EXPECT_EQ(At(*part, 0, 0), e00);
    // The orientation columns still carry w in the rotation row.
    const double w = 1.0 / std::sqrt(4.0);
    // With two stations w = 1/√(2·2) = 0.5, so the two orientations share 0.25. It depends on the
    // station count, not on the number of datum points.
    EXPECT_EQ(At(*part, 9, 8), w * w);
    EXPECT_EQ(At(*part, 8, 1), (dx0 / s) * w);
}

TEST(QusiStableDatum, OnTheFlyAdditionGivesTheBitsOfTheStoredProduct) {
    Points p;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-500.0, 500.0);
    for (int i = 0; i < 9; ++i) p.Add(3000.0 + u(rng), 40000.0 + u(rng));
    for (int rows : {3, 4}) {
        auto datum = QusiStablePlaneBaseAdjust::Cal_Datum(0, rows, p.ptr, 5);
        ASSERT_TRUE(datum);
        auto stored = QusiStablePlaneBaseAdjust::Cal_GGT(rows, p.ptr, 5);
        ASSERT_TRUE(stored);
        std::vector<double> a(stored->size()), b;
        for (auto& v : a) v = u(rng) * 1e-3;
        b = a;
        // The reference adds the finished GGᵀ element to a nonzero start value. AddTo must
        // therefore complete each element's sum before adding it, as adding row by row could round
        // differently.
        for (std::size_t k = 0; k < a.size(); ++k) a[k] += (*stored)[k];
        datum->AddTo(b.data());
        for (std::size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(SameBits(a[k], b[k])) << k;
    }
}

// Datums that fix no rotation, and counts that name no datum, give no array.
TEST(QusiStableDatum, DatumsThatCannotBeBuiltGiveNoArray) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* why;
        std::vector<std::pair<double, double>> pts;
        int q;
    } cases[] = {
        {"one point: s = 0", {{100.0, 200.0}}, 0},
        {"all points at one place", {{100.0, 200.0}, {100.0, 200.0}, {100.0, 200.0}}, 0},
        {"datum of the first point only", {{100.0, 200.0}, {300.0, 200.0}}, 1},
        {"no point at all", {}, 0},
        {"a coordinate is not a number", {{100.0, 200.0}, {nan, 250.0}}, 0},
        {"an infinite coordinate", {{100.0, 200.0}, {std::numeric_limits<double>::infinity(), 250.0}}, 0},
        {"more datum points than points", {{100.0, 200.0}, {300.0, 200.0}}, 3},
        {"negative datum count", {{100.0, 200.0}, {300.0, 200.0}}, -1},
    };
    // Each case goes through both builders, one with 3 rows and one with 4, and must yield a null
    // result. A single datum point coincides with its own mean, so s = 0 and the division by s has
    // no meaning.
    for (const auto& c : cases) {
        Points p;
        for (auto [x, y] : c.pts) p.Add(x, y);
        EXPECT_FALSE(QusiStablePlaneBaseAdjust::Cal_G0G0T(c.q, 3, p.ptr, 1)) << c.why;
        EXPECT_FALSE(QusiStablePlaneBaseAdjust::Cal_Datum(c.q, 4, p.ptr, 1)) << c.why;
    }
    Points two;
    two.Add(0.0, 0.0);
    two.Add(1.0, 1.0);
    EXPECT_TRUE(QusiStablePlaneBaseAdjust::Cal_GGT(3, two.ptr, 0)) << "no direction station: w unused";
}

// Q·GGᵀ·Q through the rank of GGᵀ agrees with the two dense products within 1e-12 of the largest
// element, for a symmetric positive definite Q of free-network size and shape.
TEST(QusiStableDatum, LowRankCofactorAgreesWithTheDenseProducts) {
    Points p;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-800.0, 800.0);
    const int pts = 12, stations = 7;
    for (int i = 0; i < pts; ++i) p.Add(2.5e6 + u(rng), 4.0e5 + u(rng));
    const int n = 2 * pts + stations;
    // Q = A·Aᵀ/n + I (well conditioned, full).
    std::vector<double> a(static_cast<std::size_t>(n * n));
    std::uniform_real_distribution<double> v(-1.0, 1.0);
    for (auto& x : a) x = v(rng);
    std::vector<double> q(static_cast<std::size_t>(n * (n + 1) / 2));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // Starting the diagonal at 1 adds the identity, which keeps Q positive definite
            // whatever the random A holds.
            double s = i == j ? 1.0 : 0.0;
            for (int k = 0; k < n; ++k) s += a[i * n + k] * a[j * n + k] / n;
            q[static_cast<std::size_t>(QusiStablePlaneBaseAdjust::GetIndex(i, j))] = s;
        }
    for (int rows : {3, 4}) {
        auto datum = QusiStablePlaneBaseAdjust::Cal_Datum(0, rows, p.ptr, stations);
        auto ggt = QusiStablePlaneBaseAdjust::Cal_GGT(rows, p.ptr, stations);
        ASSERT_TRUE(datum && ggt);
        const auto dense = QusiStablePlaneBaseAdjust::Cal_QXX(pts, stations, q.data(), ggt->data());
        const auto fast = QusiStablePlaneBaseAdjust::Cal_QxxLowRank(q.data(), *datum);
        ASSERT_EQ(dense.size(), fast.size());
        // Scaling the tolerance by the largest element keeps it meaningful for small entries,
        // where cancellation leaves a large relative error.
        double largest = 0.0;
        for (double x : dense) largest = std::max(largest, std::fabs(x));
        for (std::size_t k = 0; k < dense.size(); ++k) ASSERT_NEAR(fast[k], dense[k], 1e-12 * largest) << k;
    }
}

}  // namespace
