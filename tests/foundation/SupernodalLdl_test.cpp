// The supernodal factorisation on its own: factor, solves and selected inverse against dense references,
// the same bits on any number of threads along the parallel paths, and faults inside its parallel work.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "ParallelFaults.h"
#include "foundation/CMatrix.h"
#include "foundation/ParallelErrors.h"
#include "foundation/ParallelThresholds.h"
#include "foundation/SupernodalLdl.h"

using namespace Quenor_Engine;
using ParallelFaults::SameBits;
using ParallelFaults::WorkCount;
using Index = SupernodalLdl::Index;

namespace {

/// A symmetric matrix by its lower triangle in compressed columns, rows increasing, the diagonal first.
struct Csc {
    Index n = 0;
    std::vector<Index> start{0}, rows;
    std::vector<double> vals;
    double Get(Index i, Index j) const {
        if (i < j) std::swap(i, j);
        for (Index q = start[static_cast<std::size_t>(j)]; q < start[static_cast<std::size_t>(j) + 1]; ++q)
            if (rows[static_cast<std::size_t>(q)] == i) return vals[static_cast<std::size_t>(q)];
        return 0.0;
    }
};

/// Builds a Csc from (row, column, value) triplets of the lower triangle (row ≥ column, no repeats).
Csc FromTriplets(Index n, std::vector<std::tuple<Index, Index, double>> t) {
    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) {
        return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    Csc a;
    a.n = n;
    a.start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const auto& [r, c, v] : t) {
        a.rows.push_back(r);
        a.vals.push_back(v);
        ++a.start[static_cast<std::size_t>(c) + 1];
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) a.start[j + 1] += a.start[j];
    return a;
}

/// The matrix with its unknowns renumbered: old column post[k] becomes k.
Csc Permuted(const Csc& a, const std::vector<Index>& post) {
    std::vector<Index> pos(post.size());
    for (std::size_t k = 0; k < post.size(); ++k) pos[static_cast<std::size_t>(post[k])] = static_cast<Index>(k);
    std::vector<std::tuple<Index, Index, double>> t;
    for (Index j = 0; j < a.n; ++j)
        for (Index q = a.start[static_cast<std::size_t>(j)]; q < a.start[static_cast<std::size_t>(j) + 1]; ++q) {
            const Index r = pos[static_cast<std::size_t>(a.rows[static_cast<std::size_t>(q)])], c = pos[static_cast<std::size_t>(j)];
            t.emplace_back(std::max(r, c), std::min(r, c), a.vals[static_cast<std::size_t>(q)]);
        }
    return FromTriplets(a.n, std::move(t));
}

/// Nested dissection of the grid's rectangle [c0, c1) × [r0, r1): the two halves, then the line between them.
void Dissect(int cols, int c0, int c1, int r0, int r1, std::vector<Index>& order) {
    if ((c1 - c0) * (r1 - r0) <= 16) {
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) order.push_back(static_cast<Index>(r) * cols + c);
        return;
    }
    if (c1 - c0 >= r1 - r0) {
        const int m = (c0 + c1) / 2;
        Dissect(cols, c0, m, r0, r1, order);
        Dissect(cols, m + 1, c1, r0, r1, order);
        Dissect(cols, m, m + 1, r0, r1, order);
    } else {
        const int m = (r0 + r1) / 2;
        Dissect(cols, c0, c1, r0, m, order);
        Dissect(cols, c0, c1, m + 1, r1, order);
        Dissect(cols, c0, c1, m, m + 1, order);
    }
}

/// A weighted grid of cols × rows unknowns (each tied to its right and lower neighbours, and every third
/// one to its lower-right one), positive definite, in nested-dissection order, then postordered.
Csc Grid(int cols, int rows, unsigned seed) {
    const Index n = static_cast<Index>(cols) * rows;
    std::vector<Index> order;
    Dissect(cols, 0, cols, 0, rows, order);
    std::vector<Index> position(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < order.size(); ++k) position[static_cast<std::size_t>(order[k])] = static_cast<Index>(k);
    std::vector<double> diag(static_cast<std::size_t>(n), 0.05);
    std::vector<std::tuple<Index, Index, double>> t;
    unsigned state = seed;
    auto weight = [&] {
        state = state * 1103515245u + 12345u;
        return 0.5 + static_cast<double>((state >> 8) % 1000) / 1000.0;
    };
    auto tie = [&](Index a, Index b) {
        const double w = weight();
        diag[static_cast<std::size_t>(a)] += w;
        diag[static_cast<std::size_t>(b)] += w;
        const Index i = position[static_cast<std::size_t>(a)], j = position[static_cast<std::size_t>(b)];
        t.emplace_back(std::max(i, j), std::min(i, j), -w);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const Index k = static_cast<Index>(r) * cols + c;
            if (c + 1 < cols) tie(k, k + 1);
            if (r + 1 < rows) tie(k, k + cols);
            if (c + 1 < cols && r + 1 < rows && k % 3 == 0) tie(k, k + cols + 1);
        }
    for (Index k = 0; k < n; ++k)
        t.emplace_back(position[static_cast<std::size_t>(k)], position[static_cast<std::size_t>(k)], diag[static_cast<std::size_t>(k)]);
    const Csc a = FromTriplets(n, std::move(t));
    return Permuted(a, SupernodalLdl::Postorder(a.n, a.start.data(), a.rows.data()));
}

/// A leveling-like chain with a few cross ties (a tall, thin elimination tree), postordered.
Csc Chain(Index n) {
    std::vector<std::tuple<Index, Index, double>> t;
    std::vector<double> diag(static_cast<std::size_t>(n), 0.01);
    auto tie = [&](Index a, Index b, double w) {
        diag[static_cast<std::size_t>(a)] += w;
        diag[static_cast<std::size_t>(b)] += w;
        t.emplace_back(std::max(a, b), std::min(a, b), -w);
    };
    for (Index k = 0; k + 1 < n; ++k) tie(k, k + 1, 1.0 + 0.1 * static_cast<double>(k % 7));
    for (Index k = 0; k + 37 < n; k += 11) tie(k, k + 37, 0.3);
    for (Index k = 0; k < n; ++k) t.emplace_back(k, k, diag[static_cast<std::size_t>(k)]);
    const Csc a = FromTriplets(n, std::move(t));
    return Permuted(a, SupernodalLdl::Postorder(a.n, a.start.data(), a.rows.data()));
}

Eigen::MatrixXd Dense(const Csc& a) {
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(a.n, a.n);
    for (Index j = 0; j < a.n; ++j)
        for (Index q = a.start[static_cast<std::size_t>(j)]; q < a.start[static_cast<std::size_t>(j) + 1]; ++q)
            d(a.rows[static_cast<std::size_t>(q)], j) = d(j, a.rows[static_cast<std::size_t>(q)]) = a.vals[static_cast<std::size_t>(q)];
    return d;
}

/// Every figure of a factorisation: the pivots, a solve, and the whole selected inverse.
std::vector<double> Figures(SupernodalLdl& f, const Csc& a) {
    f.Factorize(a.start.data(), a.rows.data(), a.vals.data());
    std::vector<double> out;
    for (Index k = 0; k < a.n; ++k) out.push_back(f.Pivot(k));
    std::vector<double> x(static_cast<std::size_t>(a.n));
    for (Index k = 0; k < a.n; ++k) x[static_cast<std::size_t>(k)] = std::sin(0.37 * static_cast<double>(k)) + 0.1;
    f.Solve(x.data(), 0);
    out.insert(out.end(), x.begin(), x.end());
    f.FormInverse();
    f.ForEachInverse([&](Index, Index, double& z) { out.push_back(z); });
    return out;
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t e = 0; e < a.size(); ++e) ASSERT_TRUE(SameBits(a[e], b[e])) << what << ", figure " << e;
}

struct Threads {
    explicit Threads(int n) { CMatrix::SetThreadCount(n); }
    ~Threads() {
        CMatrix::SetThreadCount(0);
        ParallelThresholds::SetScale(1.0);
        ParallelErrors::FailAfter(0);
    }
};

}  // namespace

TEST(SupernodalLdl, FactorSolvesAndSelectedInverseAgreeWithADenseReference) {
    const struct {
        const char* name;
        Csc a;
    } cases[] = {{"grid of 17 x 13 with diagonal ties", Grid(17, 13, 5)},
                 {"grid of 40 x 3 (wide supernodes)", Grid(40, 3, 9)},
                 {"chain with cross ties", Chain(300)},
                 {"one unknown", Chain(1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Index n = c.a.n;
        SupernodalLdl f;
        f.Analyse(n, c.a.start.data(), c.a.rows.data());
        // The pattern holds the matrix's, and the factor stores at least its entries.
        for (Index j = 0; j < n; ++j)
            for (Index q = c.a.start[static_cast<std::size_t>(j)]; q < c.a.start[static_cast<std::size_t>(j) + 1]; ++q)
                ASSERT_GE(f.Position(c.a.rows[static_cast<std::size_t>(q)], j), 0) << j;
        EXPECT_GE(f.NonZeros(), static_cast<std::int64_t>(c.a.rows.size()));
        f.Factorize(c.a.start.data(), c.a.rows.data(), c.a.vals.data());
        const Eigen::MatrixXd A = Dense(c.a);
        const Eigen::MatrixXd inv = A.inverse();
        const double scale = inv.cwiseAbs().maxCoeff();
        // The pivots are the Schur complements of the natural order: their product is det(A).
        double logDet = 0.0;
        for (Index k = 0; k < n; ++k) {
            ASSERT_GT(f.Pivot(k), 0.0);
            logDet += std::log(f.Pivot(k));
        }
        const Eigen::MatrixXd chol = A.llt().matrixL();
        double refLogDet = 0.0;
        for (Index k = 0; k < n; ++k) refLogDet += 2.0 * std::log(chol(k, k));
        EXPECT_NEAR(logDet, refLogDet, 1e-9 * std::max(1.0, std::fabs(refLogDet)));
        // A solve from the first position and one from a later one (the entries before it zero).
        for (Index from : {Index{0}, n / 2}) {
            Eigen::VectorXd b = Eigen::VectorXd::Zero(n);
            for (Index k = from; k < n; ++k) b[k] = std::cos(0.3 * static_cast<double>(k));
            std::vector<double> x(b.data(), b.data() + n);
            f.Solve(x.data(), from);
            const Eigen::VectorXd ref = inv * b;
            for (Index k = 0; k < n; ++k) ASSERT_NEAR(x[static_cast<std::size_t>(k)], ref[k], 1e-11 * scale * (1.0 + b.lpNorm<1>())) << k;
        }
        // The selected inverse: every stored entry, each found again by its position.
        f.FormInverse();
        std::int64_t entries = 0;
        f.ForEachInverse([&](Index r, Index col, double& z) {
            ++entries;
            EXPECT_NEAR(z, inv(r, col), 1e-11 * scale) << r << ", " << col;
            EXPECT_TRUE(SameBits(f.Inverse(f.Position(r, col)), z));
        });
        EXPECT_EQ(entries, f.NonZeros());
    }
}

TEST(SupernodalLdl, SameBitsOnAnyThreadCountAtTheTunedSizesAndWithEveryPanelShared) {
    // A grid of 14,400 unknowns at the tuned sizes: subtrees as tasks, and the top panels' columns, rows
    // and gathers shared among threads. Then a smaller grid with the sizes lowered so far that every panel
    // and every subtree is split, and a chain (a tree with few forks).
    const struct {
        const char* name;
        Csc a;
        double scale;
    } cases[] = {{"grid 120 x 120, tuned sizes", Grid(120, 120, 3), 1.0},
                 {"grid 30 x 25, every panel shared", Grid(30, 25, 4), 1e-9},
                 {"chain, every panel shared", Chain(2000), 1e-9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Threads one(1);
        SupernodalLdl serial;
        serial.Analyse(c.a.n, c.a.start.data(), c.a.rows.data());
        const std::vector<double> reference = Figures(serial, c.a);
        ParallelThresholds::SetScale(c.scale);
        for (int threads : {1, 2, 3, 8}) {
            CMatrix::SetThreadCount(threads);
            SupernodalLdl f;
            f.Analyse(c.a.n, c.a.start.data(), c.a.rows.data());
            ExpectSameBits(Figures(f, c.a), reference, std::to_string(threads) + " threads");
            // The factor is made again on the same analysis with the same bits.
            ExpectSameBits(Figures(f, c.a), reference, std::to_string(threads) + " threads, again");
        }
    }
}

TEST(SupernodalLdl, AFaultInsideTheParallelWorkComesBackAndARerunHasTheSameBits) {
    Threads four(4);
    const Csc a = Grid(90, 90, 7);
    SupernodalLdl ref;
    ref.Analyse(a.n, a.start.data(), a.rows.data());
    const std::vector<double> reference = Figures(ref, a);
    SupernodalLdl f;
    f.Analyse(a.n, a.start.data(), a.rows.data());
    const long factorPieces = WorkCount([&] { f.Factorize(a.start.data(), a.rows.data(), a.vals.data()); });
    const long inversePieces = WorkCount([&] { f.FormInverse(); });
    ASSERT_GT(factorPieces, 4);
    ASSERT_GT(inversePieces, 4);
    for (long k : {1L, factorPieces / 2, factorPieces}) {
        SCOPED_TRACE(k);
        ParallelErrors::FailAfter(k);
        EXPECT_THROW(f.Factorize(a.start.data(), a.rows.data(), a.vals.data()), std::bad_alloc);
    }
    f.Factorize(a.start.data(), a.rows.data(), a.vals.data());
    for (long k : {1L, inversePieces / 2, inversePieces}) {
        SCOPED_TRACE(k);
        ParallelErrors::FailAfter(k);
        EXPECT_THROW(f.FormInverse(), std::bad_alloc);
    }
    ParallelErrors::FailAfter(0);
    ExpectSameBits(Figures(f, a), reference, "after the faults");
}
