// Four-parameter (similarity) plane transformation from an old into a new coordinate system, estimated
// from common points by one linear least-squares solution on centroid-reduced coordinates:
//   X = (x·cos α + y·sin α)·k + DeltX,   Y = (y·cos α − x·sin α)·k + DeltY,   k = 1 + Scale.
// Every transformed point is refined by the inverse-distance-weighted residuals of the common points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/Point2D.h"

namespace Quenor_Engine {

class CoordFourParamTransfer {
public:
    /// Copies the common points (old system, new system; pairs by list position), zeroes all parameters
    /// and centroids, sets CommonPointCount to the number of old points and, when there are at least 2
    /// old points, runs CalTransferParam (its result is not reported: a failed estimation leaves the
    /// identity transformation, see CalTransferParam). A null entry in a pointer list is kept as a point
    /// without coordinates, which makes the estimation fail.
    CoordFourParamTransfer(std::vector<Point2D> oldCoords, std::vector<Point2D> newCoords);
    CoordFourParamTransfer(const std::vector<Point2D*>& oldCoords, const std::vector<Point2D*>& newCoords);
    CoordFourParamTransfer(const std::vector<const Point2D*>& oldCoords,
                           const std::vector<const Point2D*>& newCoords);
    CoordFourParamTransfer(const std::vector<std::unique_ptr<Point2D>>& oldCoords,
                           const std::vector<std::unique_ptr<Point2D>>& newCoords);
    CoordFourParamTransfer(const CoordFourParamTransfer&) = delete;
    CoordFourParamTransfer& operator=(const CoordFourParamTransfer&) = delete;

    /// Estimates DeltX, DeltY, Scale, Alfa from the common points (centroids stored first), then the
    /// residuals, PVV and Sigma (GetError). False, with parameters, PVV, Sigma and residuals unchanged
    /// (0 and none after construction, so TransferCoord returns its input), when there are fewer than 2
    /// old points, the two lists differ in length, a coordinate is NaN, infinite or beyond ±1e8 m
    /// (TransferDetail::MAX_COORDINATE: points near 1e14 m a kilometre apart would otherwise count as one
    /// place and leave the identity), all old points lie at one place (within 1e-5 m of the first one, or
    /// within 1e-10 of their largest coordinate: too close to fix a rotation and scale; within the range
    /// that is at most 1 cm, points that really coincide to the precision of their coordinates), the
    /// normal matrix is singular, or the solution is not finite. The caller tells a failure by the empty
    /// VX.
    /// Scale = a / cos α − 1 where |cos α| ≥ |sin α|, and b / sin α − 1 within 45° of 90° and 270°,
    /// where a and cos α both vanish and their quotient would be noise. Common points spread so widely
    /// that the inverse normal matrix has diagonal elements of 1e-11 or less (Σ of squared distances
    /// from the centroid beyond about 1e11 m²), which the matrix products would drop, are solved in a
    /// coarser power-of-two coordinate unit instead.
    bool CalTransferParam();
    /// (BᵀB)⁻¹·BᵀL through the CMatrix products; an empty 0×0 matrix when BᵀB cannot be inverted.
    CMatrix LeastSquear(CMatrix mtrxB, CMatrix mtrxL);
    /// Residuals VX(i) = X(i) − X'(i), VY(i) = Y(i) − Y'(i) of the common points (X' transformed with the
    /// scale, no residual correction), PVV = Σ(VX² + VY²) in point order, Sigma = sqrt(PVV / (2n − 4)) for
    /// n > 2 and 0 for n ≤ 2 (metres, m²).
    void GetError();
    /// The transformed point (metres), carrying oldPoint's name, refined by CorrectionPoint. Sets
    /// CorrectionDX and CorrectionDY to the correction applied. The identity when no estimation succeeded.
    std::unique_ptr<Point2D> TransferCoord(const Point2D& oldPoint);
    /// Adds to pointCoord (new system, metres) the inverse-distance-weighted (exponent 1.5) mean of the
    /// common points' residuals and returns it. No correction (CorrectionDX = CorrectionDY = 0) when there
    /// are no residuals or the point lies within 1e-7 m of a common point's new coordinates.
    Point2D& CorrectionPoint(Point2D& pointCoord);

    /// Translation in X, metres.
    double DeltX = 0.0;
    /// Translation in Y, metres.
    double DeltY = 0.0;
    /// Scale factor minus 1 (dimensionless; ×1e6 gives ppm).
    double Scale = 0.0;
    /// Rotation angle, radians in [0, 2π).
    double Alfa = 0.0;
    /// Standard error of unit weight of the fit, metres (0 for 2 common points).
    double Sigma = 0.0;
    /// Sum of the squared residuals, m².
    double PVV = 0.0;
    /// Number of old points handed to the constructor.
    std::int32_t CommonPointCount = 0;
    /// X correction applied by the latest CorrectionPoint call, metres (0 when none).
    double CorrectionDX = 0.0;
    /// Y correction applied by the latest CorrectionPoint call, metres (0 when none).
    double CorrectionDY = 0.0;
    /// Residuals of the common points in list order, metres; empty until estimated.
    std::vector<double> VX;
    std::vector<double> VY;
    /// Own copies of the common points, old and new system, same order.
    std::vector<Point2D> OldCoords;
    std::vector<Point2D> NewCoords;
    /// Centroids of the old and new coordinates of the common points, metres.
    double OldCenterX = 0.0;
    double OldCenterY = 0.0;
    double NewCenterX = 0.0;
    double NewCenterY = 0.0;

private:
    void Init();
};

}  // namespace Quenor_Engine
