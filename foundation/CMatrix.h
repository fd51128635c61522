// The dense matrix of doubles (small least-squares systems: transformations, the quasi-stable datum,
// Helmert's rigorous estimate) and the static routines with which the adjusters form and invert their
// packed normal equations N = BᵀPB, W = BᵀPl.
#pragma once

#include <cstdint>
#include <vector>

namespace Quenor_Engine {

/// Factors of magnitude at most this act as exact zeros in every product.
constexpr double SMALL_TERM = 1e-11;

class CMatrix {
public:
    /// 1×1 zero matrix.
    CMatrix();
    /// nRows × nCols zeros.
    CMatrix(int nRows, int nCols);
    /// nSize × nSize zeros.
    explicit CMatrix(int nSize);
    /// Deep copy.
    CMatrix(const CMatrix& other);
    virtual ~CMatrix();

    /// Replaces the elements by nRows·nCols zeros; false (sizes recorded, no elements) when the count is
    /// negative.
    bool Init(int nRows, int nCols);
    /// Stores value at (nRow, nCol); false and nothing changed when outside the matrix.
    bool SetElement(int nRow, int nCol, double value);
    /// Element at (nRow, nCol); no range check.
    double GetElement(int nRow, int nCol) const;
    int GetNumRows() const { return NumRows; }
    int GetNumColumns() const { return NumColumns; }

    CMatrix& operator=(const CMatrix& other);
    /// Matrix product; a term is added only when both factors exceed 1e-11 in magnitude. Operands must
    /// conform (not checked).
    CMatrix operator*(const CMatrix& other) const;
    /// The transpose (this matrix is unchanged).
    CMatrix Transpose() const;
    /// In-place inverse by Gauss-Jordan elimination with full pivoting; false when singular (a remaining
    /// submatrix of zeros and NaNs), the matrix then holding meaningless partial results.
    bool InvertGaussJordan();
    /// Sum of the diagonal elements (square matrices).
    double Trace() const;

    // --- packed symmetric normal-equation routines (raw arrays owned by the caller) ---

    /// Packed position of (row, col) in a lower triangle stored row by row: row(row+1)/2 + col for
    /// row ≥ col, the symmetric partner otherwise. In 64 bits: from 46,341 unknowns row(row+1)/2 exceeds
    /// the int32 range.
    static std::int64_t GetIndex(int row, int col);
    /// rlt(j, i) = a(i, j) for a row×col; rlt is col×row.
    static void Transpose(double** a, int row, int col, double** rlt);
    /// rlt (row×col2) = a (row×col) · b (col×col2), small-term rule, every element of rlt written.
    static void Times(double** a, int row, int col, double** b, int col2, double** rlt);
    /// rlt (length row) = a (row×col) · b (length col), small-term rule.
    static void Times(double** a, int row, int col, double* b, double* rlt);
    /// Lower triangle of the symmetric row×row product a (row×col) · b (col×≥row) into the packed rlt;
    /// every packed position written.
    static void TimesSsgj(double** a, int row, int col, double** b, double* rlt);
    /// In-place inverse of a packed symmetric matrix of order n by repeated elimination of the leading
    /// unknown; a pivot with p + 1 == 1 is replaced by 1e-11. Always true. Runs on GetThreadCount()
    /// threads; the result is the same to the last bit for any thread count.
    static bool Inverse(double* a, int n);
    /// The same, also writing the pivot of every elimination step k (the element A(0, 0) it found, before
    /// a vanishing one is replaced) to pivots[k] (n doubles); pivots may be null.
    static bool Inverse(double* a, int n, double* pivots);
    /// Number of threads of the packed inversion (and of the other parallel loops of the adjusters);
    /// 0 or less restores the default, the hardware's number of cores.
    static void SetThreadCount(int threads);
    /// The thread count in use (at least 1).
    static int GetThreadCount();

    int NumColumns = 0;
    int NumRows = 0;
    /// Elements row by row: (i, j) at i·NumColumns + j.
    std::vector<double> Data;
};

}  // namespace Quenor_Engine
