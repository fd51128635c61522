// Common points for the plane transformation tests: old points and their images under a known rigid or
// similarity transformation X = (x·cos α + y·sin α)·k + dx, Y = (y·cos α − x·sin α)·k + dy.
#pragma once

#include <cmath>
#include <vector>

#include "foundation/Point2D.h"

namespace TransferFixtures {

using Quenor_Engine::Point2D;

constexpr double kDeg = 3.141592653589793 / 180.0;

inline Point2D P(const char* name, double x, double y) { return Point2D{name, x, y}; }

inline std::vector<Point2D> OldPoints() {
    return {P("K1", 3378412.316, 512604.882), P("K2", 3379105.740, 513377.105),
            P("K3", 3378250.004, 513911.637), P("K4", 3377802.551, 513020.470),
            P("K5", 3378700.129, 512150.317)};
}

inline std::vector<Point2D> Mapped(const std::vector<Point2D>& old, double alfaRad, double k, double dx,
                                   double dy) {
    std::vector<Point2D> out;
    for (const auto& p : old) {
        const double X = (p.X * std::cos(alfaRad) + p.Y * std::sin(alfaRad)) * k + dx;
        const double Y = (p.Y * std::cos(alfaRad) - p.X * std::sin(alfaRad)) * k + dy;
        out.push_back(P(p.PointName.c_str(), X, Y));
    }
    return out;
}

/// Inverse-distance (exponent 1.5) mean of the residuals at (x, y), written out independently.
inline void IdwMean(const std::vector<Point2D>& fresh, const std::vector<double>& vx,
                    const std::vector<double>& vy, double x, double y, double& dX, double& dY) {
    double sw = 0, sx = 0, sy = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const double d = std::hypot(x - fresh[i].X, y - fresh[i].Y);
        const double w = 1.0 / (d * std::sqrt(d));
        sw += w;
        sx += w * vx[i];
        sy += w * vy[i];
    }
    dX = sx / sw;
    dY = sy / sw;
}

}  // namespace TransferFixtures
