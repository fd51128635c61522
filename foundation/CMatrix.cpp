#include "foundation/CMatrix.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quenor_Engine {
namespace {

inline bool Counts(double v) { return std::fabs(v) > SMALL_TERM; }

/// Column indices of the terms of each row that count under the small-term rule (|v| > 1e-11), in
/// increasing order. Products visit only these: adding the skipped terms would add exact zeros, so the
/// sums are bit-identical to the plain triple loop, term for term in increasing k.
class RowTerms {
public:
    RowTerms(double** a, int rows, int cols) : m_start(static_cast<std::size_t>(rows) + 1, 0) {
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < cols; ++k)
                if (Counts(a[i][k])) m_cols.push_back(k);
            m_start[static_cast<std::size_t>(i) + 1] = m_cols.size();
        }
    }
    const int* begin(int row) const { return m_cols.data() + m_start[static_cast<std::size_t>(row)]; }
    const int* end(int row) const { return m_cols.data() + m_start[static_cast<std::size_t>(row) + 1]; }

private:
    std::vector<std::size_t> m_start;
    std::vector<int> m_cols;
};

std::string ShapeText(const CMatrix& m) {
    return std::to_string(m.NumRows) + "x" + std::to_string(m.NumColumns) + " (" +
           std::to_string(m.Data.size()) + " elements)";
}

void RequireShape(const CMatrix& m, const char* operation) {
    if (!m.HasValidShape())
        throw std::invalid_argument(std::string("CMatrix::") + operation +
                                    ": the matrix has no valid shape, " + ShapeText(m));
}

}  // namespace

CMatrix::CMatrix() { Init(1, 1); }

CMatrix::CMatrix(int nRows, int nCols) { Init(nRows, nCols); }

CMatrix::CMatrix(int nSize) { Init(nSize, nSize); }

CMatrix::CMatrix(const CMatrix& other) : NumColumns(other.NumColumns), NumRows(other.NumRows), Data(other.Data) {}

CMatrix::~CMatrix() = default;

bool CMatrix::Init(int nRows, int nCols) {
    Data.clear();
    Data.shrink_to_fit();
    NumRows = nRows;
    NumColumns = nCols;
    const long long count = static_cast<long long>(nRows) * nCols;
    if (count < 0 || nRows < 0 || nCols < 0) return false;
    Data.assign(static_cast<std::size_t>(count), 0.0);
    return true;
}

bool CMatrix::HasValidShape() const {
    return NumRows >= 0 && NumColumns >= 0 &&
           Data.size() == static_cast<std::size_t>(NumRows) * static_cast<std::size_t>(NumColumns);
}

bool CMatrix::SetElement(int nRow, int nCol, double value) {
    if (nCol < 0 || nCol >= NumColumns || nRow < 0 || nRow >= NumRows || Data.empty() || !HasValidShape())
        return false;
    Data[static_cast<std::size_t>(nRow) * NumColumns + nCol] = value;
    return true;
}

double CMatrix::GetElement(int nRow, int nCol) const {
    return Data[static_cast<std::size_t>(nRow) * NumColumns + nCol];
}

CMatrix& CMatrix::operator=(const CMatrix& other) {
    if (&other == this) return *this;
    Init(other.NumRows, other.NumColumns);
    Data = other.Data;
    return *this;
}

CMatrix CMatrix::operator*(const CMatrix& other) const {
    RequireShape(*this, "operator*");
    RequireShape(other, "operator*");
    if (NumColumns != other.NumRows)
        throw std::invalid_argument("CMatrix::operator*: the shapes do not conform, " + ShapeText(*this) +
                                    " times " + ShapeText(other));
    CMatrix result(NumRows, other.NumColumns);
    const int inner = NumColumns;
    const int cols = other.NumColumns;
    for (int i = 0; i < NumRows; ++i) {
        double* out = result.Data.data() + static_cast<std::size_t>(i) * cols;
        for (int k = 0; k < inner; ++k) {
            const double a = Data[static_cast<std::size_t>(i) * inner + k];
            if (!Counts(a)) continue;
            const double* b = other.Data.data() + static_cast<std::size_t>(k) * cols;
            for (int j = 0; j < cols; ++j)
                if (Counts(b[j])) out[j] += a * b[j];
        }
    }
    return result;
}

CMatrix CMatrix::Transpose() const {
    RequireShape(*this, "Transpose");
    CMatrix result(NumColumns, NumRows);
    for (int i = 0; i < NumRows; ++i)
        for (int j = 0; j < NumColumns; ++j)
            result.Data[static_cast<std::size_t>(j) * NumRows + i] = Data[static_cast<std::size_t>(i) * NumColumns + j];
    return result;
}

bool CMatrix::InvertGaussJordan() {
    if (!HasValidShape() || NumRows != NumColumns) return false;
    const int n = NumColumns;
    std::vector<int> pivotRow(static_cast<std::size_t>(n > 0 ? n : 0));
    std::vector<int> pivotCol(pivotRow.size());
    auto at = [this, n](int i, int j) -> double& { return Data[static_cast<std::size_t>(i) * n + j]; };

    for (int k = 0; k < n; ++k) {
        // Full pivoting: the largest |a(i, j)| of the remaining submatrix, the first in row order on ties.
        double best = 0.0;
        for (int i = k; i < n; ++i)
            for (int j = k; j < n; ++j) {
                const double v = std::fabs(at(i, j));
                if (v > best) {
                    best = v;
                    pivotRow[static_cast<std::size_t>(k)] = i;
                    pivotCol[static_cast<std::size_t>(k)] = j;
                }
            }
        if (best == 0.0) return false;
        const int pr = pivotRow[static_cast<std::size_t>(k)];
        const int pc = pivotCol[static_cast<std::size_t>(k)];
        if (pr != k)
            for (int j = 0; j < n; ++j) std::swap(at(k, j), at(pr, j));
        if (pc != k)
            for (int i = 0; i < n; ++i) std::swap(at(i, k), at(i, pc));
        at(k, k) = 1.0 / at(k, k);
        for (int j = 0; j < n; ++j)
            if (j != k) at(k, j) = at(k, j) * at(k, k);
        for (int i = 0; i < n; ++i)
            if (i != k)
                for (int j = 0; j < n; ++j)
                    if (j != k) at(i, j) = at(i, j) - at(i, k) * at(k, j);
        for (int i = 0; i < n; ++i)
            if (i != k) at(i, k) = -at(i, k) * at(k, k);
    }
    for (int k = n - 1; k >= 0; --k) {
        const int pc = pivotCol[static_cast<std::size_t>(k)];
        const int pr = pivotRow[static_cast<std::size_t>(k)];
        if (pc != k)
            for (int j = 0; j < n; ++j) std::swap(at(k, j), at(pc, j));
        if (pr != k)
            for (int i = 0; i < n; ++i) std::swap(at(i, k), at(i, pr));
    }
    return true;
}

double CMatrix::Trace() const {
    RequireShape(*this, "Trace");
    if (NumRows != NumColumns)
        throw std::invalid_argument("CMatrix::Trace: the matrix is not square, " + ShapeText(*this));
    double sum = 0.0;
    for (int i = 0; i < NumColumns; ++i) sum += GetElement(i, i);
    return sum;
}

// ---------------------------------------------------------------------------------------------------
// Packed symmetric normal-equation routines

int CMatrix::GetIndex(int row, int col) {
    return row >= col ? row * (row + 1) / 2 + col : col * (col + 1) / 2 + row;
}

void CMatrix::Transpose(double** a, int row, int col, double** rlt) {
    for (int i = 0; i < row; ++i)
        for (int j = 0; j < col; ++j) rlt[j][i] = a[i][j];
}

void CMatrix::Times(double** a, int row, int col, double** b, int col2, double** rlt) {
    // rlt(i, ·) accumulates a(i, k)·b(k, ·) for the counting k of row i in increasing order: each element
    // sees exactly the terms of the plain triple loop, in the same order.
    const RowTerms aTerms(a, row, col);
    const RowTerms bTerms(b, col, col2);
    for (int i = 0; i < row; ++i) {
        double* out = rlt[i];
        for (int j = 0; j < col2; ++j) out[j] = 0.0;
        for (const int* k = aTerms.begin(i); k != aTerms.end(i); ++k) {
            const double aik = a[i][*k];
            const double* bk = b[*k];
            for (const int* j = bTerms.begin(*k); j != bTerms.end(*k); ++j) out[*j] += aik * bk[*j];
        }
    }
}

void CMatrix::Times(double** a, int row, int col, double* b, double* rlt) {
    for (int i = 0; i < row; ++i) {
        double sum = 0.0;
        const double* ai = a[i];
        for (int k = 0; k < col; ++k)
            if (Counts(ai[k]) && Counts(b[k])) sum += ai[k] * b[k];
        rlt[i] = sum;
    }
}

void CMatrix::TimesSsgj(double** a, int row, int col, double** b, double* rlt) {
    // Only the lower triangle: for row i the columns j ≤ i. b's counting terms are sorted, so the scan of
    // a row of b stops at the first column past i.
    const RowTerms aTerms(a, row, col);
    const RowTerms bTerms(b, col, row);
    for (int i = 0; i < row; ++i) {
        double* out = rlt + static_cast<std::size_t>(i) * (i + 1) / 2;
        for (int j = 0; j <= i; ++j) out[j] = 0.0;
        for (const int* k = aTerms.begin(i); k != aTerms.end(i); ++k) {
            const double aik = a[i][*k];
            const double* bk = b[*k];
            for (const int* j = bTerms.begin(*k); j != bTerms.end(*k) && *j <= i; ++j) out[*j] += aik * bk[*j];
        }
    }
}

namespace {

/// One elimination step of the packed inversion, as a stage of the pipelined sweep below.
struct EliminationStep {
    int k = 0;        // which step (0 … n−1)
    double p = 0.0;   // its pivot
    double* b = nullptr;  // its work row (n doubles)
};

/// Row i of the step: c = A(i, 0), b[i] = ∓c/p, then A(i−1, j−1) = A(i, j) + c·b[j] for j = 1 … i.
inline void EliminateRow(double* a, int n, EliminationStep& step, int i) {
    const double* __restrict src = a + static_cast<std::size_t>(i) * (i + 1) / 2;
    double* __restrict dst = a + static_cast<std::size_t>(i - 1) * i / 2;
    double* __restrict bb = step.b;
    if (i == 1) {
        step.p = a[0];
        if (step.p + 1.0 == 1.0) step.p = 1e-11;  // a vanishing pivot (singular matrix) is replaced
    }
    const double c = src[0];
    // Rows that earlier steps have already moved to the end take the opposite sign.
    bb[i] = i <= n - 1 - step.k ? -c / step.p : c / step.p;
    for (int j = 1; j <= i; ++j) dst[j - 1] = src[j] + c * bb[j];
}

/// The last row after the step: A(n−1, i−1) = b[i], A(n−1, n−1) = 1/p.
inline void CloseStep(double* a, int n, const EliminationStep& step) {
    double* last = a + static_cast<std::size_t>(n - 1) * n / 2;
    for (int i = 1; i < n; ++i) last[i - 1] = step.b[i];
    last[n - 1] = 1.0 / step.p;
}

}  // namespace

bool CMatrix::Inverse(double* a, int n) {
    if (n <= 0) return true;
    if (n == 1) {
        double p = a[0];
        if (p + 1.0 == 1.0) p = 1e-11;
        a[0] = 1.0 / p;
        return true;
    }
    // The n elimination steps run as a pipeline of up to kDepth steps per sweep over the rows: step k+1
    // eliminates row r as soon as step k has written row r (and, for the last row, closed). Every
    // element sees exactly the operations of the step-by-step algorithm in the same order, so the
    // result is bit-identical, while the matrix streams through the cache once per kDepth steps.
    constexpr int kDepth = 24;
    std::vector<double> work(static_cast<std::size_t>(kDepth) * n);
    EliminationStep steps[kDepth];
    for (int k0 = 0; k0 < n; k0 += kDepth) {
        const int depth = n - k0 < kDepth ? n - k0 : kDepth;
        for (int d = 0; d < depth; ++d) steps[d] = {k0 + d, 0.0, work.data() + static_cast<std::size_t>(d) * n};
        for (int t = 1; t <= n - 1 + depth - 1; ++t)
            for (int d = 0; d < depth; ++d) {
                const int i = t - d;
                if (i < 1 || i > n - 1) continue;
                EliminateRow(a, n, steps[d], i);
                if (i == n - 1) CloseStep(a, n, steps[d]);
            }
    }
    return true;
}

}  // namespace Quenor_Engine
