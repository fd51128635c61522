#include "foundation/SparseNormal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelErrors.h"
#include "foundation/ParallelRecords.h"
#include "foundation/SupernodalLdl.h"

// Eigen's scalar code only: its explicit vector kernels would fuse a·b + c into one FMA instruction on a
// target that has it, whatever -ffp-contract says, and the sparse kernels gain little from them.
#ifndef EIGEN_DONT_VECTORIZE
#define EIGEN_DONT_VECTORIZE
#endif
#ifndef EIGEN_MPL2_ONLY
#define EIGEN_MPL2_ONLY
#endif
// Eigen's own OpenMP loops would take their thread count from OpenMP, not from the library's setting.
#ifndef EIGEN_DONT_PARALLELIZE
#define EIGEN_DONT_PARALLELIZE
#endif
#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

namespace Quenor_Engine {

namespace {

inline bool Counts(double v) { return std::fabs(v) > SMALL_TERM; }

const char* const kSingular = "法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点";
const char* const kNotFinite = "法方程含有非有限的数值（NaN 或无穷大），请检查观测值与近似坐标";
const char* const kBadPattern = "法方程的稀疏结构无效";
const char* const kBadDatum = "基准条件的行数或长度与法方程不符，或含有非有限的数值";
const char* const kNoMemory = "法方程分解所需内存超出本机内存";
const char* const kFailed = "法方程分解失败";
const char* const kInverseMemory = "法方程的逆矩阵所需内存超出本机内存";

using Index = std::ptrdiff_t;
using SpMat = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;

/// Structure check of a caller's matrix (bounded: one pass over the entries).
bool ValidPattern(const SparseSymmetric& a) {
    if (a.N < 0 || a.Start.size() != static_cast<std::size_t>(a.N) + 1 || a.Start[0] != 0) return false;
    if (a.Start.back() < 0 || static_cast<std::size_t>(a.Start.back()) != a.Row.size() || a.Row.size() != a.Val.size())
        return false;
    for (int j = 0; j < a.N; ++j) {
        const std::int64_t b = a.Start[static_cast<std::size_t>(j)], e = a.Start[static_cast<std::size_t>(j) + 1];
        if (e < b) return false;
        for (std::int64_t p = b; p < e; ++p) {
            const int r = a.Row[static_cast<std::size_t>(p)];
            if (r < j || r >= a.N) return false;
            if (p > b && !(a.Row[static_cast<std::size_t>(p - 1)] < r)) return false;
        }
    }
    return true;
}

/// Every term PB(k, i)·B(k, j), i ≥ j, of the normal matrix of order n over the first `rows`
/// observations: term(a, b, i, j) with a and b the positions of the two factors in PB and B, observation
/// by observation, then by B's entries, then by PB's.
template <class Term>
void ForEachTerm(const DesignRows& PB, const DesignRows& B, int rows, int n, Term term) {
    for (int k = 0; k < rows; ++k) {
        const std::size_t a0 = PB.Start[static_cast<std::size_t>(k)], a1 = PB.Start[static_cast<std::size_t>(k) + 1];
        const std::size_t b0 = B.Start[static_cast<std::size_t>(k)], b1 = B.Start[static_cast<std::size_t>(k) + 1];
        for (std::size_t b = b0; b < b1; ++b) {
            const int j = B.Col[b];
            if (j < 0 || j >= n) continue;
            for (std::size_t a = a0; a < a1; ++a) {
                const int i = PB.Col[a];
                if (i >= j && i < n) term(a, b, i, j);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// SparseSymmetric

double SparseSymmetric::Get(int i, int j) const {
    if (i < j) std::swap(i, j);
    if (j < 0 || i >= N || Start.size() != static_cast<std::size_t>(N) + 1) return 0.0;
    const auto first = Row.begin() + Start[static_cast<std::size_t>(j)];
    const auto last = Row.begin() + Start[static_cast<std::size_t>(j) + 1];
    const auto it = std::lower_bound(first, last, i);
    if (it == last || *it != i) return 0.0;
    return Val[static_cast<std::size_t>(it - Row.begin())];
}

std::vector<double> SparseSymmetric::ToPacked() const {
    if (!ValidPattern(*this)) throw std::invalid_argument("SparseSymmetric::ToPacked: no lower triangle in compressed columns");
    std::vector<double> packed(static_cast<std::size_t>(NormalEquations::PackedSize(N)), 0.0);
    for (int j = 0; j < N; ++j)
        for (std::int64_t p = Start[static_cast<std::size_t>(j)]; p < Start[static_cast<std::size_t>(j) + 1]; ++p)
            packed[static_cast<std::size_t>(CMatrix::GetIndex(Row[static_cast<std::size_t>(p)], j))] =
                Val[static_cast<std::size_t>(p)];
    return packed;
}

void SparseSymmetric::Normal(const DesignRows& PB, const DesignRows& B, int n, SparseSymmetric& N) {
    n = n > 0 ? n : 0;
    const int rows = std::min(PB.Rows(), B.Rows());
    const std::size_t un = static_cast<std::size_t>(n);
    // The terms of element (i, j), i ≥ j, are PB(k, i)·B(k, j) for every observation k that stores both
    // (the packed loop's pairs); a term whose factors fail the small-term rule is entered as 0.0, which
    // changes no sum that starts from +0.0, so the pattern does not depend on the values.
    // 1. Terms per column j.
    std::vector<std::int64_t> start(un + 1, 0);
    ForEachTerm(PB, B, rows, n, [&](std::size_t, std::size_t, int, int j) { ++start[static_cast<std::size_t>(j) + 1]; });
    for (std::size_t j = 0; j < un; ++j) start[j + 1] += start[j];
    // 2. The terms, bucketed by column, each bucket in increasing observation order.
    std::vector<int> termRow(static_cast<std::size_t>(start[un]));
    std::vector<double> termVal(static_cast<std::size_t>(start[un]));
    std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
    ForEachTerm(PB, B, rows, n, [&](std::size_t a, std::size_t b, int i, int j) {
        const double ai = PB.Val[a], bj = B.Val[b];
        const std::size_t at = static_cast<std::size_t>(fill[static_cast<std::size_t>(j)]++);
        termRow[at] = i;
        termVal[at] = Counts(ai) && Counts(bj) ? ai * bj : 0.0;
    });
    fill.clear();
    fill.shrink_to_fit();
    // 3. Column by column: each element sums its terms in bucket order (observations increasing) from
    // 0.0, as the packed loop does; the column's rows sorted. Every diagonal element is stored.
    const int threads = RecordThreads(un);
    if (threads > 1) {
        // The columns shared among threads, each summed by one of them as below: first each column's
        // count of rows, then its rows and sums at its place.
        N.N = n;
        N.Start.assign(un + 1, 0);
        ParallelErrors errors;
        for (int pass = 0; pass < 2 && !errors.Failed(); ++pass) {
            if (pass == 1) {
                for (std::size_t j = 0; j < un; ++j) N.Start[j + 1] += N.Start[j];
                N.Row.assign(static_cast<std::size_t>(N.Start[un]), 0);
                N.Val.assign(static_cast<std::size_t>(N.Start[un]), 0.0);
            }
#pragma omp parallel num_threads(threads)
            {
                std::vector<double> acc;
                std::vector<int> mark;
                std::vector<int> touched;
                errors.Run([&] {
                    acc.assign(un, 0.0);
                    mark.assign(un, -1);
                });
#pragma omp for schedule(dynamic, 256)
                for (int j = 0; j < n; ++j) {
                    if (errors.Failed()) continue;
                    errors.Run([&] {
                        const std::size_t uj = static_cast<std::size_t>(j);
                        touched.clear();
                        mark[uj] = j;
                        acc[uj] = 0.0;
                        touched.push_back(j);
                        for (std::int64_t t = start[uj]; t < start[uj + 1]; ++t) {
                            const std::size_t i = static_cast<std::size_t>(termRow[static_cast<std::size_t>(t)]);
                            if (mark[i] != j) {
                                mark[i] = j;
                                acc[i] = 0.0;
                                touched.push_back(static_cast<int>(i));
                            }
                            if (pass == 1) acc[i] += termVal[static_cast<std::size_t>(t)];
                        }
                        if (pass == 0) {
                            N.Start[uj + 1] = static_cast<std::int64_t>(touched.size());
                            return;
                        }
                        std::sort(touched.begin(), touched.end());
                        std::size_t at = static_cast<std::size_t>(N.Start[uj]);
                        for (int i : touched) {
                            N.Row[at] = i;
                            N.Val[at++] = acc[static_cast<std::size_t>(i)];
                        }
                    });
                }
            }
        }
        errors.Rethrow();
        return;
    }
    std::vector<double> acc(un, 0.0);
    std::vector<int> mark(un, -1);
    std::vector<int> touched;
    N.N = n;
    N.Start.assign(1, 0);
    N.Start.reserve(un + 1);
    N.Row.clear();
    N.Val.clear();
    N.Row.reserve(static_cast<std::size_t>(start[un]) / 2 + un);
    N.Val.reserve(static_cast<std::size_t>(start[un]) / 2 + un);
    for (int j = 0; j < n; ++j) {
        touched.clear();
        mark[static_cast<std::size_t>(j)] = j;
        acc[static_cast<std::size_t>(j)] = 0.0;
        touched.push_back(j);
        for (std::int64_t t = start[static_cast<std::size_t>(j)]; t < start[static_cast<std::size_t>(j) + 1]; ++t) {
            const std::size_t i = static_cast<std::size_t>(termRow[static_cast<std::size_t>(t)]);
            if (mark[i] != j) {
                mark[i] = j;
                acc[i] = 0.0;
                touched.push_back(static_cast<int>(i));
            }
            acc[i] += termVal[static_cast<std::size_t>(t)];
        }
        std::sort(touched.begin(), touched.end());
        for (int i : touched) {
            N.Row.push_back(i);
            N.Val.push_back(acc[static_cast<std::size_t>(i)]);
        }
        N.Start.push_back(static_cast<std::int64_t>(N.Row.size()));
    }
}

void SparseSymmetric::Add(const SparseSymmetric& a, const SparseSymmetric& b, SparseSymmetric& sum) {
    if (!ValidPattern(a) || !ValidPattern(b))
        throw std::invalid_argument("SparseSymmetric::Add: an operand is no lower triangle in compressed columns");
    const int n = std::max(a.N, b.N);
    SparseSymmetric out;
    out.N = n;
    out.Start.assign(1, 0);
    out.Start.reserve(static_cast<std::size_t>(n) + 1);
    out.Row.reserve(a.Row.size() + b.Row.size());
    out.Val.reserve(a.Row.size() + b.Row.size());
    auto range = [](const SparseSymmetric& m, int j, std::int64_t& p, std::int64_t& e) {
        if (j < m.N && m.Start.size() == static_cast<std::size_t>(m.N) + 1) {
            p = m.Start[static_cast<std::size_t>(j)];
            e = m.Start[static_cast<std::size_t>(j) + 1];
        } else {
            p = e = 0;
        }
    };
    for (int j = 0; j < n; ++j) {
        std::int64_t pa, ea, pb, eb;
        range(a, j, pa, ea);
        range(b, j, pb, eb);
        while (pa < ea || pb < eb) {
            const int ra = pa < ea ? a.Row[static_cast<std::size_t>(pa)] : n;
            const int rb = pb < eb ? b.Row[static_cast<std::size_t>(pb)] : n;
            if (ra == rb) {
                out.Row.push_back(ra);
                out.Val.push_back(a.Val[static_cast<std::size_t>(pa++)] + b.Val[static_cast<std::size_t>(pb++)]);
            } else if (ra < rb) {
                out.Row.push_back(ra);
                out.Val.push_back(a.Val[static_cast<std::size_t>(pa++)] + 0.0);
            } else {
                out.Row.push_back(rb);
                out.Val.push_back(0.0 + b.Val[static_cast<std::size_t>(pb++)]);
            }
        }
        out.Start.push_back(static_cast<std::int64_t>(out.Row.size()));
    }
    sum = std::move(out);
}

// ---------------------------------------------------------------------------------------------------------
// SparseLdlSolver
//
// Eigen's AMD ordering (header-only: the installed library needs no further shared libraries), followed
// by a postorder of the elimination tree, and the supernodal factorisation of SupernodalLdl, whose blocks
// also hold the selected inverse. The ordering is applied here and the factorisation runs on the permuted
// matrix in its natural order, so the permutation, the pivots and the pattern of L are all in one
// numbering. The ordering and the analysis are kept while the pattern repeats (Analyse, Run).
//
// Free networks: A = N + G·Gᵀ with N singular. The free motions are held at rank(G) unknowns chosen from
// G (ChooseHeld), each getting c_k = N(k, k) added to its diagonal: M = N + Σ_F c_k·e_k·e_kᵀ, regular
// when the observations fix all but G's motions (the pivot test on M). Then A = M + U·S·Uᵀ, U = [G, √c_k·e_k (k ∈ F)], S = diag(I, −I), and by
// Woodbury A⁻¹ = M⁻¹ − Z·K⁻¹·Zᵀ with Z = M⁻¹·U (a few solves) and the small K = S⁻¹ + Uᵀ·Z. A is singular
// when G does not fix the free motions: the null space of N, spanned by M⁻¹·U_F, has a direction that G
// does not see.

struct SparseLdlSolver::Impl {
    double pivotLimit = 1e-12;
    bool factored = false;
    int n = 0;
    int singular = -1;

    SparseSymmetric N;  // the caller's matrix (caller's numbering)
    LowRankTerm G;
    std::vector<std::pair<int, int>> extra;  // (row > col), caller's numbering, sorted, unique

    std::vector<Index> perm;   // perm[i]: position of unknown i in the elimination order
    std::vector<Index> iperm;  // iperm[k]: unknown at position k
    SpMat Ap;                  // P·A·Pᵀ, lower triangle, diagonal stored (+ c_k on F)
    std::vector<Index> diagPos;
    std::vector<double> diag;  // diagonal of the matrix factorised
    SupernodalLdl sn;  // the factor of Ap and its selected inverse
    // The ordering, Ap's structure and sn's analysis are those of the pattern of N (symbolic); for each
    // entry of Ap the entry of N it holds (−1: a zero stored for the pattern). samePattern: the matrix of
    // this Factorize has the pattern of the one before; extraChanged: the extra pairs changed since.
    bool symbolic = false;
    bool samePattern = false;
    bool extraChanged = true;
    int analyses = 0;
    std::vector<std::int64_t> apSource;

    // Woodbury term, permuted numbering, column-major n×s.
    int s = 0;
    std::vector<double> ZU;  // M⁻¹·U
    std::vector<double> Y;   // M⁻¹·U·K⁻¹
    std::vector<double> Kinv;

    // The selected inverse (in sn) is formed.
    std::atomic<bool> formed{false};
    std::mutex formMutex;

    void Clear() {
        factored = false;
        singular = -1;
        formed.store(false);
        s = 0;
        ZU.clear();
        Y.clear();
        Kinv.clear();
        sn.ClearInverse();
        diag.clear();
    }

    /// x ← M⁻¹·x in the permuted numbering; `from`: the first position where x may be nonzero.
    void SolveM(double* x, Index from) const { sn.Solve(x, from); }

    /// The low-rank part of A⁻¹(r, c) in the permuted numbering, r ≥ c: Σₐ ZU(r, a)·Y(c, a).
    double Correction(Index r, Index c) const {
        double sum = 0.0;
        for (int a = 0; a < s; ++a)
            sum += ZU[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(r)] *
                   Y[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
        return sum;
    }

    /// Column c (permuted) of A⁻¹ into x (n values, permuted numbering).
    void ColumnPermuted(Index c, double* x) const {
        std::fill(x, x + n, 0.0);
        x[c] = 1.0;
        SolveM(x, c);
        if (s == 0) return;
        for (Index r = 0; r < n; ++r) x[r] -= r >= c ? Correction(r, c) : Correction(c, r);
    }

    /// Index of the first pivot of the latest factorisation that fails the test, −1 when none.
    Index FirstFailedPivot(double limit) const {
        for (Index k = 0; k < n; ++k) {
            const double p = sn.Pivot(k), dk = diag[static_cast<std::size_t>(k)];
            if (!std::isfinite(p) || !(p > limit * dk) || !(dk > 0.0)) return k;
        }
        return -1;
    }
    void Regularise(const std::vector<Index>& F, const std::vector<double>& cF, const std::vector<double>& diagN) {
        for (Index k = 0; k < n; ++k) {
            Ap.valuePtr()[diagPos[static_cast<std::size_t>(k)]] = diagN[static_cast<std::size_t>(k)];
            diag[static_cast<std::size_t>(k)] = diagN[static_cast<std::size_t>(k)];
        }
        for (std::size_t b = 0; b < F.size(); ++b) {
            Ap.valuePtr()[diagPos[static_cast<std::size_t>(F[b])]] += cF[b];
            diag[static_cast<std::size_t>(F[b])] += cF[b];
        }
    }
    /// Kinv = inv and Y = ZU·Kinv of the correction A⁻¹ = M⁻¹ − ZU·Kinv·ZUᵀ. True.
    bool StoreCorrection(const Eigen::MatrixXd& inv);
    void ChooseHeld(std::vector<Index>& F, std::vector<double>& cF, const std::vector<double>& diagN, double scale);
    bool Run(std::string& message);
    bool Woodbury(const std::vector<Index>& F, const std::vector<double>& cF, const std::vector<double>& diagN,
                  std::string& message);
    void FormSelected();
    void Analyse();
};

// The ordering (AMD on the pattern of N with every diagonal and the extra pairs), the structure of
// P·A·Pᵀ (lower triangle, rows increasing) with the source of each entry, and the factor's analysis.
void SparseLdlSolver::Impl::Analyse() {
    const std::size_t un = static_cast<std::size_t>(n);
    // The lower triangle in the caller's numbering with every diagonal and the extra pairs stored.
    std::vector<Index> colCount(un, 0);
    {
        std::size_t e = 0;
        for (int j = 0; j < n; ++j) {
            std::int64_t p = N.Start[static_cast<std::size_t>(j)];
            const std::int64_t pe = N.Start[static_cast<std::size_t>(j) + 1];
            Index count = 0;
            bool haveDiag = p < pe && N.Row[static_cast<std::size_t>(p)] == j;
            count += pe - p;
            if (!haveDiag) ++count;
            // Extra pairs of column j not already stored.
            while (e < extra.size() && extra[e].second < j) ++e;
            for (; e < extra.size() && extra[e].second == j; ++e) {
                const auto first = N.Row.begin() + p, last = N.Row.begin() + pe;
                if (!std::binary_search(first, last, extra[e].first)) ++count;
            }
            colCount[static_cast<std::size_t>(j)] = count;
        }
    }
    // Ordering on the full symmetric pattern.
    if (n > 2) {
        SpMat lower(n, n);
        lower.reserve(Eigen::Map<const Eigen::Matrix<Index, Eigen::Dynamic, 1>>(colCount.data(), n));
        std::size_t e = 0;
        for (int j = 0; j < n; ++j) {
            for (std::int64_t p = N.Start[static_cast<std::size_t>(j)]; p < N.Start[static_cast<std::size_t>(j) + 1]; ++p)
                lower.insert(N.Row[static_cast<std::size_t>(p)], j) = 1.0;
            if (N.Start[static_cast<std::size_t>(j)] == N.Start[static_cast<std::size_t>(j) + 1] ||
                N.Row[static_cast<std::size_t>(N.Start[static_cast<std::size_t>(j)])] != j)
                lower.insert(j, j) = 1.0;
            while (e < extra.size() && extra[e].second < j) ++e;
            for (; e < extra.size() && extra[e].second == j; ++e)
                if (lower.coeff(extra[e].first, j) == 0.0) lower.insert(extra[e].first, j) = 1.0;
        }
        lower.makeCompressed();
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, Index> pinv;
        Eigen::AMDOrdering<Index> amd;
        amd(lower.selfadjointView<Eigen::Lower>(), pinv);
        iperm.assign(pinv.indices().data(), pinv.indices().data() + n);
    } else {
        iperm.resize(un);
        for (int k = 0; k < n; ++k) iperm[static_cast<std::size_t>(k)] = k;
    }
    auto inverse = [&] {
        perm.assign(un, -1);
        for (Index k = 0; k < n; ++k) perm[static_cast<std::size_t>(iperm[static_cast<std::size_t>(k)])] = k;
        for (Index k = 0; k < n; ++k)
            if (perm[static_cast<std::size_t>(k)] < 0) throw std::logic_error("ordering is not a permutation");
    };
    inverse();

    // P·A·Pᵀ, lower triangle, columns sorted.
    auto build = [&] {
        std::vector<Index> cnt(un + 1, 0);
        auto visit = [&](auto&& emit) {
            std::size_t e = 0;
            for (int j = 0; j < n; ++j) {
                const std::int64_t p0 = N.Start[static_cast<std::size_t>(j)], p1 = N.Start[static_cast<std::size_t>(j) + 1];
                for (std::int64_t p = p0; p < p1; ++p) emit(N.Row[static_cast<std::size_t>(p)], j, p);
                if (p0 == p1 || N.Row[static_cast<std::size_t>(p0)] != j) emit(j, j, std::int64_t{-1});
                while (e < extra.size() && extra[e].second < j) ++e;
                for (; e < extra.size() && extra[e].second == j; ++e)
                    if (!std::binary_search(N.Row.begin() + p0, N.Row.begin() + p1, extra[e].first))
                        emit(extra[e].first, j, std::int64_t{-1});
            }
        };
        visit([&](int r, int c, std::int64_t) {
            const Index pr = perm[static_cast<std::size_t>(r)], pc = perm[static_cast<std::size_t>(c)];
            ++cnt[static_cast<std::size_t>(std::min(pr, pc)) + 1];
        });
        for (std::size_t j = 0; j < un; ++j) cnt[j + 1] += cnt[j];
        const Index nnz = cnt[un];
        Ap = SpMat(n, n);
        Ap.resizeNonZeros(nnz);
        Index* op = Ap.outerIndexPtr();
        Index* ip = Ap.innerIndexPtr();
        double* vp = Ap.valuePtr();
        apSource.assign(static_cast<std::size_t>(nnz), -1);
        std::int64_t* sp = apSource.data();
        for (std::size_t j = 0; j <= un; ++j) op[j] = cnt[j];
        std::vector<Index> at(cnt.begin(), cnt.end() - 1);
        visit([&](int r, int c, std::int64_t src) {
            const Index pr = perm[static_cast<std::size_t>(r)], pc = perm[static_cast<std::size_t>(c)];
            const Index col = std::min(pr, pc), row = std::max(pr, pc);
            const Index q = at[static_cast<std::size_t>(col)]++;
            ip[q] = row;
            vp[q] = 0.0;
            sp[q] = src;
        });
        // Sort each column by row (insertion sort of index/value pairs: columns are short).
        diagPos.assign(un, -1);
        for (Index j = 0; j < n; ++j) {
            for (Index q = op[j] + 1; q < op[j + 1]; ++q)
                for (Index t = q; t > op[j] && ip[t - 1] > ip[t]; --t) {
                    std::swap(ip[t - 1], ip[t]);
                    std::swap(sp[t - 1], sp[t]);
                }
            diagPos[static_cast<std::size_t>(j)] = op[j];  // the diagonal is the first (smallest) row
        }
    };
    build();
    // The ordering followed by a postorder of its elimination tree (the same fill), so that the columns of
    // a supernode are consecutive.
    const std::vector<Index> post = SupernodalLdl::Postorder(n, Ap.outerIndexPtr(), Ap.innerIndexPtr());
    bool identity = true;
    for (Index k = 0; k < n; ++k) identity = identity && post[static_cast<std::size_t>(k)] == k;
    if (!identity) {
        std::vector<Index> order(un);
        for (std::size_t k = 0; k < un; ++k) order[k] = iperm[static_cast<std::size_t>(post[k])];
        iperm = std::move(order);
        inverse();
        build();
    }
    sn.Analyse(n, Ap.outerIndexPtr(), Ap.innerIndexPtr());
}

bool SparseLdlSolver::Impl::Run(std::string& message) {
    n = N.N;
    if (n == 0) {
        factored = true;
        formed.store(true);
        return true;
    }
    const std::size_t un = static_cast<std::size_t>(n);
    // The ordering, the structure of P·A·Pᵀ and the factor's analysis depend only on the pattern of N and
    // the extra pairs: kept from the latest Factorize when these are the same (the iterations of an
    // adjustment, the accuracy operations after it).
    if (!(samePattern && !extraChanged && perm.size() == un && sn.Analysed() && sn.Order() == n)) {
        symbolic = false;
        Analyse();
        ++analyses;
        extraChanged = false;
        symbolic = true;
    }
    {
        const Index* op = Ap.outerIndexPtr();
        double* vp = Ap.valuePtr();
        const Index nnz = op[n];
        for (Index q = 0; q < nnz; ++q) {
            const std::int64_t src = apSource[static_cast<std::size_t>(q)];
            vp[q] = src >= 0 ? N.Val[static_cast<std::size_t>(src)] : 0.0;
        }
        diag.assign(un, 0.0);
        for (Index j = 0; j < n; ++j) diag[static_cast<std::size_t>(j)] = vp[diagPos[static_cast<std::size_t>(j)]];
    }

    // Scale for an unknown without a diagonal (no observation): the largest diagonal element.
    double scale = 0.0;
    for (double d : diag)
        if (d > scale) scale = d;
    if (!(scale > 0.0)) scale = 1.0;
    const std::vector<double> diagN = diag;
    const int rows = static_cast<int>(G.Rows.size());
    std::vector<Index> F;
    std::vector<double> cF;
    if (rows > 0) ChooseHeld(F, cF, diagN, scale);
    sn.Factorize(Ap.outerIndexPtr(), Ap.innerIndexPtr(), Ap.valuePtr());
    // The one pivot test of both solvers, on N itself or on M = N with the free motions held.
    const Index failed = FirstFailedPivot(pivotLimit);
    if (failed >= 0) {
        singular = static_cast<int>(iperm[static_cast<std::size_t>(failed)]);
        message = Gbk(kSingular);
        return false;
    }
    if (rows > 0 && !Woodbury(F, cF, diagN, message)) return false;
    factored = true;
    return true;
}

// The free motions of a free network are those the datum rows G describe (translations, rotation, scale:
// the null space of N when the observations fix everything else). They are held at f = rank(G) unknowns,
// M = N + Σ_F c_k·e_k·e_kᵀ with c_k = N(k, k): M is regular exactly when G's columns at F are independent
// and N has no freedom beyond G's, so the pivot test of a fixed network applies to M unchanged, and a
// network weighted over a wide range (whose pivots are small but not of rounding size) is not mistaken
// for a free one. The unknowns are those of the largest volume of G's columns, each scaled by √N(k, k)
// to compare unknowns of different kinds (column-pivoted QR): spread over the network as a surveyor
// would choose datum points, so that A⁻¹ = M⁻¹ − Z·K⁻¹·Zᵀ loses no digits by cancellation at the
// network's far end, as a datum of two adjacent points would.
void SparseLdlSolver::Impl::ChooseHeld(std::vector<Index>& F, std::vector<double>& cF, const std::vector<double>& diagN,
                                       double scale) {
    const int rows = static_cast<int>(G.Rows.size());
    Eigen::MatrixXd Wt(rows, n);
    for (int r = 0; r < rows; ++r)
        for (Index k = 0; k < n; ++k)
            Wt(r, k) = G.Rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(iperm[static_cast<std::size_t>(k)])] *
                       std::sqrt(std::max(diagN[static_cast<std::size_t>(k)], 0.0));
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Wt);
    const int f = static_cast<int>(qr.rank());
    for (int b = 0; b < f; ++b) {
        const Index k = qr.colsPermutation().indices()[b];
        F.push_back(k);
        cF.push_back(diagN[static_cast<std::size_t>(k)] > 0.0 ? diagN[static_cast<std::size_t>(k)] : scale);
    }
    Regularise(F, cF, diagN);
}

bool SparseLdlSolver::Impl::Woodbury(const std::vector<Index>& F, const std::vector<double>& cF,
                                     const std::vector<double>& diagN, std::string& message) {
    const int r = static_cast<int>(G.Rows.size());
    const int f = static_cast<int>(F.size());
    s = r + f;
    const std::size_t un = static_cast<std::size_t>(n);
    // U in the permuted numbering.
    std::vector<double> U(un * static_cast<std::size_t>(s), 0.0);
    for (int a = 0; a < r; ++a)
        for (std::size_t k = 0; k < un; ++k)
            U[static_cast<std::size_t>(a) * un + k] = G.Rows[static_cast<std::size_t>(a)][static_cast<std::size_t>(iperm[k])];
    for (int b = 0; b < f; ++b)
        U[static_cast<std::size_t>(r + b) * un + static_cast<std::size_t>(F[static_cast<std::size_t>(b)])] =
            std::sqrt(cF[static_cast<std::size_t>(b)]);
    ZU = U;
    for (int a = 0; a < s; ++a) {
        const Index from = a < r ? 0 : F[static_cast<std::size_t>(a - r)];
        SolveM(ZU.data() + static_cast<std::size_t>(a) * un, from);
    }
    auto dot = [&](const double* x, const double* y) {
        double sum = 0.0;
        for (std::size_t k = 0; k < un; ++k) sum += x[k] * y[k];
        return sum;
    };
    if (f > 0) {
        // Is A regular along the held motions? W = M⁻¹·U_F spans the free motions of N (and any unknown
        // held beyond them). The smallest Rayleigh quotient vᵀ·A·v / vᵀ·diag(A)·v over v in span(W), the
        // least eigenvalue of the pencil (Wᵀ·A·W, Wᵀ·diag(A)·W), bounds the relative pivots of A along
        // them from below, as the packed solver's test reads them: A is singular when it is not above
        // pivotLimit (a free motion the datum rows do not see, an unknown no observation reaches).
        const Index* op = Ap.outerIndexPtr();
        const Index* ip = Ap.innerIndexPtr();
        const double* vp = Ap.valuePtr();
        std::vector<double> dA(un), AW(un * static_cast<std::size_t>(f), 0.0);
        for (std::size_t k = 0; k < un; ++k) {
            double sum = diagN[k];
            for (int a = 0; a < r; ++a) sum += U[static_cast<std::size_t>(a) * un + k] * U[static_cast<std::size_t>(a) * un + k];
            dA[k] = sum;
        }
        for (int b = 0; b < f; ++b) {
            const double* w = ZU.data() + static_cast<std::size_t>(r + b) * un;
            double* y = AW.data() + static_cast<std::size_t>(b) * un;
            for (Index j = 0; j < n; ++j)
                for (Index q = op[j]; q < op[j + 1]; ++q) {
                    const Index row = ip[q];
                    y[row] += vp[q] * w[j];
                    if (row != j) y[j] += vp[q] * w[row];
                }
            for (int c = 0; c < f; ++c) {
                const std::size_t k = static_cast<std::size_t>(F[static_cast<std::size_t>(c)]);
                y[k] -= cF[static_cast<std::size_t>(c)] * w[k];
            }
            for (int a = 0; a < r; ++a) {
                const double* g = U.data() + static_cast<std::size_t>(a) * un;
                const double t = dot(g, w);
                for (std::size_t k = 0; k < un; ++k) y[k] += t * g[k];
            }
        }
        Eigen::MatrixXd B1(f, f), B2(f, f);
        for (int b = 0; b < f; ++b)
            for (int c = 0; c <= b; ++c) {
                const double* wb = ZU.data() + static_cast<std::size_t>(r + b) * un;
                const double* wc = ZU.data() + static_cast<std::size_t>(r + c) * un;
                B1(b, c) = B1(c, b) = 0.5 * (dot(wb, AW.data() + static_cast<std::size_t>(c) * un) +
                                             dot(wc, AW.data() + static_cast<std::size_t>(b) * un));
                double sum = 0.0;
                for (std::size_t k = 0; k < un; ++k) sum += wb[k] * dA[k] * wc[k];
                B2(b, c) = B2(c, b) = sum;
            }
        bool regular = B1.allFinite() && B2.allFinite();
        Eigen::Index worst = 0;
        if (regular) {
            Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ges(B1, B2);
            regular = ges.info() == Eigen::Success && ges.eigenvalues().allFinite() &&
                      ges.eigenvalues().minCoeff() > std::max(pivotLimit, 0.0);
            if (!regular && ges.info() == Eigen::Success) {
                // The held unknown that moves most along the least determined direction.
                const Eigen::VectorXd v = ges.eigenvectors().col(0);
                double best = -1.0;
                for (std::size_t k = 0; k < un; ++k) {
                    double x = 0.0;
                    for (int b = 0; b < f; ++b) x += ZU[static_cast<std::size_t>(r + b) * un + k] * v[b];
                    x = std::fabs(x) * std::sqrt(dA[k]);
                    if (x > best) {
                        best = x;
                        worst = static_cast<Eigen::Index>(k);
                    }
                }
            }
        }
        if (!regular) {
            singular = static_cast<int>(iperm[static_cast<std::size_t>(worst)]);
            message = Gbk(kSingular);
            return false;
        }
    }
    // The held motions are exactly free when N·W = U_F·(I − U_Fᵀ·W) vanishes: U_Fᵀ·W = I (a datum of more
    // rows than the defect, or a fixed network with a datum term, holds motions that are not free).
    bool heldFree = f > 0 && f == r;
    for (int a = 0; a < f && heldFree; ++a)
        for (int b = 0; b < f && heldFree; ++b) {
            const double u = std::sqrt(cF[static_cast<std::size_t>(a)]) *
                             ZU[static_cast<std::size_t>(r + b) * un + static_cast<std::size_t>(F[static_cast<std::size_t>(a)])];
            heldFree = std::fabs(u - (a == b ? 1.0 : 0.0)) <= 1e-6;
        }
    if (heldFree) {
        // The held motions are the free ones (F chosen from G): V = M⁻¹·U_F·diag(√c) are exact null
        // vectors of N with V_F = I, and A⁻¹ = (I − V·T·Gᵀ)·M⁻¹·(I − G·Tᵀ·Vᵀ) + V·T·Tᵀ·Vᵀ with T = (Gᵀ·V)⁻¹
        // (the solution of N·x = b − G·Gᵀ·x split into N's range and its null space). In the basis
        // ZU = [M⁻¹·G, M⁻¹·U_F] this is M⁻¹ − ZU·Kinv·ZUᵀ with a Kinv of small, well-conditioned pieces,
        // where S⁻¹ + Uᵀ·Z of the general form loses its digits to the cancellation −I + c·M⁻¹(k, k).
        Eigen::MatrixXd GV(r, f), GY(r, r);
        for (int a = 0; a < r; ++a) {
            for (int b = 0; b < f; ++b)
                GV(a, b) = dot(U.data() + static_cast<std::size_t>(a) * un, ZU.data() + static_cast<std::size_t>(r + b) * un) *
                           std::sqrt(cF[static_cast<std::size_t>(b)]);
            for (int b = 0; b <= a; ++b) {
                const double v = 0.5 * (dot(U.data() + static_cast<std::size_t>(a) * un, ZU.data() + static_cast<std::size_t>(b) * un) +
                                        dot(U.data() + static_cast<std::size_t>(b) * un, ZU.data() + static_cast<std::size_t>(a) * un));
                GY(a, b) = GY(b, a) = v;
            }
        }
        Eigen::FullPivLU<Eigen::MatrixXd> gv(GV);
        if (gv.isInvertible()) {
            const Eigen::MatrixXd T = gv.inverse();
            // [V, M⁻¹·G]·Kb·[V, M⁻¹·G]ᵀ is the correction, Kb = [[T·(Gᵀ·M⁻¹·G + I)·Tᵀ, −T], [−Tᵀ, 0]]; with
            // [V, M⁻¹·G] = ZU·J, J = [[0, I], [diag(√c), 0]], Kinv = −J·Kb·Jᵀ.
            Eigen::MatrixXd Kb = Eigen::MatrixXd::Zero(2 * r, 2 * r);
            Kb.topLeftCorner(r, r) = T * (GY + Eigen::MatrixXd::Identity(r, r)) * T.transpose();
            Kb.topRightCorner(r, r) = -T;
            Kb.bottomLeftCorner(r, r) = -T.transpose();
            Eigen::MatrixXd J = Eigen::MatrixXd::Zero(s, s);
            J.topRightCorner(r, r).setIdentity();
            for (int b = 0; b < f; ++b) J(r + b, b) = std::sqrt(cF[static_cast<std::size_t>(b)]);
            Eigen::MatrixXd inv = -(J * Kb * J.transpose());
            inv = 0.5 * (inv + inv.transpose()).eval();
            if (inv.allFinite()) return StoreCorrection(inv);
        }
    }
    Eigen::MatrixXd K(s, s);
    for (int a = 0; a < s; ++a)
        for (int b = 0; b <= a; ++b) {
            const double uz = dot(U.data() + static_cast<std::size_t>(a) * un, ZU.data() + static_cast<std::size_t>(b) * un);
            const double zu = dot(U.data() + static_cast<std::size_t>(b) * un, ZU.data() + static_cast<std::size_t>(a) * un);
            double v = 0.5 * (uz + zu);
            if (a == b) v += a < r ? 1.0 : -1.0;
            K(a, b) = K(b, a) = v;
        }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(K);
    Eigen::MatrixXd inv = lu.inverse();
    inv = 0.5 * (inv + inv.transpose()).eval();
    if (!lu.isInvertible() || !inv.allFinite()) {
        singular = static_cast<int>(f > 0 ? iperm[static_cast<std::size_t>(F.back())] : 0);
        message = Gbk(kSingular);
        return false;
    }
    return StoreCorrection(inv);
}

bool SparseLdlSolver::Impl::StoreCorrection(const Eigen::MatrixXd& inv) {
    const std::size_t un = static_cast<std::size_t>(n);
    Kinv.assign(static_cast<std::size_t>(s) * static_cast<std::size_t>(s), 0.0);
    for (int a = 0; a < s; ++a)
        for (int b = 0; b < s; ++b) Kinv[static_cast<std::size_t>(a) * static_cast<std::size_t>(s) + static_cast<std::size_t>(b)] = inv(a, b);
    Y.assign(un * static_cast<std::size_t>(s), 0.0);
    for (std::size_t k = 0; k < un; ++k)
        for (int b = 0; b < s; ++b) {
            double sum = 0.0;
            for (int a = 0; a < s; ++a) sum += ZU[static_cast<std::size_t>(a) * un + k] * inv(a, b);
            Y[static_cast<std::size_t>(b) * un + k] = sum;
        }
    return true;
}

// The selected inverse of M from the factor, then the low-rank part of A⁻¹ subtracted on the same pattern.
void SparseLdlSolver::Impl::FormSelected() {
    sn.FormInverse();
    if (s > 0) sn.ForEachInverse([&](Index r, Index c, double& z) { z -= Correction(r, c); });
}

SparseLdlSolver::SparseLdlSolver(double pivotLimit) : m_impl(std::make_unique<Impl>()) { m_impl->pivotLimit = pivotLimit; }

SparseLdlSolver::~SparseLdlSolver() = default;

void SparseLdlSolver::SetExtraPairs(std::vector<std::pair<int, int>> pairs) {
    // (row > column), by column then row, each once: bucketed by column (a station's pairs come many times
    // over), each bucket sorted.
    int columns = 0;
    std::size_t kept = 0;
    for (auto& [i, j] : pairs) {
        if (i == j || i < 0 || j < 0) continue;
        if (i < j) std::swap(i, j);
        pairs[kept++] = {i, j};
        columns = std::max(columns, j + 1);
    }
    pairs.resize(kept);
    std::vector<std::pair<int, int>> norm;
    if (static_cast<std::size_t>(columns) > 4 * kept + 1024) {
        // Few pairs over a wide range of columns: sorted as they are.
        std::sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
            return x.second != y.second ? x.second < y.second : x.first < y.first;
        });
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        norm = std::move(pairs);
    } else {
        std::vector<std::size_t> start(static_cast<std::size_t>(columns) + 1, 0);
        for (const auto& e : pairs) ++start[static_cast<std::size_t>(e.second) + 1];
        for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) start[c + 1] += start[c];
        std::vector<int> rows(kept);
        {
            std::vector<std::size_t> at(start.begin(), start.end() - 1);
            for (const auto& e : pairs) rows[at[static_cast<std::size_t>(e.second)]++] = e.first;
        }
        std::vector<std::pair<int, int>>().swap(pairs);
        for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
            const auto first = rows.begin() + static_cast<std::ptrdiff_t>(start[c]);
            const auto last = rows.begin() + static_cast<std::ptrdiff_t>(start[c + 1]);
            std::sort(first, last);
            for (auto it = first; it != last; ++it)
                if (it == first || *it != *(it - 1)) norm.emplace_back(*it, static_cast<int>(c));
        }
    }
    norm.shrink_to_fit();
    if (norm == m_impl->extra) return;
    m_impl->extra = std::move(norm);
    m_impl->extraChanged = true;
}

bool SparseLdlSolver::EnsurePairs(const std::vector<std::pair<int, int>>& pairs) {
    std::string message;
    return EnsurePairs(pairs, message);
}

bool SparseLdlSolver::EnsurePairs(const std::vector<std::pair<int, int>>& pairs, std::string& message) {
    Impl& m = *m_impl;
    if (!m.factored) return false;
    bool valid = true;
    std::vector<std::pair<int, int>> missing;
    for (auto [i, j] : pairs) {
        if (i < 0 || j < 0 || i >= m.n || j >= m.n) {
            valid = false;
            continue;
        }
        if (!InPattern(i, j)) missing.emplace_back(i, j);
    }
    if (missing.empty()) return valid;
    std::vector<std::pair<int, int>> all = m.extra;
    all.insert(all.end(), missing.begin(), missing.end());
    SetExtraPairs(std::move(all));
    // Re-factorise the stored matrix with the pairs in the pattern.
    SparseSymmetric N = std::move(m.N);
    LowRankTerm G = std::move(m.G);
    return Factorize(N, G, message) && valid;
}

bool SparseLdlSolver::Factorize(const SparseSymmetric& N, const LowRankTerm& G, std::string& message) {
    Impl& m = *m_impl;
    m.Clear();
    try {
        if (!ValidPattern(N)) {
            message = Gbk(kBadPattern);
            return false;
        }
        for (int j = 0; j < N.N; ++j)
            for (std::int64_t p = N.Start[static_cast<std::size_t>(j)]; p < N.Start[static_cast<std::size_t>(j) + 1]; ++p)
                if (!std::isfinite(N.Val[static_cast<std::size_t>(p)])) {
                    m.singular = j;
                    message = Gbk(kNotFinite);
                    return false;
                }
        for (const auto& row : G.Rows) {
            bool ok = row.size() == static_cast<std::size_t>(N.N);
            for (double v : row) ok = ok && std::isfinite(v);
            if (!ok) {
                message = Gbk(kBadDatum);
                return false;
            }
        }
        // The kept analysis holds while the pattern repeats (the copy of N held is the one analysed).
        m.samePattern = m.symbolic && (&N == &m.N || (m.N.Start == N.Start && m.N.Row == N.Row));
        if (&N != &m.N) m.N = N;
        if (&G != &m.G) m.G = G;
        for (const auto& e : m.extra)
            if (e.first >= N.N) {
                // Pairs beyond this matrix: dropped for it.
                m.extra.erase(std::remove_if(m.extra.begin(), m.extra.end(), [&](const auto& x) { return x.first >= N.N; }),
                              m.extra.end());
                m.extraChanged = true;
                break;
            }
        if (!m.Run(message)) {
            m.factored = false;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        m.Clear();
        message = Gbk(kNoMemory);
        return false;
    } catch (const std::exception&) {
        m.Clear();
        message = Gbk(kFailed);
        return false;
    }
}

void SparseLdlSolver::Solve(const std::vector<double>& b, std::vector<double>& x) const {
    const Impl& m = *m_impl;
    const std::size_t un = static_cast<std::size_t>(m.n);
    x.assign(un, 0.0);
    if (!m.factored || m.n == 0) return;
    std::vector<double> y(un);
    for (std::size_t i = 0; i < un; ++i) y[static_cast<std::size_t>(m.perm[i])] = i < b.size() ? b[i] : 0.0;
    std::vector<double> rhs;
    if (m.s > 0) rhs = y;
    m.SolveM(y.data(), 0);
    if (m.s > 0) {
        // x −= ZU·K⁻¹·ZUᵀ·b
        std::vector<double> t(static_cast<std::size_t>(m.s), 0.0), u(static_cast<std::size_t>(m.s), 0.0);
        for (int a = 0; a < m.s; ++a) {
            double sum = 0.0;
            for (std::size_t k = 0; k < un; ++k) sum += m.ZU[static_cast<std::size_t>(a) * un + k] * rhs[k];
            t[static_cast<std::size_t>(a)] = sum;
        }
        for (int a = 0; a < m.s; ++a) {
            double sum = 0.0;
            for (int c = 0; c < m.s; ++c)
                sum += m.Kinv[static_cast<std::size_t>(a) * static_cast<std::size_t>(m.s) + static_cast<std::size_t>(c)] *
                       t[static_cast<std::size_t>(c)];
            u[static_cast<std::size_t>(a)] = sum;
        }
        for (std::size_t k = 0; k < un; ++k) {
            double sum = 0.0;
            for (int a = 0; a < m.s; ++a) sum += m.ZU[static_cast<std::size_t>(a) * un + k] * u[static_cast<std::size_t>(a)];
            y[k] -= sum;
        }
    }
    for (std::size_t i = 0; i < un; ++i) x[i] = y[static_cast<std::size_t>(m.perm[i])];
}

void SparseLdlSolver::Column(int j, std::vector<double>& q) const {
    const Impl& m = *m_impl;
    const std::size_t un = static_cast<std::size_t>(m.n);
    q.assign(un, 0.0);
    if (!m.factored || j < 0 || j >= m.n) return;
    std::vector<double> y(un);
    m.ColumnPermuted(m.perm[static_cast<std::size_t>(j)], y.data());
    for (std::size_t i = 0; i < un; ++i) q[i] = y[static_cast<std::size_t>(m.perm[i])];
}

void SparseLdlSolver::FormSelectedInverse() {
    Impl& m = *m_impl;
    if (!m.factored || m.formed.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(m.formMutex);
    if (m.formed.load(std::memory_order_relaxed)) return;
    m.FormSelected();
    m.formed.store(true, std::memory_order_release);
}

double SparseLdlSolver::Cofactor(int i, int j) {
    Impl& m = *m_impl;
    if (!m.factored || i < 0 || j < 0 || i >= m.n || j >= m.n) return 0.0;
    FormSelectedInverse();
    Index r = m.perm[static_cast<std::size_t>(i)], c = m.perm[static_cast<std::size_t>(j)];
    if (r < c) std::swap(r, c);
    const std::int64_t p = m.sn.Position(r, c);
    if (p >= 0) return m.sn.Inverse(p);
    std::vector<double> y(static_cast<std::size_t>(m.n));
    m.ColumnPermuted(c, y.data());
    return y[static_cast<std::size_t>(r)];
}

bool SparseLdlSolver::InPattern(int i, int j) const {
    const Impl& m = *m_impl;
    if (!m.factored || i < 0 || j < 0 || i >= m.n || j >= m.n) return false;
    if (i == j) return true;
    Index r = m.perm[static_cast<std::size_t>(i)], c = m.perm[static_cast<std::size_t>(j)];
    if (r < c) std::swap(r, c);
    return m.sn.Position(r, c) >= 0;
}

std::vector<double> SparseLdlSolver::FullInverse(double maxBytes, std::string& message) const {
    const Impl& m = *m_impl;
    std::vector<double> packed;
    if (!m.factored) return packed;
    const int n = m.n;
    const double bytes = static_cast<double>(NormalEquations::PackedSize(n)) * static_cast<double>(sizeof(double));
    if (!(bytes <= maxBytes)) {
        message = Gbk(kInverseMemory);
        return packed;
    }
    try {
        packed.assign(static_cast<std::size_t>(NormalEquations::PackedSize(n)), 0.0);
    } catch (const std::bad_alloc&) {
        message = Gbk(kInverseMemory);
        return std::vector<double>();
    }
    // Each column of A⁻¹ is one solve, independent of the others: the same bits on any number of threads.
    ParallelErrors errors;
#ifdef _OPENMP
#pragma omp parallel num_threads(CMatrix::GetThreadCount()) if (n > 64)
#endif
    {
        std::vector<double> y;
        errors.Run([&] { y.resize(static_cast<std::size_t>(n)); });
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 4)
#endif
        for (int j = 0; j < n; ++j) {
            errors.Run([&] {
                m.ColumnPermuted(m.perm[static_cast<std::size_t>(j)], y.data());
                for (int i = j; i < n; ++i)
                    packed[static_cast<std::size_t>(CMatrix::GetIndex(i, j))] = y[static_cast<std::size_t>(m.perm[static_cast<std::size_t>(i)])];
            });
        }
    }
    try {
        errors.Rethrow();
    } catch (const std::bad_alloc&) {
        message = Gbk(kInverseMemory);
        return std::vector<double>();
    }
    return packed;
}

int SparseLdlSolver::Order() const { return m_impl->n; }

std::int64_t SparseLdlSolver::FactorNonZeros() const {
    const Impl& m = *m_impl;
    if (!m.factored || m.n == 0) return 0;
    return m.sn.NonZeros();
}

double SparseLdlSolver::BytesHeld() const {
    const Impl& m = *m_impl;
    double bytes = 0.0;
    bytes += static_cast<double>(m.N.Start.capacity()) * sizeof(std::int64_t) +
             static_cast<double>(m.N.Row.capacity()) * sizeof(int) + static_cast<double>(m.N.Val.capacity()) * sizeof(double);
    const double n = static_cast<double>(m.n);
    bytes += static_cast<double>(m.Ap.nonZeros()) * (sizeof(Index) + sizeof(double) + sizeof(std::int64_t));  // A
    bytes += m.sn.Bytes();                                                            // factor, selected inverse
    bytes += n * 3.0 * sizeof(Index) + n * sizeof(double);                           // permutations, diagonal
    bytes += static_cast<double>(m.ZU.capacity() + m.Y.capacity() + m.Kinv.capacity()) * sizeof(double);
    for (const auto& row : m.G.Rows) bytes += static_cast<double>(row.capacity()) * sizeof(double);
    return bytes;
}

int SparseLdlSolver::SingularUnknown() const { return m_impl->singular; }

int SparseLdlSolver::Analyses() const { return m_impl->analyses; }

}  // namespace Quenor_Engine
