/*
 * Checks the dense matrix class: storage, copying, product, transpose, trace and inversion in
 * place. Much of it concerns shapes, since the size fields and Data are public and can be made to
 * disagree. Functions that return bool refuse an unusable shape with false, while the operators,
 * Trace and Transpose throw std::invalid_argument. Make and ExpectElements write and read the
 * elements row by row, so the lists in the tests read like the matrix itself.
 */
#include "foundation/CMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using Quenor_Engine::CMatrix;

namespace {
// Element k goes to row k / cols and column k % cols: with 3 columns, k = 4 lands in row 1, column
// 1. Values left out stay 0, and cols must not be 0 when values are given.
CMatrix Make(int rows, int cols, std::initializer_list<double> values) {
    CMatrix m(rows, cols);
    int k = 0;
    for (double v : values) {
        m.SetElement(k / cols, k % cols, v);
        ++k;
    }
    return m;
}
// Compares exactly, without a tolerance. A wrong shape ends the helper before an element is read,
// but the calling test goes on. Only the listed values are compared, so a short list leaves the
// rest unchecked.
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
    // The matrix held one element before; a refused Init leaves it with none.
    EXPECT_FALSE(bad.Init(-1, 3));
    EXPECT_TRUE(bad.Data.empty());
    EXPECT_FALSE(bad.SetElement(0, 0, 1)) << "a matrix without elements refuses every store";
}

TEST(CMatrix, CopiesAndAssignmentAreIndependent) {
    CMatrix a = Make(2, 2, {1, 2, 3, 4});
    CMatrix copy(a);
    copy.SetElement(0, 0, 9);
    EXPECT_EQ(a.GetElement(0, 0), 1);
    // The reference makes source and target the same object. An assignment that cleared its own
    // elements before copying would lose them here.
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
    // The small-term test looks at the left factor, not at the product: 1e-12 times 1e12 would be
    // 1 but is dropped, while 2e-11 times 1 is kept. 1e-11 itself still counts as small.
    ExpectElements(Make(1, 1, {1e-12}) * Make(1, 1, {1e12}), 1, 1, {0});
    ExpectElements(Make(1, 1, {1e-11}) * Make(1, 1, {1e12}), 1, 1, {0});
    ExpectElements(Make(1, 1, {2e-11}) * Make(1, 1, {1}), 1, 1, {2e-11});
    const CMatrix sq = Make(2, 2, {1, 2, 3, 4});
    ExpectElements(sq * sq, 2, 2, {7, 10, 15, 22});
    ExpectElements(a.Transpose(), 3, 2, {1, 4, 2, 5, 3, 6});
    ExpectElements(a, 2, 3, {1, 2, 3, 4, 5, 6});
}

TEST(CMatrix, GaussJordanInversion) {
    // The leading element is 0, so elimination without an exchange would divide by zero. This
    // matrix is its own inverse.
    CMatrix swap = Make(2, 2, {0, 1, 1, 0});
    EXPECT_TRUE(swap.InvertGaussJordan()) << "needs the pivot search";
    ExpectElements(swap, 2, 2, {0, 1, 1, 0});
    CMatrix diag = Make(2, 2, {2, 0, 0, 4});
    EXPECT_TRUE(diag.InvertGaussJordan());
    ExpectElements(diag, 2, 2, {0.5, 0, 0, 0.25});
    // The second row is twice the first: with 4 as the pivot, the remaining element is 1 - 2 * 2 /
    // 4 = 0.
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

TEST(CMatrix, ShapesThatDoNotFitAreRefused) {
    // Negative sizes: Init says false and the matrix has no valid shape; nothing indexes it afterwards.
    struct Sizes {
        int rows, cols;
    };
    // The sign of each size has to be tested, not the product: -2 times -3 gives a plausible 6
    // elements, and -1 times 0 gives 0, the count of a valid empty matrix.
    for (const Sizes s : {Sizes{-1, 3}, Sizes{3, -1}, Sizes{-2, -3}, Sizes{-1, 0}}) {
        CMatrix m;
        EXPECT_FALSE(m.Init(s.rows, s.cols)) << s.rows << "x" << s.cols;
        EXPECT_TRUE(m.Data.empty());
        EXPECT_FALSE(m.HasValidShape());
        EXPECT_FALSE(m.InvertGaussJordan()) << "was true: the loops ran over nothing";
        EXPECT_THROW(m.Trace(), std::invalid_argument);
        EXPECT_THROW(m.Transpose(), std::invalid_argument);
        EXPECT_THROW(m * CMatrix(), std::invalid_argument);
        EXPECT_THROW(CMatrix() * m, std::invalid_argument);
        EXPECT_FALSE(CMatrix(s.rows, s.cols).HasValidShape()) << "the constructors size through Init";
    }

    // Non-square: the inversion and the trace used to index n×n of an n×m matrix.
    CMatrix wide = Make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(wide.InvertGaussJordan());
    // The refusal comes before any element is changed, so the caller keeps its matrix.
    ExpectElements(wide, 2, 3, {1, 2, 3, 4, 5, 6});
    CMatrix tall = Make(3, 2, {1, 0, 0, 1, 1, 1});
    EXPECT_FALSE(tall.InvertGaussJordan());
    ExpectElements(tall, 3, 2, {1, 0, 0, 1, 1, 1});
    EXPECT_THROW(wide.Trace(), std::invalid_argument);
    EXPECT_THROW(tall.Trace(), std::invalid_argument);

    // Products whose inner sizes differ.
    EXPECT_THROW(wide * wide, std::invalid_argument);
    EXPECT_THROW(Make(2, 3, {1, 2, 3, 4, 5, 6}) * Make(2, 1, {1, 1}), std::invalid_argument);
    // The inner sizes agree at 3, so this one is allowed: the first element is 1 * 1 + 2 * 0 + 3 *
    // 1 = 4.
    ExpectElements(wide * tall, 2, 2, {4, 5, 10, 11});

    // Public members changed by hand so that sizes and elements disagree.
    CMatrix lying = Make(2, 2, {1, 2, 3, 4});
    // Three rows of two columns need 6 elements, but Data still holds 4.
    lying.NumRows = 3;
    EXPECT_FALSE(lying.HasValidShape());
    EXPECT_FALSE(lying.SetElement(2, 0, 1.0)) << "would write past the elements";
    EXPECT_FALSE(lying.InvertGaussJordan());
    EXPECT_THROW(lying * Make(2, 1, {1, 1}), std::invalid_argument);
    EXPECT_THROW(lying.Transpose(), std::invalid_argument);

    // Empty but valid shapes stay usable.
    CMatrix empty(0, 0);
    // Zero sizes are valid, unlike negative ones: inverting a 0x0 matrix succeeds with nothing to
    // do, and its trace is the empty sum 0.
    EXPECT_TRUE(empty.HasValidShape());
    EXPECT_TRUE(empty.InvertGaussJordan());
    EXPECT_EQ(empty.Trace(), 0.0);
    // With an inner size of 0 each element of the 2x3 result is a sum without terms, so the result
    // must be filled with zeros.
    ExpectElements(CMatrix(2, 0) * CMatrix(0, 3), 2, 3, {0, 0, 0, 0, 0, 0});
}
