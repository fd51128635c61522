// Three-parameter (rigid) plane transformation from an old into a new coordinate system: two
// translations and one rotation, no scale,
//   X = x·cos α + y·sin α + DeltX,   Y = y·cos α − x·sin α + DeltY,
// estimated from common points by Gauss-Newton iteration started from the linear similarity solution,
// or built from given parameters. Every transformed point is refined by the inverse-distance-weighted
// residuals of the common points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/Point2D.h"

namespace Quenor_Engine {

class CoordThreeParamTransfer {
public:
    /// Bound on the Gauss-Newton iterations of LSAdjust. A well-posed fit meets the 1e-5 test in two to
    /// four iterations from the linear start; an iteration that has not met it after this many steps is
    /// taken as failed.
    static constexpr int MAX_LS_ITERATIONS = 100;

    /// A transformation with exactly these parameters (metres, metres, radians) and no common points:
    /// no residuals, Sigma = PVV = 0, CommonPointCount = 0.
    CoordThreeParamTransfer(double deltX, double deltY, double alfa);
    /// Copies the common points (old system, new system; pairs by list position), zeroes all
    /// parameters, sets CommonPointCount to the number of old points and runs CalTransferParam (its
    /// result is not reported: a failed estimation leaves the identity transformation). A null entry in
    /// a pointer list is kept as a point without coordinates, which makes the estimation fail.
    CoordThreeParamTransfer(std::vector<Point2D> oldCoords, std::vector<Point2D> newCoords);
    CoordThreeParamTransfer(const std::vector<Point2D*>& oldCoords, const std::vector<Point2D*>& newCoords);
    CoordThreeParamTransfer(const std::vector<const Point2D*>& oldCoords,
                            const std::vector<const Point2D*>& newCoords);
    CoordThreeParamTransfer(const std::vector<std::unique_ptr<Point2D>>& oldCoords,
                            const std::vector<std::unique_ptr<Point2D>>& newCoords);
    CoordThreeParamTransfer(const CoordThreeParamTransfer&) = delete;
    CoordThreeParamTransfer& operator=(const CoordThreeParamTransfer&) = delete;

    /// Estimates DeltX, DeltY, Alfa (linear similarity start on the raw coordinates, scale discarded,
    /// then LSAdjust), with the residuals, PVV and Sigma. False, with nothing changed, when there are
    /// fewer than 2 old points, the lists differ in length or a coordinate is NaN, infinite or beyond
    /// ±1e8 m (TransferDetail::MAX_COORDINATE, as the four-parameter transformation). False,
    /// with the parameters, PVV and Sigma reset to 0 and no residuals (TransferCoord then returns its
    /// input), when the common points cannot fix a rotation: all old points at one place (within 1e-4 m
    /// of the first one, or within 1e-7 of their largest coordinate: 0.34 m at 3.4e6 m, 10 m at the bound
    /// of 1e8 m; the linear start on raw coordinates needs this margin, see the source), a singular
    /// normal matrix, or an iteration that does not converge within MAX_LS_ITERATIONS steps or leaves
    /// non-finite values. Common points spread so widely that the inverse of the linear start's normal
    /// matrix has diagonal elements near 1e-11 or less (Σ of squared distances from the centroid beyond
    /// about 1e11 m²), which the matrix products would drop, are estimated in a coarser power-of-two
    /// coordinate unit (convergence test scaled to match) and the translations and residuals converted
    /// back; every other input is estimated exactly as described above.
    bool CalTransferParam();
    /// Repeats CalATPA, CalATPL, CalDx until CalDx returns a value not greater than 1e-5, at most
    /// MAX_LS_ITERATIONS times, then CalV. True when the test was met; false (CalV not run) when the
    /// bound was reached or CalDx returned NaN (a singular normal matrix).
    bool LSAdjust();
    /// ATPA = AᵀA, A (2n×3) the rigid model linearised at the current Alfa, unit weights.
    void CalATPA();
    /// ATPL = Aᵀl, l the misclosures new − transformed old at the current parameters.
    void CalATPL();
    /// Inverts ATPA in place, dx = ATPA·ATPL, adds dx to DeltX, DeltY, Alfa (Alfa not renormalised) and
    /// returns |dx(m)|, m the index of the algebraically largest correction (first on ties). When ATPA
    /// is singular nothing is applied and the result is NaN.
    double CalDx();
    /// (BᵀB)⁻¹·BᵀL through the CMatrix products; the result of the inversion is not tested here.
    CMatrix LeastSquear(CMatrix mtrxB, CMatrix mtrxL);
    /// Residuals VX(i) = X(i) − X'(i), VY(i) = Y(i) − Y'(i) (X' the old point transformed, no residual
    /// correction), PVV = Σ(VX² + VY²) in point order, Sigma = sqrt(PVV / (2n − 3)) for n > 2, 0 otherwise.
    void CalV();
    /// The transformed point (metres), carrying oldPoint's name, refined by CorrectionPoint. Sets
    /// CorrectionDX and CorrectionDY to the correction applied.
    std::unique_ptr<Point2D> TransferCoord(const Point2D& oldPoint);
    /// Adds to pointCoord (new system, metres) the inverse-distance-weighted (exponent 1.5) mean of the
    /// common points' residuals and returns it. No correction (CorrectionDX = CorrectionDY = 0) when there
    /// are no residuals or the point lies within 1e-7 m of a common point's new coordinates.
    Point2D& CorrectionPoint(Point2D& pointCoord);

    /// Translation in X, metres.
    double DeltX = 0.0;
    /// Translation in Y, metres.
    double DeltY = 0.0;
    /// Rotation angle, radians ([0, 2π) from the linear start; the iteration may carry it slightly out).
    double Alfa = 0.0;
    /// Standard error of unit weight of the fit, metres (0 for 2 common points).
    double Sigma = 0.0;
    /// Sum of the squared residuals, m².
    double PVV = 0.0;
    /// Number of old points handed to the constructor (0 when built from parameters).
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
    /// Normal matrix of the current iteration (its inverse after CalDx).
    CMatrix ATPA{3, 3};
    /// Right-hand side of the current iteration.
    CMatrix ATPL{3, 1};

private:
    void Init();
    void FormA(CMatrix& A) const;
    void Reset();
    /// Linear start and LSAdjust on the current point lists.
    bool Estimate();

    /// CalDx's measure at or below which LSAdjust ends.
    double m_convergenceLimit = 1e-5;
};

}  // namespace Quenor_Engine
