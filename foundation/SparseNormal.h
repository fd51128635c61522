// Normal equations of large networks: N held sparse (a point is tied only to its neighbours), factorised as
// P·N·Pᵀ = L·D·Lᵀ under a fill-reducing ordering P, the corrections by two triangular solves, and the
// cofactors the accuracy operations read taken from the factor by selected inversion (the entries of N⁻¹
// on the pattern of L, which holds the pattern of N) instead of a full inverse.
//
// The dense packed inversion stays the adjusters' stated solver; this one takes over above a size (see
// SolverChoice), where its figures agree with the stated ones to rounding (about 1e-12 relative here),
// not bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NormalEquations.h"

namespace Quenor_Engine {

/// Which solver an adjuster uses for its normal equations.
enum class SolverChoice {
    /// The dense packed inversion for small networks (bit-exact stated figures), the sparse factorisation
    /// from SparseSolverThreshold unknowns on.
    Auto = 0,
    /// Always the dense packed inversion (memory grows as n², time as n³).
    Dense = 1,
    /// Always the sparse factorisation.
    Sparse = 2,
};

/// Number of unknowns from which SolverChoice::Auto takes the sparse factorisation. On plane-network
/// normal equations the factorisation with the selected inverse overtakes the packed inversion already
/// below 150 unknowns (bench/sparse_solver.cpp: 1.5 against 2.8 ms at 296, 6 against 34–42 ms at 764);
/// below 300 the dense inversion stays, whose figures are the stated ones to the last bit.
constexpr int SparseSolverThreshold = 300;

/// True when `choice` means the sparse factorisation for n unknowns.
constexpr bool UseSparseSolver(SolverChoice choice, int n) {
    return choice == SolverChoice::Sparse || (choice == SolverChoice::Auto && n >= SparseSolverThreshold);
}

/// A symmetric matrix of order n held by its lower triangle in compressed columns: the entries of column
/// j are Row[Start[j] … Start[j+1]) (rows ≥ j, increasing) and Val[the same]. An entry not stored is an
/// exact zero; a stored one may be zero.
class SparseSymmetric {
public:
    int Order() const { return N; }
    std::int64_t NonZeros() const { return Start.empty() ? 0 : Start.back(); }
    /// Element (i, j), either triangle; 0.0 where nothing is stored. Binary search in the column.
    double Get(int i, int j) const;
    /// The packed lower triangle (row-wise, GetIndex order) of the same matrix; zeros where nothing is
    /// stored. For tests and for callers that ask for the whole array. std::invalid_argument when the
    /// arrays are no lower triangle in compressed columns (sizes, rows ≥ column, increasing).
    std::vector<double> ToPacked() const;

    /// N = (BᵀP)·B, the sparse twin of NormalEquations::Normal: every stored element is the same sum of
    /// the same terms in the same order (observations increasing, the 1e-11 small-term rule), so each
    /// equals the packed element bit for bit; the pattern is that of the products of the rows' columns
    /// (whatever their values), and every diagonal element is stored (0.0 for an unknown no row holds).
    /// O(Σ row lengths²) time and memory for the terms, O(n) besides. From ParallelThresholds::kRecords
    /// unknowns on, the columns are summed on the library's threads (each by one thread: the same bits).
    static void Normal(const DesignRows& PB, const DesignRows& B, int n, SparseSymmetric& N);
    /// sum = a + b element by element over the union of the patterns (an element only one holds is copied,
    /// as x + 0.0 would give it). Orders may differ (the larger one is taken); std::invalid_argument as
    /// ToPacked for an operand whose arrays do not hold a lower triangle.
    static void Add(const SparseSymmetric& a, const SparseSymmetric& b, SparseSymmetric& sum);

    int N = 0;
    std::vector<std::int64_t> Start{0};
    std::vector<int> Row;
    std::vector<double> Val;
};

/// Dense rows g₁ … g_d (d ≤ 4) of length n: the datum term G·Gᵀ = Σ gᵣ·gᵣᵀ of a free network, added to
/// N so that N + G·Gᵀ is regular. Kept as rows: added densely it would fill the whole matrix.
struct LowRankTerm {
    std::vector<std::vector<double>> Rows;
    bool Empty() const { return Rows.empty(); }
};

/// Sparse LDLᵀ solver of N (+ G·Gᵀ). Every answer refers to the matrix A = N + G·Gᵀ of the latest
/// successful Factorize (A = N without a low-rank term).
///
/// The factor is supernodal (SupernodalLdl: dense blocks of at most 32 columns). Threads
/// (CMatrix::GetThreadCount(), above the sizes of ParallelThresholds): the factorisation and the selected
/// inversion run over independent subtrees of the elimination tree, and share the columns and rows of the
/// large blocks at its top among threads; FullInverse runs over columns; every figure has the same bits on
/// any number of threads.
class SparseLdlSolver {
public:
    /// pivotLimit: A is reported singular when a pivot of the factorisation is not above pivotLimit times
    /// its unknown's diagonal element (or not finite), as the packed solver's test does.
    explicit SparseLdlSolver(double pivotLimit = 1e-12);
    ~SparseLdlSolver();
    SparseLdlSolver(const SparseLdlSolver&) = delete;
    SparseLdlSolver& operator=(const SparseLdlSolver&) = delete;

    /// Pairs (i, j) whose cofactors will be asked for beyond the pattern of N (relative accuracy of point
    /// pairs that no observation joins). Taken into the pattern of the factor by the next Factorize, or at
    /// once (re-factorising the stored matrix) by EnsurePairs.
    void SetExtraPairs(std::vector<std::pair<int, int>> pairs);
    /// Makes every pair's cofactor available from the selected inverse, re-factorising with the pairs in
    /// the pattern when some are not yet in it. False when no factorisation is in place.
    bool EnsurePairs(const std::vector<std::pair<int, int>>& pairs);
    /// The same, with the factorisation's message when the re-factorisation fails (nothing is factorised
    /// then).
    bool EnsurePairs(const std::vector<std::pair<int, int>>& pairs, std::string& message);

    /// Factorises A = N + G·Gᵀ (keeps a copy of N and G). False with `message` (GBK) when A is not
    /// regular: "法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点" (with G: also when the datum
    /// rows do not fix every free motion of N, or an unknown no observation reaches is left). Also false,
    /// with a message of its own, when N holds NaN or infinity, its arrays are no lower triangle in
    /// compressed columns, a row of G has not n finite values, or memory runs out. n = 0 succeeds.
    /// G·Gᵀ is never formed: N is factorised with its free motions held at a few unknowns and G enters
    /// through a Woodbury correction of rank ≤ 8.
    bool Factorize(const SparseSymmetric& N, const LowRankTerm& G, std::string& message);
    bool Factorize(const SparseSymmetric& N, std::string& message) { return Factorize(N, LowRankTerm{}, message); }

    /// x = A⁻¹·b (x resized to n; zeros when nothing is factorised). Solve, Column, InPattern and
    /// FullInverse only read the factor: any number of threads may call them at once.
    void Solve(const std::vector<double>& b, std::vector<double>& x) const;
    /// Column j of A⁻¹ (n values), by one solve.
    void Column(int j, std::vector<double>& q) const;
    /// Element (i, j) of A⁻¹. From the selected inverse when (i, j) lies on the factor's pattern (formed at
    /// the first call after Factorize), otherwise by a column solve (slow: use EnsurePairs for many).
    /// Cofactor(i, j) and Cofactor(j, i) are the same number. Safe to call from several threads at once
    /// (the first callers wait while one forms the selected inverse), but not alongside Factorize or
    /// EnsurePairs.
    double Cofactor(int i, int j);
    /// Forms the selected inverse now (what the first Cofactor would do): call it before a parallel loop
    /// over Cofactor so that no thread waits. Nothing when it is formed already or nothing is factorised.
    void FormSelectedInverse();
    /// True when (i, j) lies on the pattern of the factor (its cofactor is at hand without a solve).
    bool InPattern(int i, int j) const;
    /// The packed lower triangle of A⁻¹, column by column through solves (on CMatrix::GetThreadCount()
    /// threads, the same bits for any number); empty with `message` (GBK) "法方程的逆矩阵所需内存超出本机内存"
    /// when n(n+1)/2 doubles exceed `maxBytes` or cannot be had. Empty without a factorisation.
    std::vector<double> FullInverse(double maxBytes, std::string& message) const;

    int Order() const;
    /// Stored entries of L (with the diagonal), after Factorize.
    std::int64_t FactorNonZeros() const;
    /// Bytes held (factor, selected inverse, the copy of N), for the memory figures.
    double BytesHeld() const;
    /// Unknown (in the caller's numbering) whose pivot failed in the latest Factorize; −1 when none.
    int SingularUnknown() const;
    /// Orderings and analyses of a pattern made so far: a Factorize of the pattern of the one before (the
    /// same N pattern and extra pairs; the values may differ) keeps the ordering and the factor's analysis.
    int Analyses() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Quenor_Engine
