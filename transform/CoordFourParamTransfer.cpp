#include "transform/CoordFourParamTransfer.h"

#include <cmath>
#include <utility>

#include "transform/PlaneTransferCommon.h"

namespace Quenor_Engine {

using namespace TransferDetail;

namespace {
/// Old points all within 1e-5 m of the first one, or within 1e-10 of their largest coordinate, count as
/// one place: below that the products drop the terms of the reduced coordinates.
constexpr double ONE_PLACE_ABSOLUTE = 1e-5;
constexpr double ONE_PLACE_RELATIVE = 1e-10;
}  // namespace

// Every list form copies its points and hands them to the one constructor over point values.
CoordFourParamTransfer::CoordFourParamTransfer(std::vector<Point2D> oldCoords, std::vector<Point2D> newCoords)
    : OldCoords(std::move(oldCoords)), NewCoords(std::move(newCoords)) {
    Init();
}

CoordFourParamTransfer::CoordFourParamTransfer(const std::vector<Point2D*>& oldCoords,
                                               const std::vector<Point2D*>& newCoords)
    : CoordFourParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

CoordFourParamTransfer::CoordFourParamTransfer(const std::vector<const Point2D*>& oldCoords,
                                               const std::vector<const Point2D*>& newCoords)
    : CoordFourParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

CoordFourParamTransfer::CoordFourParamTransfer(const std::vector<std::unique_ptr<Point2D>>& oldCoords,
                                               const std::vector<std::unique_ptr<Point2D>>& newCoords)
    : CoordFourParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

void CoordFourParamTransfer::Init() {
    CommonPointCount = static_cast<std::int32_t>(OldCoords.size());
    if (OldCoords.size() >= 2) CalTransferParam();
}

bool CoordFourParamTransfer::CalTransferParam() {
    const std::size_t n = OldCoords.size();
    if (n < 2 || n != NewCoords.size()) return false;
    if (!AllInRange(OldCoords) || !AllInRange(NewCoords)) return false;
    // All old points at one place fix no rotation or scale (the normal matrix is singular, or for points
    // a hair apart the products drop its terms and the fit collapses).
    if (AtOnePlace(OldCoords, ONE_PLACE_ABSOLUTE, ONE_PLACE_RELATIVE)) return false;

    double sx = 0.0, sy = 0.0, sX = 0.0, sY = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += OldCoords[i].X;
        sy += OldCoords[i].Y;
        sX += NewCoords[i].X;
        sY += NewCoords[i].Y;
    }
    const double count = static_cast<double>(n);
    OldCenterX = sx / count;
    OldCenterY = sy / count;
    NewCenterX = sX / count;
    NewCenterY = sY / count;
    const double x0 = OldCenterX, y0 = OldCenterY, X0 = NewCenterX, Y0 = NewCenterY;

    CMatrix B, L;
    FormSimilarityDesign(OldCoords, NewCoords, x0, y0, X0, Y0, B, L);
    // Widely spread common points: solve in a coarser coordinate unit (see WideNetworkUnit).
    const double unit = WideNetworkUnit(B, SMALL_TERM);
    if (unit != 1.0) FormSimilarityDesign(OldCoords, NewCoords, x0, y0, X0, Y0, B, L, unit);
    const CMatrix solution = LeastSquear(B, L);
    if (solution.NumRows != 4 || solution.NumColumns != 1) return false;
    const double c = solution.GetElement(0, 0) * unit;
    const double d = solution.GetElement(1, 0) * unit;
    const double a = solution.GetElement(2, 0);
    const double b = solution.GetElement(3, 0);

    const double alfa = RotationOf(a, b);
    // Scale as this system defines it: k − 1 = a / cos α − 1, with α = atan2(b, a). The textbook form of
    // the similarity transformation takes k = √(a² + b²); that is the same number in exact arithmetic
    // but not in the last bits, so keep the quotient. Only near 90° and 270°, where cos α and a both
    // vanish and their quotient is noise, is the same k taken from b = k·sin α (within 45° of those
    // angles: |sin α| > |cos α|).
    const double cosAlfa = std::cos(alfa);
    const double sinAlfa = std::sin(alfa);
    const double scale = std::fabs(cosAlfa) >= std::fabs(sinAlfa) ? a / cosAlfa - 1.0 : b / sinAlfa - 1.0;
    const double deltX = c - a * x0 - b * y0 + X0;
    const double deltY = d - a * y0 + b * x0 + Y0;
    if (!std::isfinite(alfa) || !std::isfinite(scale) || !std::isfinite(deltX) || !std::isfinite(deltY))
        return false;
    Alfa = alfa;
    Scale = scale;
    DeltX = deltX;
    DeltY = deltY;
    GetError();
    return true;
}

CMatrix CoordFourParamTransfer::LeastSquear(CMatrix mtrxB, CMatrix mtrxL) {
    const CMatrix BT = mtrxB.Transpose();
    CMatrix N = BT * mtrxB;
    if (!N.InvertGaussJordan()) return CMatrix(0, 0);
    const CMatrix BTL = BT * mtrxL;
    return N * BTL;
}

void CoordFourParamTransfer::GetError() {
    const std::size_t n = OldCoords.size();
    const double cosA = std::cos(Alfa);
    const double sinA = std::sin(Alfa);
    const double k = 1.0 + Scale;
    VX.assign(n, 0.0);
    VY.assign(n, 0.0);
    double pvv = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = OldCoords[i].X;
        const double y = OldCoords[i].Y;
        const double tx = (sinA * y + cosA * x) * k + DeltX;
        const double ty = (cosA * y - sinA * x) * k + DeltY;
        VX[i] = NewCoords[i].X - tx;
        VY[i] = NewCoords[i].Y - ty;
        pvv += VX[i] * VX[i] + VY[i] * VY[i];
    }
    PVV = pvv;
    Sigma = n > 2 ? std::sqrt(PVV / static_cast<double>(2 * n - 4)) : 0.0;
}

std::unique_ptr<Point2D> CoordFourParamTransfer::TransferCoord(const Point2D& oldPoint) {
    const double x = oldPoint.X;
    const double y = oldPoint.Y;
    const double k = 1.0 + Scale;
    auto result = std::make_unique<Point2D>();
    result->PointName = oldPoint.PointName;
    result->X = (std::sin(Alfa) * y + std::cos(Alfa) * x) * k + DeltX;
    result->Y = (std::cos(Alfa) * y - std::sin(Alfa) * x) * k + DeltY;
    CorrectionPoint(*result);
    return result;
}

Point2D& CoordFourParamTransfer::CorrectionPoint(Point2D& pointCoord) {
    InterpolateResidual(NewCoords, VX, VY, pointCoord, CorrectionDX, CorrectionDY);
    return pointCoord;
}

}  // namespace Quenor_Engine
