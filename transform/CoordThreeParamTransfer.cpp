#include "transform/CoordThreeParamTransfer.h"

#include <cmath>
#include <utility>
#include <limits>

#include "transform/PlaneTransferCommon.h"

namespace Quenor_Engine {

using namespace TransferDetail;

namespace {
/// Old points all within 1e-4 m of the first one, or within 1e-7 of their largest coordinate (0.34 m at
/// 3.4e6 m), count as one place: the linear start on raw coordinates is then so ill-conditioned that
/// the iteration may end at a wrong rotation.
constexpr double ONE_PLACE_ABSOLUTE = 1e-4;
constexpr double ONE_PLACE_RELATIVE = 1e-7;
}  // namespace

CoordThreeParamTransfer::CoordThreeParamTransfer(double deltX, double deltY, double alfa)
    : DeltX(deltX), DeltY(deltY), Alfa(alfa) {}

// Every list form copies its points and hands them to the one constructor over point values.
CoordThreeParamTransfer::CoordThreeParamTransfer(std::vector<Point2D> oldCoords, std::vector<Point2D> newCoords)
    : OldCoords(std::move(oldCoords)), NewCoords(std::move(newCoords)) {
    Init();
}

CoordThreeParamTransfer::CoordThreeParamTransfer(const std::vector<Point2D*>& oldCoords,
                                                 const std::vector<Point2D*>& newCoords)
    : CoordThreeParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

CoordThreeParamTransfer::CoordThreeParamTransfer(const std::vector<const Point2D*>& oldCoords,
                                                 const std::vector<const Point2D*>& newCoords)
    : CoordThreeParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

CoordThreeParamTransfer::CoordThreeParamTransfer(const std::vector<std::unique_ptr<Point2D>>& oldCoords,
                                                 const std::vector<std::unique_ptr<Point2D>>& newCoords)
    : CoordThreeParamTransfer(CopyPoints(oldCoords), CopyPoints(newCoords)) {}

void CoordThreeParamTransfer::Init() {
    CommonPointCount = static_cast<std::int32_t>(OldCoords.size());
    CalTransferParam();
}

void CoordThreeParamTransfer::Reset() {
    DeltX = DeltY = Alfa = 0.0;
    PVV = Sigma = 0.0;
    VX.clear();
    VY.clear();
}

bool CoordThreeParamTransfer::CalTransferParam() {
    const std::size_t n = OldCoords.size();
    if (n < 2 || n != NewCoords.size()) return false;
    if (!AllInRange(OldCoords) || !AllInRange(NewCoords)) return false;

    // All old points at one place fix no rotation: every normal matrix below would be singular (or,
    // for points a hair apart, too ill-conditioned to mean anything).
    if (AtOnePlace(OldCoords, ONE_PLACE_ABSOLUTE, ONE_PLACE_RELATIVE)) {
        Reset();
        return false;
    }

    CMatrix B, L;
    FormSimilarityDesign(OldCoords, NewCoords, 0.0, 0.0, 0.0, 0.0, B, L);
    // The Gauss-Newton normal matrix has the same inverse diagonal in the rotation as the linear start;
    // a small margin keeps both on the same side of the product limit.
    const double unit = WideNetworkUnit(B, 1.01 * SMALL_TERM);
    bool ok;
    if (unit == 1.0) {
        ok = Estimate();
    } else {
        // Widely spread common points: estimate in the coarser unit, then convert back.
        const std::vector<Point2D> oldCoords = OldCoords;
        const std::vector<Point2D> newCoords = NewCoords;
        for (auto* list : {&OldCoords, &NewCoords})
            for (auto& p : *list) {
                p.X /= unit;
                p.Y /= unit;
            }
        m_convergenceLimit = 1e-5 / unit;
        ok = Estimate();
        m_convergenceLimit = 1e-5;
        OldCoords = oldCoords;
        NewCoords = newCoords;
        if (ok) {
            DeltX *= unit;
            DeltY *= unit;
            CalV();
        }
    }
    if (!ok || !std::isfinite(DeltX) || !std::isfinite(DeltY) || !std::isfinite(Alfa) || !std::isfinite(PVV)) {
        Reset();
        return false;
    }
    return true;
}

bool CoordThreeParamTransfer::Estimate() {
    // Linear similarity start on the raw coordinates; the scale it implies is discarded.
    CMatrix B, L;
    FormSimilarityDesign(OldCoords, NewCoords, 0.0, 0.0, 0.0, 0.0, B, L);
    const CMatrix solution = LeastSquear(B, L);
    Alfa = RotationOf(solution.GetElement(2, 0), solution.GetElement(3, 0));
    DeltX = solution.GetElement(0, 0);
    DeltY = solution.GetElement(1, 0);
    return LSAdjust();
}

bool CoordThreeParamTransfer::LSAdjust() {
    for (int iteration = 0; iteration < MAX_LS_ITERATIONS; ++iteration) {
        CalATPA();
        CalATPL();
        const double measure = CalDx();
        if (std::isnan(measure)) return false;
        if (measure <= m_convergenceLimit) {
            CalV();
            return true;
        }
    }
    return false;
}

void CoordThreeParamTransfer::FormA(CMatrix& A) const {
    const int n = static_cast<int>(OldCoords.size());
    const double cosA = std::cos(Alfa);
    const double sinA = std::sin(Alfa);
    A.Init(2 * n, 3);
    for (int i = 0; i < n; ++i) {
        const double x = OldCoords[static_cast<std::size_t>(i)].X;
        const double y = OldCoords[static_cast<std::size_t>(i)].Y;
        A.SetElement(2 * i, 0, 1.0);
        A.SetElement(2 * i, 1, 0.0);
        A.SetElement(2 * i, 2, y * cosA - x * sinA);
        A.SetElement(2 * i + 1, 0, 0.0);
        A.SetElement(2 * i + 1, 1, 1.0);
        A.SetElement(2 * i + 1, 2, -x * cosA - y * sinA);
    }
}

void CoordThreeParamTransfer::CalATPA() {
    CMatrix A;
    FormA(A);
    ATPA = A.Transpose() * A;
}

void CoordThreeParamTransfer::CalATPL() {
    CMatrix A;
    FormA(A);
    const int n = static_cast<int>(OldCoords.size());
    const double cosA = std::cos(Alfa);
    const double sinA = std::sin(Alfa);
    CMatrix l(2 * n, 1);
    for (int i = 0; i < n; ++i) {
        const double x = OldCoords[static_cast<std::size_t>(i)].X;
        const double y = OldCoords[static_cast<std::size_t>(i)].Y;
        l.SetElement(2 * i, 0, NewCoords[static_cast<std::size_t>(i)].X - (x * cosA + DeltX + y * sinA));
        l.SetElement(2 * i + 1, 0, NewCoords[static_cast<std::size_t>(i)].Y - (y * cosA + DeltY - x * sinA));
    }
    ATPL = A.Transpose() * l;
}

double CoordThreeParamTransfer::CalDx() {
    if (!ATPA.InvertGaussJordan()) return std::numeric_limits<double>::quiet_NaN();
    const CMatrix dx = ATPA * ATPL;
    const double d0 = dx.GetElement(0, 0);
    const double d1 = dx.GetElement(1, 0);
    const double d2 = dx.GetElement(2, 0);
    DeltX += d0;
    DeltY += d1;
    Alfa += d2;
    // Convergence measure as this system defines it: |dx(m)| with m the index of the ALGEBRAICALLY largest
    // correction (the first on ties), so a large negative correction beside a tiny positive one ends the
    // iteration. The textbook test is on the largest absolute correction, max |dx(i)|; keep this one,
    // the iteration counts and hence the results depend on it to the last bit.
    double largest = d0;
    if (d1 > largest) largest = d1;
    if (d2 > largest) largest = d2;
    return std::fabs(largest);
}

CMatrix CoordThreeParamTransfer::LeastSquear(CMatrix mtrxB, CMatrix mtrxL) {
    const CMatrix BT = mtrxB.Transpose();
    CMatrix N = BT * mtrxB;
    N.InvertGaussJordan();
    const CMatrix BTL = BT * mtrxL;
    return N * BTL;
}

void CoordThreeParamTransfer::CalV() {
    const std::size_t n = OldCoords.size();
    const double cosA = std::cos(Alfa);
    const double sinA = std::sin(Alfa);
    VX.assign(n, 0.0);
    VY.assign(n, 0.0);
    double pvv = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = OldCoords[i].X;
        const double y = OldCoords[i].Y;
        const double tx = (sinA * y + cosA * x) * 1.0 + DeltX;
        const double ty = (cosA * y - sinA * x) * 1.0 + DeltY;
        VX[i] = NewCoords[i].X - tx;
        VY[i] = NewCoords[i].Y - ty;
        pvv += VX[i] * VX[i] + VY[i] * VY[i];
    }
    PVV = pvv;
    Sigma = n > 2 ? std::sqrt(PVV / static_cast<double>(2 * n - 3)) : 0.0;
}

std::unique_ptr<Point2D> CoordThreeParamTransfer::TransferCoord(const Point2D& oldPoint) {
    const double x = oldPoint.X;
    const double y = oldPoint.Y;
    auto result = std::make_unique<Point2D>();
    result->PointName = oldPoint.PointName;
    result->X = (std::sin(Alfa) * y + std::cos(Alfa) * x) * 1.0 + DeltX;
    result->Y = (std::cos(Alfa) * y - std::sin(Alfa) * x) * 1.0 + DeltY;
    CorrectionPoint(*result);
    return result;
}

Point2D& CoordThreeParamTransfer::CorrectionPoint(Point2D& pointCoord) {
    InterpolateResidual(NewCoords, VX, VY, pointCoord, CorrectionDX, CorrectionDY);
    return pointCoord;
}

}  // namespace Quenor_Engine
