// The normal-equation pipeline of the least-squares adjusters: observation equations held as sparse design
// rows, weights as a diagonal, misclosures -> packed N = BᵀPB and W = BᵀPl -> solution and cofactors.
//
// Every step gives the same bits as the dense sequence of the packed CMatrix routines on full matrices
// (Transpose, Times for BᵀP, TimesSsgj, the vector Times, Inverse): each output element accumulates the
// same terms, under the same small-term rule (a term counts only when both factors exceed 1e-11 in
// magnitude), in the same order (increasing observation index), starting from 0.0. The dense forms only add
// exact zeros on top, which change no sum. Memory is that of the packed matrices plus a few doubles per
// observation, instead of m×m weights and m×n design matrices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Quenor_Engine {

/// Observation equations of one group, one row per observation: the stored coefficients of each row in
/// increasing column order (compressed rows). A coefficient that is not stored is an exact zero. A stored
/// coefficient may itself be zero or tiny: each consumer applies its own small-term rule to it.
class DesignRows {
public:
    /// No rows; `cols` columns (the number of unknowns).
    void Reset(int cols);
    /// Reserves room for `rows` rows of about `perRow` coefficients.
    void Reserve(int rows, int perRow);
    /// Opens a new row; Set writes into it until EndRow.
    void BeginRow();
    /// Coefficient of column `col` (0 ≤ col < Cols()) of the open row. Setting a column twice keeps the
    /// second value, as a second assignment to a dense row element would.
    void Set(int col, double value);
    /// Closes the open row, its coefficients ordered by column.
    void EndRow();

    int Rows() const { return static_cast<int>(Start.size()) - 1; }
    int Cols() const { return NumCols; }
    /// Element (r, c) of the dense matrix: the stored value, or 0.0.
    double Get(int r, int c) const;

    /// Coefficients of row r are Col[Start[r] … Start[r+1]) and Val[the same].
    std::vector<std::size_t> Start{0};
    std::vector<int> Col;
    std::vector<double> Val;
    int NumCols = 0;
};

/// The stateless steps of the pipeline. n is the number of unknowns, m the number of observations.
class NormalEquations {
public:
    /// Number of doubles of a packed symmetric array of order n: n(n+1)/2, in 64 bits.
    static std::int64_t PackedSize(int n);

    /// BᵀP for the diagonal weights P (m values), held as its transpose P·B, one row per observation:
    /// entry (k, i) = B(k, i)·P[k] when |B(k, i)| > 1e-11 and |P[k]| > 1e-11, otherwise not stored (zero).
    /// This is the dense product Bᵀ·P of the small-term rule, whose only term per element is the diagonal one.
    static void WeightRows(const DesignRows& B, const std::vector<double>& P, DesignRows& PB);

    /// Packed N = (BᵀP)·B of order n, lower triangle: N(i, j) = Σₖ PB(k, i)·B(k, j) over the observations k in
    /// increasing order, a term counting only when both factors exceed 1e-11 in magnitude. N is resized to
    /// n(n+1)/2 and every position written (zeros included).
    static void Normal(const DesignRows& PB, const DesignRows& B, int n, std::vector<double>& N);

    /// W = (BᵀP)·l: W[i] = Σₖ PB(k, i)·l[k], a term counting only when both factors exceed 1e-11.
    static void RightHandSide(const DesignRows& PB, const std::vector<double>& l, int n, std::vector<double>& W);

    /// sum[i] = a[i] + b[i], element by element (sum is resized).
    static void Add(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& sum);

    /// Residuals v[k] = Σⱼ B(k, j)·x[j] − l[k], the sum over j in increasing order from 0.0, skipping the
    /// coefficients with |B(k, j)| < skipBelow.
    static void Residuals(const DesignRows& B, const std::vector<double>& x, const std::vector<double>& l,
                          double skipBelow, std::vector<double>& v);
};

/// What solves the normal equations N·x = W and answers for the entries of N⁻¹ (the cofactors of the
/// unknowns). The packed inverse below is the adjusters' stated solver; a sparse factorisation can take its
/// place for large networks, answering Cofactor from its factor instead of a stored inverse.
class NormalSolver {
public:
    virtual ~NormalSolver() = default;
    /// Solves N·x = W for the packed normal matrix N of order n; x is resized to n. `inverse` receives the
    /// packed N⁻¹ when the solver forms it (else it is left empty). False, with `message` (GBK) set, when N
    /// is not regular.
    virtual bool Solve(const std::vector<double>& N, int n, const std::vector<double>& W, std::vector<double>& inverse,
                       std::vector<double>& x, std::string& message) = 0;
    /// Entry (i, j) of N⁻¹ of the latest successful Solve (`inverse` as Solve left it).
    virtual double Cofactor(const std::vector<double>& inverse, int i, int j) const = 0;
};

/// The stated solver: N⁻¹ by CMatrix::Inverse (in place, on a copy of N), then x[i] = Σⱼ N⁻¹(i, j)·W[j] over
/// j = 0 … n−1, a term counting only when |N⁻¹(i, j)| ≥ smallTerm and |W[j]| ≥ smallTerm.
///
/// Regularity test: CMatrix::Inverse does no pivot search and replaces a vanishing pivot by 1e-11, so a
/// singular N still "inverts" into entries of order 1e11. With a positive pivotLimit the solver records the
/// pivot of every elimination step (the Schur complement of that unknown) and reports N singular when a
/// pivot is not above pivotLimit times the unknown's own diagonal element N(k, k), or is not finite: for a
/// positive definite N every pivot lies in (0, N(k, k)], while an unknown that the observations do not fix
/// leaves a pivot of rounding size (about 1e-16·N(k, k)) or below zero. The test reads the pivots only; the
/// inverse is the stated one, bit for bit. pivotLimit = 0 switches the test off.
class PackedInverseSolver : public NormalSolver {
public:
    explicit PackedInverseSolver(double smallTerm = 1e-11, double pivotLimit = 1e-12);
    bool Solve(const std::vector<double>& N, int n, const std::vector<double>& W, std::vector<double>& inverse,
               std::vector<double>& x, std::string& message) override;
    double Cofactor(const std::vector<double>& inverse, int i, int j) const override;

    /// Index of the first unknown whose pivot failed the test in the latest Solve; −1 when none.
    int SingularUnknown() const { return m_singular; }

private:
    double m_smallTerm;
    double m_pivotLimit;
    int m_singular = -1;
};

}  // namespace Quenor_Engine
