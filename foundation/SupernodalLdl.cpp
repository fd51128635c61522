#include "foundation/SupernodalLdl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundation/CMatrix.h"
#include "foundation/ParallelErrors.h"
#include "foundation/ParallelThresholds.h"

namespace Quenor_Engine {

namespace {

using Index = SupernodalLdl::Index;
constexpr std::size_t U(Index i) { return static_cast<std::size_t>(i); }

/// Visits the roots of the supernodal forest (in increasing order, or decreasing with `reverse`): each root as a
/// task but the last, which runs on this thread (it would otherwise idle at the wait). Called inside a parallel
/// region's single construct; returns when every root's task is done. Exceptions go to `errors`.
template <class Visit>
void OverRoots(const std::vector<int>& parent, bool reverse, ParallelErrors& errors, const Visit& visit) {
    errors.Run([&] {
        const Index np = static_cast<Index>(parent.size());
        Index last = -1;
        for (Index k = 0; k < np; ++k) {
            const Index r = reverse ? np - 1 - k : k;
            if (parent[U(r)] >= 0) continue;
            if (last >= 0) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(last)
#endif
                errors.Run([&] { visit(last); });
            }
            last = r;
        }
        if (last >= 0) visit(last);
#ifdef _OPENMP
#pragma omp taskwait
#endif
    });
}

/// C(i, j) = Σ_k A[k·lda + i]·B[j·ldb + k] for i < m, j < n (C column-major, leading dimension ldc), each
/// entry summed on its own from 0.0 in increasing k: its bits do not depend on the blocking, and the loop
/// over i is the compiler's to vectorise (independent entries side by side, no sum reordered).
void Product(Index m, Index n, Index kd, const double* A, Index lda, const double* B, Index ldb, double* C, Index ldc) {
    constexpr Index kRows = 128;  // a block of C's rows stays in the first-level cache
    for (Index i0 = 0; i0 < m; i0 += kRows) {
        const Index mi = std::min(kRows, m - i0);
        Index j = 0;
        for (; j + 4 <= n; j += 4) {
            double* __restrict c0 = C + j * ldc + i0;
            double* __restrict c1 = c0 + ldc;
            double* __restrict c2 = c1 + ldc;
            double* __restrict c3 = c2 + ldc;
            for (Index i = 0; i < mi; ++i) c0[i] = c1[i] = c2[i] = c3[i] = 0.0;
            const double* b0 = B + j * ldb;
            const double* b1 = b0 + ldb;
            const double* b2 = b1 + ldb;
            const double* b3 = b2 + ldb;
            for (Index k = 0; k < kd; ++k) {
                const double* __restrict a = A + k * lda + i0;
                const double x0 = b0[k], x1 = b1[k], x2 = b2[k], x3 = b3[k];
                for (Index i = 0; i < mi; ++i) {
                    const double ai = a[i];
                    c0[i] += ai * x0;
                    c1[i] += ai * x1;
                    c2[i] += ai * x2;
                    c3[i] += ai * x3;
                }
            }
        }
        for (; j < n; ++j) {
            double* __restrict c0 = C + j * ldc + i0;
            for (Index i = 0; i < mi; ++i) c0[i] = 0.0;
            const double* b0 = B + j * ldb;
            for (Index k = 0; k < kd; ++k) {
                const double* __restrict a = A + k * lda + i0;
                const double x0 = b0[k];
                for (Index i = 0; i < mi; ++i) c0[i] += a[i] * x0;
            }
        }
    }
}

/// Entries of a trapezoid block: `cols` columns, the first with `rows` rows, each next one row shorter.
double Trapezoid(double cols, double rows) { return cols * rows - cols * (cols - 1.0) / 2.0; }

/// The rows of the lower triangle (for each k the columns c < k with an entry (k, c), increasing), the
/// elimination tree and the column counts of L below the diagonal.
struct Tree {
    std::vector<std::int64_t> rowStart;
    std::vector<int> rowCols;
    std::vector<Index> parent, count;

    Tree(Index n, const Index* start, const Index* rows, bool counts) {
        rowStart.assign(U(n) + 1, 0);
        for (Index c = 0; c < n; ++c)
            for (Index q = start[c]; q < start[c + 1]; ++q)
                if (rows[q] > c) ++rowStart[U(rows[q]) + 1];
        for (std::size_t k = 0; k < U(n); ++k) rowStart[k + 1] += rowStart[k];
        rowCols.resize(static_cast<std::size_t>(rowStart[U(n)]));
        {
            std::vector<std::int64_t> at(rowStart.begin(), rowStart.end() - 1);
            for (Index c = 0; c < n; ++c)
                for (Index q = start[c]; q < start[c + 1]; ++q)
                    if (rows[q] > c) rowCols[static_cast<std::size_t>(at[U(rows[q])]++)] = static_cast<int>(c);
        }
        // Liu's algorithm with path compression.
        parent.assign(U(n), -1);
        std::vector<Index> ancestor(U(n), -1);
        for (Index k = 0; k < n; ++k)
            for (std::int64_t q = rowStart[U(k)]; q < rowStart[U(k) + 1]; ++q) {
                Index i = rowCols[static_cast<std::size_t>(q)];
                while (i != -1 && i < k) {
                    const Index next = ancestor[U(i)];
                    ancestor[U(i)] = k;
                    if (next == -1) parent[U(i)] = k;
                    i = next;
                }
            }
        if (!counts) return;
        // Row k of L is the union of the tree paths from its entries up to k.
        count.assign(U(n), 0);
        std::vector<Index> tags(U(n), -1);
        for (Index k = 0; k < n; ++k) {
            tags[U(k)] = k;
            for (std::int64_t q = rowStart[U(k)]; q < rowStart[U(k) + 1]; ++q)
                for (Index i = rowCols[static_cast<std::size_t>(q)]; tags[U(i)] != k; i = parent[U(i)]) {
                    ++count[U(i)];
                    tags[U(i)] = k;
                }
        }
    }
};

/// Children lists of a forest given by parent indices (−1: a root), children in increasing order.
void Children(const std::vector<int>& parent, std::vector<int>& start, std::vector<int>& list) {
    const std::size_t n = parent.size();
    start.assign(n + 1, 0);
    for (int p : parent)
        if (p >= 0) ++start[static_cast<std::size_t>(p) + 1];
    for (std::size_t j = 0; j < n; ++j) start[j + 1] += start[j];
    list.assign(static_cast<std::size_t>(start[n]), 0);
    std::vector<int> at(start.begin(), start.end() - 1);
    for (std::size_t j = 0; j < n; ++j)
        if (parent[j] >= 0) list[static_cast<std::size_t>(at[static_cast<std::size_t>(parent[j])]++)] = static_cast<int>(j);
}

}  // namespace

/// A thread's arrays: the positions of a panel's rows (indexed by row), and scratch for the products.
struct SupernodalLdl::Workspace {
    std::vector<int> map;
    std::vector<double> c, w, wd, zg, y;
    std::vector<Index> pos;
};

std::vector<Index> SupernodalLdl::Postorder(Index n, const Index* start, const Index* rows) {
    const Tree tree(n, start, rows, false);
    std::vector<int> parent(U(n)), childStart, children;
    for (Index j = 0; j < n; ++j) parent[U(j)] = static_cast<int>(tree.parent[U(j)]);
    Children(parent, childStart, children);
    std::vector<Index> post;
    post.reserve(U(n));
    std::vector<std::pair<Index, int>> stack;  // node, next child to visit
    for (Index r = 0; r < n; ++r) {
        if (parent[U(r)] >= 0) continue;
        stack.emplace_back(r, childStart[U(r)]);
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            if (next < childStart[U(v) + 1]) {
                const Index c = children[static_cast<std::size_t>(next++)];
                stack.emplace_back(c, childStart[U(c)]);
            } else {
                post.push_back(v);
                stack.pop_back();
            }
        }
    }
    return post;
}

void SupernodalLdl::Analyse(Index n, const Index* start, const Index* rows) {
    m_analysed = false;
    m_n = n;
    m_L.Free();
    m_Z.Free();
    const Tree tree(n, start, rows, true);
    const std::vector<Index>& parent = tree.parent;
    const std::vector<Index>& count = tree.count;
    // Fundamental supernodes: column j continues the supernode of j − 1 when it is its parent and holds its
    // pattern less the diagonal.
    std::vector<Index> fFirst;
    for (Index j = 0; j < n; ++j)
        if (j == 0 || !(parent[U(j - 1)] == j && count[U(j - 1)] == count[U(j)] + 1)) fFirst.push_back(j);
    const Index nf = static_cast<Index>(fFirst.size());
    fFirst.push_back(n);
    std::vector<Index> colSuper(U(n));
    for (Index s = 0; s < nf; ++s)
        for (Index j = fFirst[U(s)]; j < fFirst[U(s) + 1]; ++j) colSuper[U(j)] = s;
    // Relaxed amalgamation, from the top down: a supernode whose parent is the next one (its last child in
    // the postorder) joins it when the zeros that come with it are few.
    std::vector<Index> cols(U(nf)), rowsOf(U(nf));
    std::vector<double> zeros(U(nf), 0.0);
    std::vector<char> absorbed(U(nf), 0);
    for (Index s = 0; s < nf; ++s) {
        cols[U(s)] = fFirst[U(s) + 1] - fFirst[U(s)];
        rowsOf[U(s)] = count[U(fFirst[U(s)])] + 1;
    }
    for (Index s = nf - 2; s >= 0; --s) {
        const Index last = fFirst[U(s) + 1] - 1;
        if (parent[U(last)] < 0 || colSuper[U(parent[U(last)])] != s + 1) continue;
        const double a = static_cast<double>(cols[U(s)]), cg = static_cast<double>(cols[U(s) + 1]);
        const double nc = a + cg, nr = a + static_cast<double>(rowsOf[U(s) + 1]);
        const double total = Trapezoid(nc, nr);
        const double z = zeros[U(s)] + zeros[U(s) + 1] + total - Trapezoid(a, static_cast<double>(rowsOf[U(s)])) -
                         Trapezoid(cg, static_cast<double>(rowsOf[U(s) + 1]));
        const bool merge = nc <= 4 || (nc <= 16 && z < 0.8 * total) || (nc <= 48 && z < 0.1 * total) || z < 0.05 * total;
        if (!merge) continue;
        cols[U(s)] += cols[U(s) + 1];
        rowsOf[U(s)] = static_cast<Index>(nr);
        zeros[U(s)] = z;
        absorbed[U(s) + 1] = 1;
    }
    // The supernodes and their rows: their own columns, the matrix's rows below them, and the rows below of
    // their children.
    std::vector<Index> sFirst;
    for (Index s = 0; s < nf; ++s)
        if (!absorbed[U(s)]) sFirst.push_back(fFirst[U(s)]);
    const Index ns = static_cast<Index>(sFirst.size());
    sFirst.push_back(n);
    for (Index s = 0; s < ns; ++s)
        for (Index j = sFirst[U(s)]; j < sFirst[U(s) + 1]; ++j) colSuper[U(j)] = s;
    std::vector<int> sParent(U(ns), -1), sChildStart, sChildren;
    for (Index s = 0; s < ns; ++s) {
        const Index last = sFirst[U(s) + 1] - 1;
        if (parent[U(last)] >= 0) sParent[U(s)] = static_cast<int>(colSuper[U(parent[U(last)])]);
    }
    Children(sParent, sChildStart, sChildren);
    std::vector<std::int64_t> sRowStart(U(ns) + 1, 0);
    m_rows.clear();
    {
        std::vector<Index> mark(U(n), -1);
        std::vector<int> below;
        for (Index s = 0; s < ns; ++s) {
            const Index f = sFirst[U(s)], e = sFirst[U(s) + 1];
            below.clear();
            for (Index j = f; j < e; ++j) mark[U(j)] = s;
            for (Index j = f; j < e; ++j)
                for (Index q = start[j]; q < start[j + 1]; ++q)
                    if (mark[U(rows[q])] != s) {
                        mark[U(rows[q])] = s;
                        below.push_back(static_cast<int>(rows[q]));
                    }
            for (int c = sChildStart[U(s)]; c < sChildStart[U(s) + 1]; ++c) {
                const Index d = sChildren[static_cast<std::size_t>(c)];
                const std::int64_t b = sRowStart[U(d)] + (sFirst[U(d) + 1] - sFirst[U(d)]);
                for (std::int64_t t = b; t < sRowStart[U(d) + 1]; ++t) {
                    const int r = m_rows[static_cast<std::size_t>(t)];
                    if (mark[U(r)] != s) {
                        mark[U(r)] = s;
                        below.push_back(r);
                    }
                }
            }
            std::sort(below.begin(), below.end());
            for (Index j = f; j < e; ++j) m_rows.push_back(static_cast<int>(j));
            m_rows.insert(m_rows.end(), below.begin(), below.end());
            sRowStart[U(s) + 1] = static_cast<std::int64_t>(m_rows.size());
        }
    }
    // Panels of at most kPanel columns, of equal widths within a supernode.
    m_first.clear();
    m_rowStart.clear();
    m_rowCount.clear();
    m_colPanel.assign(U(n), 0);
    for (Index s = 0; s < ns; ++s) {
        const Index f = sFirst[U(s)], nc = sFirst[U(s) + 1] - f;
        const Index parts = (nc + kPanel - 1) / kPanel;
        for (Index q = 0; q < parts; ++q) {
            const Index pf = f + nc * q / parts, pe = f + nc * (q + 1) / parts;
            const Index p = static_cast<Index>(m_first.size());
            m_first.push_back(pf);
            m_rowStart.push_back(sRowStart[U(s)] + (pf - f));
            m_rowCount.push_back(static_cast<Index>(sRowStart[U(s) + 1] - sRowStart[U(s)]) - (pf - f));
            for (Index j = pf; j < pe; ++j) m_colPanel[U(j)] = static_cast<int>(p);
        }
    }
    const Index np = static_cast<Index>(m_first.size());
    m_first.push_back(n);
    m_valStart.assign(U(np) + 1, 0);
    m_parent.assign(U(np), -1);
    for (Index p = 0; p < np; ++p) {
        const Index b = m_first[U(p) + 1] - m_first[U(p)], m = m_rowCount[U(p)];
        m_valStart[U(p) + 1] = m_valStart[U(p)] + static_cast<std::int64_t>(m) * b;
        if (m > b) m_parent[U(p)] = m_colPanel[U(m_rows[static_cast<std::size_t>(m_rowStart[U(p)] + b)])];
    }
    Children(m_parent, m_childStart, m_children);
    // Each panel's descendants, increasing, with the first of their rows in its columns; the work.
    m_descStart.assign(U(np) + 1, 0);
    m_work.assign(U(np), 0.0);
    m_inverseWork.assign(U(np), 0.0);
    auto runs = [&](auto&& visit) {
        for (Index d = 0; d < np; ++d) {
            const Index b = m_first[U(d) + 1] - m_first[U(d)], m = m_rowCount[U(d)];
            const int* R = m_rows.data() + m_rowStart[U(d)];
            for (Index t = b; t < m;) {
                const int s = m_colPanel[U(R[t])];
                Index e = t;
                while (e < m && m_colPanel[U(R[e])] == s) ++e;
                visit(d, s, t, e);
                t = e;
            }
        }
    };
    runs([&](Index, int s, Index, Index) { ++m_descStart[U(s) + 1]; });
    for (std::size_t p = 0; p < U(np); ++p) m_descStart[p + 1] += m_descStart[p];
    m_desc.assign(static_cast<std::size_t>(m_descStart[U(np)]), 0);
    m_descRow.assign(m_desc.size(), 0);
    {
        std::vector<std::int64_t> at(m_descStart.begin(), m_descStart.end() - 1);
        runs([&](Index d, int s, Index t, Index e) {
            const std::size_t q = static_cast<std::size_t>(at[U(s)]++);
            m_desc[q] = static_cast<int>(d);
            m_descRow[q] = static_cast<int>(t);
            const double bd = static_cast<double>(m_first[U(d) + 1] - m_first[U(d)]);
            m_work[U(s)] += 2.0 * bd * static_cast<double>(e - t) * static_cast<double>(m_rowCount[U(d)] - t);
        });
    }
    m_subtreeWork.assign(U(np), 0.0);
    m_subtreeInverseWork.assign(U(np), 0.0);
    m_lo.assign(U(np), 0);
    m_totalWork = m_totalInverseWork = 0.0;
    for (Index p = 0; p < np; ++p) {
        const double b = static_cast<double>(m_first[U(p) + 1] - m_first[U(p)]), m = static_cast<double>(m_rowCount[U(p)]);
        m_work[U(p)] += m * b * b;
        m_inverseWork[U(p)] = 2.0 * (m - b) * (m - b) * b + 2.0 * (m - b) * b * b + b * b * b;
        m_subtreeWork[U(p)] += m_work[U(p)];
        m_subtreeInverseWork[U(p)] += m_inverseWork[U(p)];
        m_totalWork += m_work[U(p)];
        m_totalInverseWork += m_inverseWork[U(p)];
        const int q = m_parent[U(p)];
        if (q >= 0) {
            m_subtreeWork[U(q)] += m_subtreeWork[U(p)];
            m_subtreeInverseWork[U(q)] += m_subtreeInverseWork[U(p)];
        }
    }
    // The first panel of each subtree (the panels of a subtree are consecutive in a postorder).
    for (Index p = 0; p < np; ++p)
        m_lo[U(p)] = m_childStart[U(p)] < m_childStart[U(p) + 1] ? m_lo[U(m_children[U(m_childStart[U(p)])])]
                                                                : static_cast<int>(p);
    m_D.assign(U(n), 0.0);
    m_analysed = true;
}

int SupernodalLdl::PartsFor(double work, int threads) const {
    if (threads <= 1) return 1;
    const double share = std::max(1.0, ParallelThresholds::Scaled(ParallelThresholds::kPanelShareWork));
    return static_cast<int>(std::min<double>(threads, std::max(1.0, std::floor(work / share))));
}

// The updates of columns [c0, c1) of panel s from its descendants d, in increasing d: the product of d's
// rows from the first of these columns on with D_d times d's rows in these columns, subtracted entry by
// entry.
void SupernodalLdl::UpdateColumns(Index s, Index c0, Index c1, const int* map, std::vector<double>& cbuf,
                                  std::vector<double>& wbuf) {
    const Index f = m_first[U(s)], m = m_rowCount[U(s)];
    double* L = m_L.data() + m_valStart[U(s)];
    for (std::int64_t q = m_descStart[U(s)]; q < m_descStart[U(s) + 1]; ++q) {
        const Index d = m_desc[static_cast<std::size_t>(q)];
        const Index bd = m_first[U(d) + 1] - m_first[U(d)], md = m_rowCount[U(d)];
        const int* Rd = m_rows.data() + m_rowStart[U(d)];
        const double* Ld = m_L.data() + m_valStart[U(d)];
        const double* Dd = m_D.data() + m_first[U(d)];
        // d's rows in columns [c0, c1): [p1, p2).
        Index p1 = m_descRow[static_cast<std::size_t>(q)];
        while (p1 < md && Rd[p1] < f + c0) ++p1;
        Index p2 = p1;
        while (p2 < md && Rd[p2] < f + c1) ++p2;
        const Index nw = p2 - p1, mc = md - p1;
        if (nw == 0) continue;
        wbuf.resize(U(bd * nw));
        for (Index j = 0; j < nw; ++j)
            for (Index k = 0; k < bd; ++k) wbuf[U(j * bd + k)] = Dd[k] * Ld[k * md + p1 + j];
        cbuf.resize(U(mc * nw));
        Product(mc, nw, bd, Ld + p1, md, wbuf.data(), bd, cbuf.data(), mc);
        for (Index j = 0; j < nw; ++j) {
            double* col = L + (Rd[p1 + j] - f) * m;
            const double* c = cbuf.data() + j * mc - p1;
            for (Index i = p1 + j; i < md; ++i) col[map[Rd[i]]] -= c[i];
        }
    }
}

// Rows [r0, r1) of panel s below its diagonal block: each entry less the products of the panel's earlier
// columns (wd(k, j) = D_k·L(j, k)) in increasing k, then divided by its column's pivot.
void SupernodalLdl::DivideRows(Index s, Index r0, Index r1, const double* wd) {
    const Index f = m_first[U(s)], b = m_first[U(s) + 1] - f, m = m_rowCount[U(s)];
    double* L = m_L.data() + m_valStart[U(s)];
    constexpr Index kRows = 256;
    for (Index i0 = r0; i0 < r1; i0 += kRows) {
        const Index i1 = std::min(r1, i0 + kRows);
        for (Index j = 0; j < b; ++j) {
            double* __restrict lj = L + j * m;
            for (Index k = 0; k < j; ++k) {
                const double* __restrict lk = L + k * m;
                const double w = wd[j * b + k];
                for (Index i = i0; i < i1; ++i) lj[i] -= lk[i] * w;
            }
            const double d = m_D[U(f + j)];
            for (Index i = i0; i < i1; ++i) lj[i] /= d;
        }
    }
}

void SupernodalLdl::FactorPanel(Index s, const Index* start, const Index* rows, const double* values, Workspace& w,
                                int threads) {
    const Index f = m_first[U(s)], b = m_first[U(s) + 1] - f, m = m_rowCount[U(s)];
    const int* R = m_rows.data() + m_rowStart[U(s)];
    double* L = m_L.data() + m_valStart[U(s)];
    std::fill(L, L + m * b, 0.0);
    int* map = w.map.data();
    for (Index t = 0; t < m; ++t) map[R[t]] = static_cast<int>(t);
    for (Index c = 0; c < b; ++c)
        for (Index q = start[f + c]; q < start[f + c + 1]; ++q) L[c * m + map[rows[q]]] = values[q];
    const int parts = std::min<Index>(PartsFor(m_work[U(s)], threads), b);
    if (parts <= 1) {
        UpdateColumns(s, 0, b, map, w.c, w.w);
    } else {
        ParallelErrors errors;
        // A task group: its wait runs only these shares, never another task of this thread's.
#ifdef _OPENMP
#pragma omp taskgroup
#endif
        {
            for (int part = 0; part < parts; ++part) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(part)
#endif
                errors.Run([&] {
                    std::vector<double> c, wb;
                    UpdateColumns(s, b * part / parts, b * (part + 1) / parts, map, c, wb);
                });
            }
        }
        errors.Rethrow();
    }
    // The diagonal block, column by column (the same operations per entry as DivideRows), and wd.
    w.wd.assign(U(b * b), 0.0);
    double* wd = w.wd.data();
    for (Index j = 0; j < b; ++j) {
        double* lj = L + j * m;
        for (Index k = 0; k < j; ++k) {
            const double* lk = L + k * m;
            const double x = m_D[U(f + k)] * lk[j];
            wd[j * b + k] = x;
            for (Index i = j; i < b; ++i) lj[i] -= lk[i] * x;
        }
        const double d = lj[j];
        m_D[U(f + j)] = d;
        lj[j] = 1.0;
        for (Index i = j + 1; i < b; ++i) lj[i] /= d;
    }
    const int below = std::min<Index>(PartsFor(m_work[U(s)], threads), m - b);
    if (below <= 1) {
        DivideRows(s, b, m, wd);
        return;
    }
    ParallelErrors errors;
    // A task group: its wait runs only these shares, never another task of this thread's.
#ifdef _OPENMP
#pragma omp taskgroup
#endif
    {
        for (int part = 0; part < below; ++part) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(part)
#endif
            errors.Run([&] { DivideRows(s, b + (m - b) * part / below, b + (m - b) * (part + 1) / below, wd); });
        }
    }
    errors.Rethrow();
}

void SupernodalLdl::Factorize(const Index* start, const Index* rows, const double* values) {
    const Index np = static_cast<Index>(m_first.size()) - 1;
    m_Z.Free();
    if (m_L.n != static_cast<std::size_t>(m_valStart[U(np)])) m_L.Make(static_cast<std::size_t>(m_valStart[U(np)]));
    m_D.assign(U(m_n), 0.0);
    const int threads =
        m_totalWork < ParallelThresholds::Scaled(ParallelThresholds::kFactorWork) ? 1 : std::max(1, CMatrix::GetThreadCount());
    std::vector<Workspace> ws(static_cast<std::size_t>(threads));
    for (Workspace& w : ws) w.map.assign(U(m_n), 0);
    if (threads == 1) {
        for (Index s = 0; s < np; ++s) FactorPanel(s, start, rows, values, ws[0], 1);
        return;
    }
    const double taskWork = ParallelThresholds::Scaled(ParallelThresholds::kSubtreeWork);
    ParallelErrors errors;
    auto mine = [&]() -> Workspace& {
#ifdef _OPENMP
        return ws[static_cast<std::size_t>(omp_get_thread_num())];
#else
        return ws[0];
#endif
    };
    // A subtree: the path of heaviest children below its root (the elimination tree's spine, where most of
    // the work lies), the other subtrees hanging from it as tasks (large) or here (small, their panels
    // consecutive, children first), then the path bottom up, its panels' columns and rows shared among
    // threads. A light subtree has at most half its parent's work, so tasks nest about log₂ of the work
    // deep. A thread's workspace is never in use across a task switch: at the wait for the subtrees the
    // path has not begun, and the wait for a panel's shares (a task group) runs only those shares.
    auto subtree = [&](Index r, int depth, auto&& self) -> void {
        std::vector<Index> path{r};
        for (Index v = r; m_childStart[U(v)] < m_childStart[U(v) + 1];) {
            Index heavy = m_children[U(m_childStart[U(v)])];
            for (int c = m_childStart[U(v)]; c < m_childStart[U(v) + 1]; ++c)
                if (m_subtreeWork[U(m_children[U(c)])] > m_subtreeWork[U(heavy)]) heavy = m_children[U(c)];
            for (int c = m_childStart[U(v)]; c < m_childStart[U(v) + 1]; ++c) {
                const Index child = m_children[U(c)];
                if (child == heavy) continue;
                if (depth < 64 && m_subtreeWork[U(child)] >= taskWork) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(child, depth)
#endif
                    errors.Run([&] { self(child, depth + 1, self); });
                } else {
                    Workspace& w = mine();
                    for (Index p = m_lo[U(child)]; p <= child; ++p) FactorPanel(p, start, rows, values, w, 1);
                }
            }
            path.push_back(heavy);
            v = heavy;
        }
#ifdef _OPENMP
#pragma omp taskwait
#endif
        if (errors.Failed()) return;
        for (auto it = path.rbegin(); it != path.rend(); ++it) FactorPanel(*it, start, rows, values, mine(), threads);
    };
#ifdef _OPENMP
#pragma omp parallel num_threads(threads)
#pragma omp single
#endif
    {
        OverRoots(m_parent, false, errors, [&](Index r) { subtree(r, 0, subtree); });
    }
    errors.Rethrow();
}

void SupernodalLdl::Solve(double* x, Index from) const {
    const Index np = static_cast<Index>(m_first.size()) - 1;
    if (m_n == 0) return;
    for (Index p = from > 0 && from < m_n ? m_colPanel[U(from)] : 0; p < np; ++p) {
        const Index f = m_first[U(p)], b = m_first[U(p) + 1] - f, m = m_rowCount[U(p)];
        const int* R = m_rows.data() + m_rowStart[U(p)];
        const double* L = m_L.data() + m_valStart[U(p)];
        for (Index c = 0; c < b; ++c) {
            const double xc = x[f + c];
            if (xc == 0.0) continue;
            const double* l = L + c * m;
            for (Index t = c + 1; t < m; ++t) x[R[t]] -= l[t] * xc;
        }
    }
    for (Index k = 0; k < m_n; ++k) x[k] /= m_D[U(k)];
    for (Index p = np - 1; p >= 0; --p) {
        const Index f = m_first[U(p)], b = m_first[U(p) + 1] - f, m = m_rowCount[U(p)];
        const int* R = m_rows.data() + m_rowStart[U(p)];
        const double* L = m_L.data() + m_valStart[U(p)];
        for (Index c = b - 1; c >= 0; --c) {
            const double* l = L + c * m;
            double v = x[f + c];
            for (Index t = c + 1; t < m; ++t) v -= l[t] * x[R[t]];
            x[f + c] = v;
        }
    }
}

// Zg(a, b) = Z(I_a, I_b) for the columns a of [a0, a1) of the rows I below panel s's columns (all rows
// b ≥ a, and their mirror images): each run of columns that one ancestor panel holds is read from its block
// (the rows of I from the run on lie among that panel's rows: I is a clique of the factor's pattern).
void SupernodalLdl::GatherColumns(Index s, Index a0, Index a1, double* zg, std::vector<Index>& pos) const {
    const Index b = m_first[U(s) + 1] - m_first[U(s)], m = m_rowCount[U(s)], ni = m - b;
    const int* I = m_rows.data() + m_rowStart[U(s)] + b;
    pos.resize(U(ni));
    for (Index a = a0; a < a1;) {
        const Index t = m_colPanel[U(I[a])];
        const Index ft = m_first[U(t)], mt = m_rowCount[U(t)];
        const int* Rt = m_rows.data() + m_rowStart[U(t)];
        const double* Zt = m_Z.data() + m_valStart[U(t)];
        Index aEnd = a;
        while (aEnd < a1 && m_colPanel[U(I[aEnd])] == t) ++aEnd;
        Index q = I[a] - ft;
        for (Index r = a; r < ni; ++r) {
            while (q < mt && Rt[q] < I[r]) ++q;
            if (q >= mt || Rt[q] != I[r]) throw std::logic_error("selected inverse: a row outside its ancestor's pattern");
            pos[U(r)] = q;
        }
        for (Index c = a; c < aEnd; ++c) {
            const double* zc = Zt + (I[c] - ft) * mt;
            double* out = zg + c * ni;
            for (Index r = c; r < ni; ++r) out[r] = zc[pos[U(r)]];
        }
        a = aEnd;
    }
    // The mirror images Zg(c, r), r > c, in tiles (both the reads and the writes stay in the cache).
    constexpr Index kTile = 32;
    for (Index c0 = a0; c0 < a1; c0 += kTile) {
        const Index c1 = std::min(a1, c0 + kTile);
        for (Index r0 = c0; r0 < ni; r0 += kTile) {
            const Index r1 = std::min(ni, r0 + kTile);
            for (Index r = r0; r < r1; ++r)
                for (Index c = c0; c < std::min(c1, r); ++c) zg[r * ni + c] = zg[c * ni + r];
        }
    }
}

// Rows [i0, i1) of Z(I, J) = −Z(I, I)·L(I, J)·L(J, J)⁻¹: y = Zg·L(I, J), then column by column from the
// last, Z(I, j) = −y(:, j) less Z(I, k)·L(k, j) for the panel's later columns k, increasing.
void SupernodalLdl::InverseRows(Index s, Index i0, Index i1, const double* zg, double* y) {
    const Index b = m_first[U(s) + 1] - m_first[U(s)], m = m_rowCount[U(s)], ni = m - b;
    const double* L = m_L.data() + m_valStart[U(s)];
    double* Z = m_Z.data() + m_valStart[U(s)];
    Product(i1 - i0, b, ni, zg + i0, ni, L + b, m, y + i0, ni);
    for (Index j = b - 1; j >= 0; --j) {
        double* __restrict zj = Z + j * m + b;
        const double* yj = y + j * ni;
        for (Index i = i0; i < i1; ++i) zj[i] = -yj[i];
        for (Index k = j + 1; k < b; ++k) {
            const double* __restrict zk = Z + k * m + b;
            const double l = L[j * m + k];
            for (Index i = i0; i < i1; ++i) zj[i] -= zk[i] * l;
        }
    }
}

// X(i, j), i ≥ j, for the columns j of [j0, j1): Σ over I of Z(k, i)·L(k, j), increasing k (four rows at a
// time, each its own sum).
void SupernodalLdl::CrossColumns(Index s, Index j0, Index j1, double* X) const {
    const Index b = m_first[U(s) + 1] - m_first[U(s)], m = m_rowCount[U(s)], ni = m - b;
    const double* L = m_L.data() + m_valStart[U(s)] + b;
    const double* Z = m_Z.data() + m_valStart[U(s)] + b;
    for (Index j = j0; j < j1; ++j) {
        const double* lj = L + j * m;
        Index i = j;
        for (; i + 4 <= b; i += 4) {
            const double *z0 = Z + i * m, *z1 = z0 + m, *z2 = z1 + m, *z3 = z2 + m;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (Index k = 0; k < ni; ++k) {
                const double l = lj[k];
                s0 += z0[k] * l;
                s1 += z1[k] * l;
                s2 += z2[k] * l;
                s3 += z3[k] * l;
            }
            X[j * b + i] = s0;
            X[j * b + i + 1] = s1;
            X[j * b + i + 2] = s2;
            X[j * b + i + 3] = s3;
        }
        for (; i < b; ++i) {
            const double* zi = Z + i * m;
            double sum = 0.0;
            for (Index k = 0; k < ni; ++k) sum += zi[k] * lj[k];
            X[j * b + i] = sum;
        }
    }
}

// Selected inversion of one panel (Takahashi's recurrence by blocks): Z(I, J) from the ancestors' Z(I, I),
// then Z(J, J) = L(J, J)⁻ᵀ·D⁻¹·L(J, J)⁻¹ − L̃ᵀ·Z(I, J) entry by entry: X = Z(I, J)ᵀ·L(I, J), and from the
// last column, Z(i, j) = −X(i, j) less Z(i, k)·L(k, j) for the later columns k, Z(j, j) = 1/D(j) − X(j, j)
// less L(k, j)·Z(k, j).
void SupernodalLdl::InvertPanel(Index s, Workspace& w, int threads) {
    const Index f = m_first[U(s)], b = m_first[U(s) + 1] - f, m = m_rowCount[U(s)], ni = m - b;
    const double* L = m_L.data() + m_valStart[U(s)];
    double* Z = m_Z.data() + m_valStart[U(s)];
    if (ni > 0) {
        w.zg.resize(U(ni * ni));
        w.y.resize(U(ni * b));
        double* zg = w.zg.data();
        double* y = w.y.data();
        const int parts = std::min<Index>(PartsFor(m_inverseWork[U(s)], threads), ni);
        if (parts <= 1) {
            GatherColumns(s, 0, ni, zg, w.pos);
            InverseRows(s, 0, ni, zg, y);
        } else {
            // Columns in shares of equal area of the triangle, then rows in equal shares.
            ParallelErrors errors;
            auto edge = [&](int k) {
                return k >= parts ? ni : static_cast<Index>(static_cast<double>(ni) * (1.0 - std::sqrt(1.0 - static_cast<double>(k) / parts)));
            };
            // A task group: its wait runs only these shares, never another task of this thread's.
#ifdef _OPENMP
#pragma omp taskgroup
#endif
            {
                for (int part = 0; part < parts; ++part) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(part)
#endif
                    errors.Run([&] {
                        std::vector<Index> pos;
                        GatherColumns(s, edge(part), edge(part + 1), zg, pos);
                    });
                }
            }
            errors.Rethrow();
            // A task group: its wait runs only these shares, never another task of this thread's.
#ifdef _OPENMP
#pragma omp taskgroup
#endif
            {
                for (int part = 0; part < parts; ++part) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(part)
#endif
                    errors.Run([&] { InverseRows(s, ni * part / parts, ni * (part + 1) / parts, zg, y); });
                }
            }
            errors.Rethrow();
        }
    }
    w.wd.assign(U(b * b), 0.0);
    double* X = w.wd.data();
    const int cparts = std::min<Index>(PartsFor(2.0 * static_cast<double>(ni) * static_cast<double>(b * b), threads), b);
    if (cparts <= 1) {
        CrossColumns(s, 0, b, X);
    } else {
        ParallelErrors errors;
        // A task group: its wait runs only these shares, never another task of this thread's.
#ifdef _OPENMP
#pragma omp taskgroup
#endif
        {
            for (int part = 0; part < cparts; ++part) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(part)
#endif
                errors.Run([&] { CrossColumns(s, b * part / cparts, b * (part + 1) / cparts, X); });
            }
        }
        errors.Rethrow();
    }
    for (Index j = b - 1; j >= 0; --j) {
        const double* lj = L + j * m;
        double* zj = Z + j * m;
        for (Index i = j + 1; i < b; ++i) {
            double v = -X[j * b + i];
            for (Index k = j + 1; k < b; ++k) v -= (k < i ? Z[k * m + i] : Z[i * m + k]) * lj[k];
            zj[i] = v;
        }
        double v = 1.0 / m_D[U(f + j)] - X[j * b + j];
        for (Index k = j + 1; k < b; ++k) v -= lj[k] * zj[k];
        zj[j] = v;
    }
}

void SupernodalLdl::FormInverse() {
    const Index np = static_cast<Index>(m_first.size()) - 1;
    m_Z.Make(static_cast<std::size_t>(m_valStart[U(np)]));
    const double scale = ParallelThresholds::Scale();
    const double work = m_totalInverseWork;
    // Threads only for work worth them, and no more than one per 5e6 multiply-adds: idle threads of a busy
    // machine would cost more than they save.
    const int threads = work < ParallelThresholds::Scaled(ParallelThresholds::kSelectedInversionWork)
                            ? 1
                            : static_cast<int>(std::min<double>(CMatrix::GetThreadCount(), 1.0 + work / (5e6 * scale)));
    if (threads <= 1) {
        Workspace w;
        for (Index s = np - 1; s >= 0; --s) InvertPanel(s, w, 1);
        return;
    }
    const double taskWork = ParallelThresholds::Scaled(ParallelThresholds::kSubtreeWork);
    ParallelErrors errors;
    // From a panel down its path of heaviest children, each panel formed before its children; the other
    // subtrees hanging from the path as tasks (large) or here after it (small). Each task has a workspace of
    // its own (taken from a pool and given back, so that its arrays are made once), so its panels may share
    // their work among threads anywhere.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Workspace>> pool;
    auto sweep = [&](Index top, int depth, auto&& self) -> void {
        std::unique_ptr<Workspace> own;
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            if (!pool.empty()) {
                own = std::move(pool.back());
                pool.pop_back();
            }
        }
        if (!own) own = std::make_unique<Workspace>();
        Workspace& w = *own;
        std::vector<Index> small;
        for (Index v = top; v >= 0 && !errors.Failed();) {
            InvertPanel(v, w, threads);
            Index heavy = -1;
            for (int c = m_childStart[U(v)]; c < m_childStart[U(v) + 1]; ++c)
                if (heavy < 0 || m_subtreeInverseWork[U(m_children[U(c)])] > m_subtreeInverseWork[U(heavy)]) heavy = m_children[U(c)];
            for (int c = m_childStart[U(v)]; c < m_childStart[U(v) + 1]; ++c) {
                const Index child = m_children[U(c)];
                if (child == heavy) continue;
                if (depth < 64 && m_subtreeInverseWork[U(child)] >= taskWork) {
#ifdef _OPENMP
#pragma omp task default(shared) firstprivate(child, depth)
#endif
                    errors.Run([&] { self(child, depth + 1, self); });
                } else {
                    small.push_back(child);
                }
            }
            v = heavy;
        }
        while (!small.empty() && !errors.Failed()) {
            const Index v = small.back();
            small.pop_back();
            InvertPanel(v, w, threads);
            for (int c = m_childStart[U(v)]; c < m_childStart[U(v) + 1]; ++c) small.push_back(m_children[U(c)]);
        }
        {
            std::lock_guard<std::mutex> lock(poolMutex);
            pool.push_back(std::move(own));
        }
        // The tasks read this call's arguments and captures: it returns when they are done.
#ifdef _OPENMP
#pragma omp taskwait
#endif
    };
#ifdef _OPENMP
#pragma omp parallel num_threads(threads)
#pragma omp single
#endif
    {
        OverRoots(m_parent, true, errors, [&](Index r) { sweep(r, 0, sweep); });
    }
    errors.Rethrow();
}

std::int64_t SupernodalLdl::Position(Index r, Index c) const {
    if (r < c || c < 0 || r >= m_n) return -1;
    const Index p = m_colPanel[U(c)];
    const Index f = m_first[U(p)], m = m_rowCount[U(p)];
    const int* R = m_rows.data() + m_rowStart[U(p)];
    const int* it = R + (c - f);
    if (m - (c - f) <= 16) {
        while (it < R + m && *it < r) ++it;
    } else {
        it = std::lower_bound(it, R + m, static_cast<int>(r));
    }
    if (it == R + m || *it != r) return -1;
    return m_valStart[U(p)] + static_cast<std::int64_t>(c - f) * m + (it - R);
}

std::int64_t SupernodalLdl::NonZeros() const {
    std::int64_t nz = 0;
    for (std::size_t p = 0; p + 1 < m_first.size(); ++p) {
        const std::int64_t b = m_first[p + 1] - m_first[p], m = m_rowCount[p];
        nz += m * b - b * (b - 1) / 2;
    }
    return nz;
}

double SupernodalLdl::Bytes() const {
    const double indices = static_cast<double>(m_colPanel.capacity() + m_rows.capacity() + m_parent.capacity() +
                                               m_childStart.capacity() + m_children.capacity() + m_desc.capacity() +
                                               m_descRow.capacity() + m_lo.capacity()) *
                           sizeof(int);
    const double wide = static_cast<double>(m_first.capacity() + m_rowStart.capacity() + m_rowCount.capacity() +
                                            m_valStart.capacity() + m_descStart.capacity()) *
                        8.0;
    const double values = static_cast<double>(m_L.n + m_D.capacity() + m_Z.n + m_work.capacity() +
                                              m_subtreeWork.capacity() + m_inverseWork.capacity() +
                                              m_subtreeInverseWork.capacity()) *
                          sizeof(double);
    return indices + wide + values;
}

}  // namespace Quenor_Engine
