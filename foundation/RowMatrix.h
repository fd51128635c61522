// A row-pointer matrix that owns its rows: the work-array shape of the adjusters (design matrices B,
// weight matrices P, products BᵀP). It hands out double** for the static routines of CMatrix.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Quenor_Engine {

class RowMatrix {
public:
    RowMatrix() = default;
    /// rows × cols zeros.
    RowMatrix(int rows, int cols) { Resize(rows, cols); }
    RowMatrix(const RowMatrix& other) : m_rows(other.m_rows), m_cols(other.m_cols), m_data(other.m_data) { Link(); }
    RowMatrix& operator=(const RowMatrix& other) {
        if (this != &other) {
            m_rows = other.m_rows;
            m_cols = other.m_cols;
            m_data = other.m_data;
            Link();
        }
        return *this;
    }
    RowMatrix(RowMatrix&&) noexcept = default;
    RowMatrix& operator=(RowMatrix&&) noexcept = default;

    /// Re-sizes to rows × cols zeros (negative sizes count as 0).
    void Resize(int rows, int cols) {
        m_rows = rows > 0 ? rows : 0;
        m_cols = cols > 0 ? cols : 0;
        m_data.assign(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols), 0.0);
        Link();
    }
    /// Sets every element to 0.
    void Zero() { std::fill(m_data.begin(), m_data.end(), 0.0); }

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    /// The row pointers (null for an empty matrix).
    double** Get() { return m_ptrs.empty() ? nullptr : m_ptrs.data(); }
    double* operator[](int i) { return m_ptrs[static_cast<std::size_t>(i)]; }
    const double* operator[](int i) const { return m_ptrs[static_cast<std::size_t>(i)]; }

private:
    void Link() {
        m_ptrs.resize(static_cast<std::size_t>(m_rows));
        for (int i = 0; i < m_rows; ++i)
            m_ptrs[static_cast<std::size_t>(i)] = m_data.data() + static_cast<std::size_t>(i) * m_cols;
    }

    int m_rows = 0;
    int m_cols = 0;
    std::vector<double> m_data;
    std::vector<double*> m_ptrs;
};

}  // namespace Quenor_Engine
