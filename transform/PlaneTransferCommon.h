// Pieces shared by the three- and four-parameter plane transformations: copying the common points, the
// linear similarity solution on which both estimations start, and the interpolation of the common
// points' residuals.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/Point2D.h"

namespace Quenor_Engine::TransferDetail {

/// 2π as the rotation angle is normalised with it.
constexpr double FULL_CIRCLE = 6.283185307179586;
/// A point closer than this (metres) to a common point's new coordinates receives no correction.
constexpr double SAME_POINT_DISTANCE = 1e-7;

inline Point2D CopyOf(const Point2D& p) { return p; }
inline Point2D CopyOf(const Point2D* p) {
    // A missing point is kept as a point without coordinates, so that the estimation refuses the list
    // instead of shifting the pairing of old and new points.
    if (!p) return Point2D{std::string(), std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::quiet_NaN()};
    return *p;
}
inline Point2D CopyOf(const std::unique_ptr<Point2D>& p) { return CopyOf(p.get()); }

template <class List>
std::vector<Point2D> CopyPoints(const List& list) {
    std::vector<Point2D> out;
    out.reserve(list.size());
    for (const auto& p : list) out.push_back(CopyOf(p));
    return out;
}

/// Largest magnitude of a common point's coordinate, metres (the bound of the plane data files, a
/// hundred times the Earth's circumference). Beyond it the spacing of doubles (2 µm at 1e10 m, 0.1 m at
/// 1e15 m) swallows the geometry of a survey-sized set of points, and the estimation would end at the
/// identity or at noise.
constexpr double MAX_COORDINATE = 1e8;

/// True when every coordinate of the list is a finite number within ±MAX_COORDINATE.
inline bool AllInRange(const std::vector<Point2D>& points) {
    for (const auto& p : points)
        if (!(std::fabs(p.X) <= MAX_COORDINATE) || !(std::fabs(p.Y) <= MAX_COORDINATE)) return false;
    return true;
}

/// True when all points lie within `absolute` metres of the first one, or within `relative` times their
/// largest coordinate: too close together for the transformation to resolve a rotation.
inline bool AtOnePlace(const std::vector<Point2D>& points, double absolute, double relative) {
    if (points.empty()) return true;
    double spread = 0.0, size = 0.0;
    for (const auto& p : points) {
        spread = std::fmax(spread, std::fmax(std::fabs(p.X - points[0].X), std::fabs(p.Y - points[0].Y)));
        size = std::fmax(size, std::fmax(std::fabs(p.X), std::fabs(p.Y)));
    }
    return spread <= std::fmax(absolute, relative * size);
}

/// Design matrix B (2n×4) and vector L (2n×1) of the linear similarity model on coordinates reduced by
/// the given centroids: rows 2i = [1, 0, x−x0, y−y0 | X−X0], 2i+1 = [0, 1, y−y0, −(x−x0) | Y−Y0], every
/// reduced coordinate divided by unit (a power of two, so exactly; 1 leaves them as they are).
inline void FormSimilarityDesign(const std::vector<Point2D>& oldCoords, const std::vector<Point2D>& newCoords,
                                 double x0, double y0, double X0, double Y0, CMatrix& B, CMatrix& L,
                                 double unit = 1.0) {
    const int n = static_cast<int>(oldCoords.size());
    B.Init(2 * n, 4);
    L.Init(2 * n, 1);
    for (int i = 0; i < n; ++i) {
        const double dx = (oldCoords[static_cast<std::size_t>(i)].X - x0) / unit;
        const double dy = (oldCoords[static_cast<std::size_t>(i)].Y - y0) / unit;
        B.SetElement(2 * i, 0, 1.0);
        B.SetElement(2 * i, 1, 0.0);
        B.SetElement(2 * i, 2, dx);
        B.SetElement(2 * i, 3, dy);
        B.SetElement(2 * i + 1, 0, 0.0);
        B.SetElement(2 * i + 1, 1, 1.0);
        B.SetElement(2 * i + 1, 2, dy);
        B.SetElement(2 * i + 1, 3, -dx);
        L.SetElement(2 * i, 0, (newCoords[static_cast<std::size_t>(i)].X - X0) / unit);
        L.SetElement(2 * i + 1, 0, (newCoords[static_cast<std::size_t>(i)].Y - Y0) / unit);
    }
}

/// The matrix products leave out every factor of magnitude 1e-11 or less. For common points spread
/// widely (Σ of the squared distances from their centroid beyond about 1e11 m², e.g. 100 points over
/// ±100 km) the diagonal of (BᵀB)⁻¹ falls below that limit, the product drops the rotation-scale terms
/// and the solution collapses to a = b = 0. This returns the coordinate unit (a power of two) in which
/// the same normal equations keep every diagonal term of their inverse well above the limit: 1 when
/// the diagonal of (BᵀB)⁻¹ stays above `limit` (the common case, computed as stated), larger otherwise.
inline double WideNetworkUnit(const CMatrix& B, double limit) {
    CMatrix N = B.Transpose() * B;
    if (!N.InvertGaussJordan()) return 1.0;
    double smallest = 0.0;
    for (int k = 0; k < N.NumRows; ++k) {
        const double v = std::fabs(N.GetElement(k, k));
        if (v > 0.0 && (smallest == 0.0 || v < smallest)) smallest = v;
    }
    if (smallest == 0.0 || smallest > limit || !std::isfinite(smallest)) return 1.0;
    // Dividing the coordinates by 2^k multiplies that diagonal element by 4^k; aim at about 1e-8.
    double unit = 1.0;
    while (smallest * unit * unit < 1e-8 && unit < 0x1p200) unit *= 2.0;
    return unit;
}

/// atan2(b, a) brought into [0, 2π).
inline double RotationOf(double a, double b) {
    double alfa = std::atan2(b, a);
    if (alfa < 0) alfa += FULL_CIRCLE;
    return alfa;
}

/// Inverse-distance weighting (exponent 1.5) of the residuals vx, vy of the common points at newCoords,
/// added to point in place. dX, dY receive the correction applied (0 when none). No correction when
/// there are no residuals, or when the point lies within 1e-7 m of a common point.
inline void InterpolateResidual(const std::vector<Point2D>& newCoords, const std::vector<double>& vx,
                                const std::vector<double>& vy, Point2D& point, double& dX, double& dY) {
    dX = 0.0;
    dY = 0.0;
    if (vx.size() != newCoords.size() || vy.size() != newCoords.size()) return;
    const double xp = point.X;
    const double yp = point.Y;
    double sumW = 0.0;
    double sumWVX = 0.0;
    double sumWVY = 0.0;
    for (std::size_t i = 0; i < newCoords.size(); ++i) {
        const double ex = xp - newCoords[i].X;
        const double ey = yp - newCoords[i].Y;
        const double d = std::sqrt(ex * ex + ey * ey);
        if (d < SAME_POINT_DISTANCE) return;
        const double w = 1.0 / std::pow(d, 1.5);
        sumW += w;
        sumWVX += w * vx[i];
        sumWVY += w * vy[i];
    }
    if (sumW == 0.0) return;
    const double cx = sumWVX / sumW;
    const double cy = sumWVY / sumW;
    point.X += cx;
    point.Y += cy;
    dX = cx;
    dY = cy;
}

}  // namespace Quenor_Engine::TransferDetail
