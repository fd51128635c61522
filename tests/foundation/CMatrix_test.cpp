#include "foundation/CMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Quenor_Engine::CMatrix;

namespace {
CMatrix Make(int rows, int cols, std::initializer_list<double> values) {
    CMatrix m(rows, cols);
    int k = 0;
    for (double v : values) {
        m.SetElement(k / cols, k % cols, v);
        ++k;
    }
    return m;
}
void ExpectElements(const CMatrix& m, int rows, int cols, std::initializer_list<double> values) {
    ASSERT_EQ(m.GetNumRows(), rows);
    ASSERT_EQ(m.GetNumColumns(), cols);
    int k = 0;
    for (double v : values) {
        EXPECT_EQ(m.GetElement(k / cols, k % cols), v) << "element " << k;
        ++k;
    }
}
}  // namespace

TEST(CMatrix, ConstructionAndElementAccess) {
    ExpectElements(CMatrix(), 1, 1, {0});
    CMatrix m(3, 2);
    ExpectElements(m, 3, 2, {0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(m.SetElement(2, 1, 7.5));
    EXPECT_FALSE(m.SetElement(2, 2, 1));
    EXPECT_FALSE(m.SetElement(3, 0, 1));
    EXPECT_FALSE(m.SetElement(-1, 0, 1));
    EXPECT_FALSE(m.SetElement(0, -1, 1));
    ExpectElements(m, 3, 2, {0, 0, 0, 0, 0, 7.5});
    ExpectElements(CMatrix(2), 2, 2, {0, 0, 0, 0});
    CMatrix bad;
    EXPECT_FALSE(bad.Init(-1, 3));
    EXPECT_TRUE(bad.Data.empty());
    EXPECT_FALSE(bad.SetElement(0, 0, 1)) << "a matrix without elements refuses every store";
}

TEST(CMatrix, CopiesAndAssignmentAreIndependent) {
    CMatrix a = Make(2, 2, {1, 2, 3, 4});
    CMatrix copy(a);
    copy.SetElement(0, 0, 9);
    EXPECT_EQ(a.GetElement(0, 0), 1);
    CMatrix& self = a;
    a = self;
    ExpectElements(a, 2, 2, {1, 2, 3, 4});
    CMatrix small;
    small = CMatrix(4, 4);
    EXPECT_EQ(small.GetNumRows(), 4);
    EXPECT_EQ(small.GetNumColumns(), 4);
    EXPECT_EQ(a.Trace(), 5);
}

TEST(CMatrix, ProductSkipsSmallTerms) {
    const CMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    const CMatrix b = Make(3, 1, {1, 0, -1});
    ExpectElements(a * b, 2, 1, {-2, -2});
    ExpectElements(Make(1, 1, {1e-12}) * Make(1, 1, {1e12}), 1, 1, {0});
    ExpectElements(Make(1, 1, {1e-11}) * Make(1, 1, {1e12}), 1, 1, {0});
    ExpectElements(Make(1, 1, {2e-11}) * Make(1, 1, {1}), 1, 1, {2e-11});
    const CMatrix sq = Make(2, 2, {1, 2, 3, 4});
    ExpectElements(sq * sq, 2, 2, {7, 10, 15, 22});
    ExpectElements(a.Transpose(), 3, 2, {1, 4, 2, 5, 3, 6});
    ExpectElements(a, 2, 3, {1, 2, 3, 4, 5, 6});
}

TEST(CMatrix, GaussJordanInversion) {
    CMatrix swap = Make(2, 2, {0, 1, 1, 0});
    EXPECT_TRUE(swap.InvertGaussJordan()) << "needs the pivot search";
    ExpectElements(swap, 2, 2, {0, 1, 1, 0});
    CMatrix diag = Make(2, 2, {2, 0, 0, 4});
    EXPECT_TRUE(diag.InvertGaussJordan());
    ExpectElements(diag, 2, 2, {0.5, 0, 0, 0.25});
    CMatrix singular = Make(2, 2, {1, 2, 2, 4});
    EXPECT_FALSE(singular.InvertGaussJordan());
    CMatrix zero(3, 3);
    EXPECT_FALSE(zero.InvertGaussJordan());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CMatrix nans = Make(2, 2, {nan, nan, nan, nan});
    EXPECT_FALSE(nans.InvertGaussJordan()) << "NaN is never a pivot";

    // A general 4x4 with full pivoting: A * inv(A) = I.
    const CMatrix a = Make(4, 4, {4, -2, 1, 3, 3, 6, -4, 2, 2, 1, 8, -5, 1, 3, 2, 7});
    CMatrix inv(a);
    ASSERT_TRUE(inv.InvertGaussJordan());
    const CMatrix id = a * inv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.GetElement(i, j), i == j ? 1.0 : 0.0, 1e-14);
}
