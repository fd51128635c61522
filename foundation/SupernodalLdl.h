// Supernodal LDLᵀ of a sparse symmetric matrix in a fixed elimination order, its solves, and its selected
// inverse (the entries of A⁻¹ on the pattern of the factor). The numeric kernel of SparseLdlSolver, which
// chooses the ordering, tests the pivots and adds a free network's datum.
//
// Structure. Columns whose factor columns nest (the next column's pattern is this one's less its diagonal)
// form a supernode, stored as one dense block: its rows (its own columns first, then the rows below, in
// increasing order) times its columns, column-major. Small supernodes are merged with their parent when
// few explicit zeros come with it (relaxed amalgamation: up to 4 columns always, up to 16 with at most
// 80 % zeros, up to 48 with 10 %, any size with 5 %), and supernodes wider than kPanel columns are cut into
// panels of at most that width. A panel is the unit of work throughout: its updates from the panels below
// it (left-looking: the descendants whose rows meet its columns, in increasing order), the dense LDLᵀ of
// its diagonal block, the rows below divided by it.
//
// Same bits on any number of threads. Every entry is one fixed sequence of operations: the matrix entry,
// less each descendant's product (summed from 0.0 over the descendant's columns in increasing order) in
// increasing descendant order, less the products of the panel's earlier columns in increasing order,
// divided by the pivot; a selected-inverse entry likewise. Threads take whole subtrees of the panel tree
// (independent: a panel reads only its descendants when factorised, its ancestors when inverted): one task
// follows the path of heaviest children (an elimination tree of a minimum-degree ordering is a long spine
// holding most of the work), the subtrees hanging from it are tasks of their own; and the large panels
// share ranges of their output columns or rows among threads, never parts of one sum.
//
// The selected inverse by blocks (Takahashi's recurrence): for a panel with columns J and rows I below
// them, Z(I, J) = −Z(I, I)·L(I, J)·L(J, J)⁻¹ with Z(I, I) gathered from the ancestors' blocks (I is a
// clique of the factor's pattern, so each of its entries is stored there), then Z(J, J).
//
// The matrix is given by its lower triangle in compressed columns (rows increasing, the diagonal first
// and always stored), in the elimination order, which must be a postorder of its elimination tree
// (Postorder gives one): the columns of a supernode are then consecutive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quenor_Engine {

class SupernodalLdl {
public:
    using Index = std::ptrdiff_t;

    /// A postorder of the elimination tree of the pattern (order n, lower triangle as above): post[k] is
    /// the column to place k-th (children before their parent, each subtree consecutive).
    static std::vector<Index> Postorder(Index n, const Index* start, const Index* rows);

    /// The symbolic factorisation of the pattern (postordered); kept for every Factorize of it.
    void Analyse(Index n, const Index* start, const Index* rows);
    bool Analysed() const { return m_analysed; }
    Index Order() const { return m_n; }

    /// The factor of the matrix with the values `values` on the pattern of Analyse (the same start and
    /// rows). A zero pivot does not stop it: the entries that depend on it are not finite, and the pivot
    /// test of the caller finds it. Threads as CMatrix::GetThreadCount() above ParallelThresholds'
    /// sizes. Exceptions of the parallel work (std::bad_alloc) come back through ParallelErrors.
    void Factorize(const Index* start, const Index* rows, const double* values);
    /// D(k) of the latest Factorize.
    double Pivot(Index k) const { return m_D[static_cast<std::size_t>(k)]; }

    /// x ← (L·D·Lᵀ)⁻¹·x (n values); `from`: the first position where x may be non-zero.
    void Solve(double* x, Index from) const;

    /// The selected inverse Z = A⁻¹ on the factor's pattern, from the latest Factorize. Throws what its
    /// parallel work throws (nothing is formed then).
    void FormInverse();
    /// Position of the stored entry (r, c), r ≥ c, in the factor's (and the selected inverse's) blocks;
    /// −1 when (r, c) is not on the pattern.
    std::int64_t Position(Index r, Index c) const;
    /// Entry of the selected inverse at a Position.
    double Inverse(std::int64_t position) const { return m_Z[static_cast<std::size_t>(position)]; }
    /// f(r, c, z) for every stored entry r ≥ c of the selected inverse (z a reference to it).
    template <class F>
    void ForEachInverse(F f) {
        for (std::size_t p = 0; p + 1 < m_first.size(); ++p) {
            const Index c0 = m_first[p], b = m_first[p + 1] - c0, m = m_rowCount[p];
            const int* R = m_rows.data() + m_rowStart[p];
            double* Z = m_Z.data() + m_valStart[p];
            for (Index c = 0; c < b; ++c)
                for (Index t = c; t < m; ++t) f(static_cast<Index>(R[t]), c0 + c, Z[c * m + t]);
        }
    }
    void ClearInverse() { m_Z.Free(); }

    /// Stored entries of L with the diagonal (explicit zeros of merged supernodes included).
    std::int64_t NonZeros() const;
    /// Bytes of the structure, the factor and the selected inverse.
    double Bytes() const;

    /// Blocks of at most this many columns.
    static constexpr Index kPanel = 32;

private:
    struct Workspace;
    void FactorPanel(Index s, const Index* start, const Index* rows, const double* values, Workspace& w,
                     int threads);
    void UpdateColumns(Index s, Index c0, Index c1, const int* map, std::vector<double>& c, std::vector<double>& w);
    void DivideRows(Index s, Index r0, Index r1, const double* wd);
    void InvertPanel(Index s, Workspace& w, int threads);
    void GatherColumns(Index s, Index a0, Index a1, double* zg, std::vector<Index>& pos) const;
    void InverseRows(Index s, Index i0, Index i1, const double* zg, double* y);
    void CrossColumns(Index s, Index j0, Index j1, double* X) const;
    double PanelWork(Index s) const { return m_work[static_cast<std::size_t>(s)]; }
    int PartsFor(double work, int threads) const;

    bool m_analysed = false;
    Index m_n = 0;
    // Panels: columns [m_first[p], m_first[p + 1]), rows m_rows[m_rowStart[p] …] (m_rowCount[p] of them),
    // values m_L[m_valStart[p] …] (rows × columns, column-major).
    std::vector<Index> m_first;
    std::vector<int> m_colPanel;
    std::vector<std::int64_t> m_rowStart;
    std::vector<Index> m_rowCount;
    std::vector<int> m_rows;
    std::vector<std::int64_t> m_valStart;
    // The panel tree (m_lo: the first panel of each subtree, whose panels are consecutive), and each
    // panel's descendants that update it with the position of the first row they hold in its columns.
    std::vector<int> m_parent, m_childStart, m_children, m_lo;
    std::vector<std::int64_t> m_descStart;
    std::vector<int> m_desc, m_descRow;
    std::vector<double> m_work, m_subtreeWork, m_inverseWork, m_subtreeInverseWork;
    double m_totalWork = 0.0, m_totalInverseWork = 0.0;

    /// Doubles left unset when made: each panel writes its own block first, on the thread that computes
    /// it (no serial pass over the whole factor).
    struct Values {
        std::unique_ptr<double[]> v;
        std::size_t n = 0;
        void Make(std::size_t size) {
            v.reset();
            v.reset(new double[size]);
            n = size;
        }
        void Free() {
            v.reset();
            n = 0;
        }
        double* data() { return v.get(); }
        const double* data() const { return v.get(); }
        double operator[](std::size_t i) const { return v[i]; }
    };
    Values m_L, m_Z;
    std::vector<double> m_D;
};

}  // namespace Quenor_Engine
