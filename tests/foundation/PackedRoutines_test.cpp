// The packed normal-equation routines, and their agreement bit for bit with the plain triple loop that
// adds every term passing the small-term rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/RowMatrix.h"

using Quenor_Engine::CMatrix;
using Quenor_Engine::RowMatrix;

namespace {
bool Counts(double v) { return std::fabs(v) > 1e-11; }

void PlainTimes(const RowMatrix& a, const RowMatrix& b, RowMatrix& r) {
    for (int i = 0; i < a.Rows(); ++i)
        for (int j = 0; j < b.Cols(); ++j) {
            double s = 0.0;
            for (int k = 0; k < a.Cols(); ++k)
                if (Counts(a[i][k]) && Counts(b[k][j])) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
}

/// A design matrix like a network's: few non-zeros per row, some of them below the small-term threshold.
RowMatrix SparseDesign(int rows, int cols, std::mt19937& rng) {
    RowMatrix b(rows, cols);
    std::uniform_int_distribution<int> col(0, cols - 1);
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    for (int i = 0; i < rows; ++i)
        for (int t = 0; t < 5; ++t) b[i][col(rng)] = (t == 4 && i % 7 == 0) ? 5e-12 : val(rng);
    return b;
}
}  // namespace

TEST(PackedRoutines, GetIndex) {
    EXPECT_EQ(CMatrix::GetIndex(2, 1), 4);
    EXPECT_EQ(CMatrix::GetIndex(1, 2), 4);
    EXPECT_EQ(CMatrix::GetIndex(0, 0), 0);
    EXPECT_EQ(CMatrix::GetIndex(3, 3), 9);
}

TEST(PackedRoutines, InverseFigures) {
    EXPECT_TRUE(CMatrix::Inverse(nullptr, 0));
    struct Case {
        std::vector<double> a, expected;
        const char* why;
    };
    const Case cases[] = {
        {{2}, {0.5}, "order 1"},
        {{4, 2, 3}, {0.375, -0.25, 0.5}, "[[4,2],[2,3]]"},
        {{1, 1, 1}, {100000000001, -100000000000, 100000000000}, "singular: vanishing pivot replaced by 1e-11"},
        {{0}, {100000000000}, "zero pivot of order 1"},
    };
    for (auto c : cases) {
        EXPECT_TRUE(CMatrix::Inverse(c.a.data(), static_cast<int>(c.expected.size() == 1 ? 1 : 2)));
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(c.a[i], c.expected[i]) << c.why << " at " << i;
    }
}

TEST(PackedRoutines, InverseTimesMatrixIsIdentity) {
    // A 5x5 positive definite matrix M = G Gᵀ + 5 I.
    const int n = 5;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> val(-1, 1);
    double g[n][n], m[n][n];
    for (auto& row : g)
        for (double& v : row) v = val(rng);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            m[i][j] = i == j ? 5.0 : 0.0;
            for (int k = 0; k < n; ++k) m[i][j] += g[i][k] * g[j][k];
        }
    std::vector<double> packed(n * (n + 1) / 2);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) packed[CMatrix::GetIndex(i, j)] = m[i][j];
    ASSERT_TRUE(CMatrix::Inverse(packed.data(), n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += m[i][k] * packed[CMatrix::GetIndex(k, j)];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 4e-16) << i << "," << j;
        }
}

TEST(PackedRoutines, SmallTermRuleOfTheProducts) {
    RowMatrix a(1, 1), b(1, 1), r(1, 1);
    a[0][0] = 1e-11;
    b[0][0] = 1e12;
    r[0][0] = 99;
    CMatrix::Times(a.Get(), 1, 1, b.Get(), 1, r.Get());
    EXPECT_EQ(r[0][0], 0.0) << "1e-11 counts as an exact zero; the element is still written";
    a[0][0] = 2e-11;
    b[0][0] = 1;
    CMatrix::Times(a.Get(), 1, 1, b.Get(), 1, r.Get());
    EXPECT_EQ(r[0][0], 2e-11);
    double v = 1e12, out = 99;
    a[0][0] = 1e-11;
    CMatrix::Times(a.Get(), 1, 1, &v, &out);
    EXPECT_EQ(out, 0.0);
}

TEST(PackedRoutines, NormalEquationPipelineMatchesThePlainLoopBitForBit) {
    std::mt19937 rng(42);
    const int m = 120, n = 40;
    RowMatrix B = SparseDesign(m, n, rng);
    RowMatrix P(m, m);
    std::uniform_real_distribution<double> w(0.2, 4.0);
    for (int i = 0; i < m; ++i) P[i][i] = w(rng);
    P[3][5] = P[5][3] = 0.25;  // a correlated pair
    std::vector<double> l(m);
    for (double& x : l) x = w(rng) - 2.0;
    l[7] = 1e-12;  // a misclosure below the threshold

    RowMatrix Bt(n, m), BtP(n, m), plainBtP(n, m);
    CMatrix::Transpose(B.Get(), m, n, Bt.Get());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) ASSERT_EQ(Bt[j][i], B[i][j]);

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) BtP[i][j] = 123.0;  // every element must be overwritten
    CMatrix::Times(Bt.Get(), n, m, P.Get(), m, BtP.Get());
    PlainTimes(Bt, P, plainBtP);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) ASSERT_EQ(BtP[i][j], plainBtP[i][j]) << i << "," << j;

    std::vector<double> N(n * (n + 1) / 2, 123.0);
    CMatrix::TimesSsgj(BtP.Get(), n, m, B.Get(), N.data());
    RowMatrix full(n, n);
    PlainTimes(BtP, B, full);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) ASSERT_EQ(N[CMatrix::GetIndex(i, j)], full[i][j]) << i << "," << j;

    std::vector<double> W(n, 123.0);
    CMatrix::Times(BtP.Get(), n, m, l.data(), W.data());
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < m; ++k)
            if (Counts(BtP[i][k]) && Counts(l[k])) s += BtP[i][k] * l[k];
        ASSERT_EQ(W[i], s) << i;
    }
}

TEST(PackedRoutines, TimesSsgjWritesZeroPositionsToo) {
    // Two unknowns that share no observation: N(1,0) is zero and must still be written.
    RowMatrix B(2, 2), Bt(2, 2);
    B[0][0] = 1;
    B[1][1] = 2;
    CMatrix::Transpose(B.Get(), 2, 2, Bt.Get());
    double N[3] = {7, 7, 7};
    CMatrix::TimesSsgj(Bt.Get(), 2, 2, B.Get(), N);
    EXPECT_EQ(N[0], 1.0);
    EXPECT_EQ(N[1], 0.0);
    EXPECT_EQ(N[2], 4.0);
}

namespace {
/// The packed inversion step by step, the textbook way: n eliminations of the leading unknown.
void ReferenceInverse(std::vector<double>& a, int n) {
    std::vector<double> b(n);
    auto A = [&a](int i, int j) -> double& { return a[CMatrix::GetIndex(i, j)]; };
    for (int k = 0; k < n; ++k) {
        double p = A(0, 0);
        if (p + 1.0 == 1.0) p = 1e-11;
        for (int i = 1; i < n; ++i) {
            const double c = A(i, 0);
            b[i] = i <= n - 1 - k ? -c / p : c / p;
            for (int j = 1; j <= i; ++j) A(i - 1, j - 1) = A(i, j) + c * b[j];
        }
        for (int i = 1; i < n; ++i) A(n - 1, i - 1) = b[i];
        A(n - 1, n - 1) = 1 / p;
    }
}
}  // namespace

TEST(PackedRoutines, PipelinedInverseIsBitIdenticalToStepByStep) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> val(-1, 1);
    for (int n : {1, 2, 3, 5, 23, 24, 25, 47, 48, 49, 100, 131}) {
        for (bool singular : {false, true}) {
            std::vector<double> a(static_cast<size_t>(n) * (n + 1) / 2);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j <= i; ++j) a[CMatrix::GetIndex(i, j)] = i == j ? n + val(rng) : val(rng);
            if (singular && n > 1)  // row/column 1 a copy of row/column 0
                for (int j = 0; j < n; ++j)
                    if (j != 1) a[CMatrix::GetIndex(1, j)] = a[CMatrix::GetIndex(0, j)];
            if (singular && n > 1) a[CMatrix::GetIndex(1, 1)] = a[0] = a[CMatrix::GetIndex(1, 0)];
            std::vector<double> ref = a;
            ReferenceInverse(ref, n);
            ASSERT_TRUE(CMatrix::Inverse(a.data(), n));
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(std::memcmp(&a[i], &ref[i], sizeof(double)), 0) << "n=" << n << " at " << i;
        }
    }
}
