// The sparse normal-equation pipeline against the dense sequence of the packed routines (m×m weights,
// dense B), bit for bit; the packed inversion on several threads against the step-by-step algorithm; the
// 64-bit packed positions; the solver's regularity test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/NormalEquations.h"
#include "foundation/RowMatrix.h"

using namespace Quenor_Engine;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

/// The stated algorithm, one elimination step after the other (no grouping, no threads).
void StepByStepInverse(std::vector<double>& a, int n) {
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(CMatrix::GetIndex(i, j))]; };
    std::vector<double> b(static_cast<std::size_t>(n));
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

/// A banded positive definite matrix like a network's normal matrix, with a dense last block (the
/// orientation unknowns), optionally made singular by a repeated row.
std::vector<double> NetworkLike(int n, bool singular, std::mt19937& rng) {
    std::uniform_real_distribution<double> val(-1, 1);
    std::vector<double> a(static_cast<std::size_t>(NormalEquations::PackedSize(n)), 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            if (i == j)
                a[CMatrix::GetIndex(i, j)] = 12.0 + val(rng);
            else if (i - j < 9 || i > n - 20)
                a[CMatrix::GetIndex(i, j)] = val(rng);
    if (singular)
        for (int j = 0; j < n; ++j) a[CMatrix::GetIndex(3, j)] = j == 3 ? a[CMatrix::GetIndex(2, 2)] : a[CMatrix::GetIndex(2, j)];
    return a;
}

}  // namespace

TEST(PackedInverse, AnyThreadCountGivesTheBitsOfTheStepByStepAlgorithm) {
    std::mt19937 rng(11);
    const int saved = CMatrix::GetThreadCount();
    // Orders around the group size (48) and the threshold of the threaded path (192).
    for (int n : {191, 192, 193, 240, 450}) {
        for (bool singular : {false, true}) {
            const std::vector<double> a = NetworkLike(n, singular, rng);
            std::vector<double> ref = a;
            StepByStepInverse(ref, n);
            for (int threads : {1, 2, 3, 7, 16}) {
                CMatrix::SetThreadCount(threads);
                std::vector<double> inv = a;
                ASSERT_TRUE(CMatrix::Inverse(inv.data(), n));
                for (std::size_t i = 0; i < inv.size(); ++i)
                    ASSERT_TRUE(SameBits(inv[i], ref[i])) << "n=" << n << " threads=" << threads << " at " << i;
            }
        }
    }
    CMatrix::SetThreadCount(0);
    EXPECT_EQ(CMatrix::GetThreadCount(), saved);
}

TEST(PackedInverse, PivotsAreTheLeadingElementOfEachStep) {
    // [[4, 2], [2, 3]]: the first pivot is 4, the second the Schur complement 3 − 2·2/4 = 2.
    std::vector<double> a{4, 2, 3};
    double piv[2];
    ASSERT_TRUE(CMatrix::Inverse(a.data(), 2, piv));
    EXPECT_EQ(piv[0], 4.0);
    EXPECT_EQ(piv[1], 2.0);
    EXPECT_EQ(a[0], 0.375);
    // The singular [[1, 1], [1, 1]]: the second pivot vanishes (it is replaced by 1e-11 in the inverse).
    std::vector<double> s{1, 1, 1};
    ASSERT_TRUE(CMatrix::Inverse(s.data(), 2, piv));
    EXPECT_EQ(piv[1], 0.0);
    EXPECT_EQ(s[2], 100000000000.0);
}

TEST(PackedInverse, PackedPositionsBeyondTheInt32Range) {
    struct Case {
        int row, col;
        std::int64_t expected;
    };
    const Case cases[] = {
        {46340, 46340, 1073767310},  // 46340·46341 still fits in int32
        {46341, 0, 1073767311},      // 46341·46342 = 2,147,534,622 overflows int32 before the halving
        {46341, 46341, 1073813652},
        {100000, 99999, 5000149999ll},
        {99999, 100000, 5000149999ll},  // symmetric partner
        {2000000, 2000000, 2000003000000ll},
    };
    for (const auto& c : cases) EXPECT_EQ(CMatrix::GetIndex(c.row, c.col), c.expected) << c.row << "," << c.col;
    EXPECT_EQ(NormalEquations::PackedSize(100000), 5000050000ll);
}

TEST(NormalEquationPipeline, SparseStepsMatchTheDenseSequenceBitForBit) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> col;
    std::uniform_real_distribution<double> val(-3.0, 3.0);
    for (int trial = 0; trial < 6; ++trial) {
        const int n = 30 + 7 * trial, m = 80 + 11 * trial;
        RowMatrix B(m, n), P(m, m);
        std::vector<double> l(static_cast<std::size_t>(m));
        DesignRows rows;
        rows.Reset(n);
        std::vector<double> p(static_cast<std::size_t>(m));
        for (int k = 0; k < m; ++k) {
            rows.BeginRow();
            for (int t = 0; t < 5; ++t) {
                const int c = std::uniform_int_distribution<int>(0, n - 1)(rng);
                // some coefficients below the small-term threshold, some just above it, one exact zero
                double v = val(rng);
                if (t == 4 && k % 5 == 0) v = 7e-12;
                if (t == 3 && k % 7 == 0) v = 2e-11;
                if (t == 2 && k % 11 == 0) v = 0.0;
                B[k][c] = v;
                rows.Set(c, v);
            }
            rows.EndRow();
            p[static_cast<std::size_t>(k)] = k % 13 == 0 ? 5e-12 : 0.5 + std::fabs(val(rng));
            P[k][k] = p[static_cast<std::size_t>(k)];
            l[static_cast<std::size_t>(k)] = k % 9 == 0 ? 3e-12 : val(rng);
        }
        ASSERT_EQ(rows.Rows(), m);
        for (int k = 0; k < m; ++k)
            for (int c = 0; c < n; ++c) ASSERT_TRUE(SameBits(rows.Get(k, c), B[k][c]));
        // dense: Bᵀ, BᵀP, N, W
        RowMatrix BT(n, m), BTP(n, m);
        CMatrix::Transpose(B.Get(), m, n, BT.Get());
        CMatrix::Times(BT.Get(), n, m, P.Get(), m, BTP.Get());
        std::vector<double> Nd(static_cast<std::size_t>(NormalEquations::PackedSize(n))), Wd(static_cast<std::size_t>(n));
        CMatrix::TimesSsgj(BTP.Get(), n, m, B.Get(), Nd.data());
        CMatrix::Times(BTP.Get(), n, m, l.data(), Wd.data());
        // sparse
        DesignRows PB;
        NormalEquations::WeightRows(rows, p, PB);
        std::vector<double> N, W;
        NormalEquations::Normal(PB, rows, n, N);
        NormalEquations::RightHandSide(PB, l, n, W);
        for (int k = 0; k < m; ++k)
            for (int i = 0; i < n; ++i) ASSERT_TRUE(SameBits(PB.Get(k, i), BTP[i][k])) << "BTP " << i << "," << k;
        ASSERT_EQ(N.size(), Nd.size());
        for (std::size_t i = 0; i < N.size(); ++i) ASSERT_TRUE(SameBits(N[i], Nd[i])) << "N at " << i;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(SameBits(W[i], Wd[i])) << "W at " << i;
        // residuals v = B·x − l with the 1e-10 skip
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = val(rng);
        std::vector<double> v;
        NormalEquations::Residuals(rows, x, l, 1e-10, v);
        for (int k = 0; k < m; ++k) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                if (std::fabs(B[k][j]) >= 1e-10) s += B[k][j] * x[j];
            ASSERT_TRUE(SameBits(v[k], s - l[k]));
        }
    }
}

TEST(NormalEquationPipeline, DesignRowsKeepTheLastValueOfAColumnAndSortColumns) {
    DesignRows r;
    r.Reset(6);
    r.BeginRow();
    r.Set(4, 1.0);
    r.Set(1, 2.0);
    r.Set(4, -3.0);  // overwrites, as a second assignment to a dense element would
    r.EndRow();
    r.BeginRow();
    r.EndRow();  // an empty row (a distance between two known points)
    ASSERT_EQ(r.Rows(), 2);
    ASSERT_EQ(r.Start[1], 2u);
    EXPECT_EQ(r.Col[0], 1);
    EXPECT_EQ(r.Col[1], 4);
    EXPECT_EQ(r.Get(0, 4), -3.0);
    EXPECT_EQ(r.Get(1, 4), 0.0);
    EXPECT_EQ(r.Get(5, 0), 0.0);  // outside: zero
}

TEST(NormalEquationPipeline, PackedSolverSolvesAndRefusesSingularMatrices) {
    PackedInverseSolver solver;
    std::vector<double> inv, x;
    std::string msg;
    // [[4, 2], [2, 3]] x = [2, 1]: N⁻¹ = [[0.375, −0.25], [−0.25, 0.5]], x = [0.5, 0].
    ASSERT_TRUE(solver.Solve({4, 2, 3}, 2, {2, 1}, inv, x, msg));
    EXPECT_EQ(x[0], 0.5);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(solver.Cofactor(inv, 0, 1), -0.25);
    EXPECT_EQ(solver.SingularUnknown(), -1);
    struct Case {
        std::vector<double> N;
        int n;
        int singular;
        const char* why;
    };
    const Case cases[] = {
        {{1, 1, 1}, 2, 1, "exactly singular: second pivot 0"},
        {{1, 1, 1 + 1e-15}, 2, 1, "singular up to rounding: pivot 1e-15 of its diagonal"},
        {{0, 0, 1}, 2, 0, "an unknown without observations"},
        {{1, 2, 1}, 2, 1, "indefinite: negative pivot"},
        {{1, 0, std::nan("")}, 2, 1, "NaN element"},
    };
    for (const auto& c : cases) {
        msg.clear();
        EXPECT_FALSE(solver.Solve(c.N, c.n, std::vector<double>(static_cast<std::size_t>(c.n), 1.0), inv, x, msg)) << c.why;
        EXPECT_EQ(solver.SingularUnknown(), c.singular) << c.why;
        EXPECT_FALSE(msg.empty()) << c.why;
    }
    // A weak but regular matrix passes.
    EXPECT_TRUE(solver.Solve({1, 1, 1 + 1e-9}, 2, {1, 1}, inv, x, msg));
    // The test switched off: the stated behaviour, a "solution" through the 1e-11 pivot.
    PackedInverseSolver plain(1e-11, 0.0);
    EXPECT_TRUE(plain.Solve({1, 1, 1}, 2, {1, 1}, inv, x, msg));
    EXPECT_EQ(inv[2], 100000000000.0);
}
