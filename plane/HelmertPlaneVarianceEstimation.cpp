#include "plane/HelmertPlaneVarianceEstimation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/ParallelErrors.h"
#include "foundation/Resources.h"
#include "foundation/SparseNormal.h"

namespace Quenor_Engine {

namespace {

/// Estimates below this (″²; a standard error of 1e-6″) are rounding noise of error-free observations.
constexpr double kRoundingVariance = 1e-12;


std::string ExceptionMessage(const std::exception& e) {
    const char* what = e.what();
    return Gbk("发生异常错误") + ((what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception"));
}


}  // namespace

HelmertPlaneVarianceEstimation::HelmertPlaneVarianceEstimation(AdjustInitDataInfo* inItAdjData,
                                                               const std::vector<Point2D*>& approxCoords,
                                                               SideMSEType sideMSEType_, UnitWeightType unitWeithType,
                                                               int iterLimitTimes_, bool isRigorous_)
    : ParamPlaneAdjust(inItAdjData, approxCoords, sideMSEType_, unitWeithType, iterLimitTimes_),
      MaxIterTimes(iterLimitTimes_),
      isRigorous(isRigorous_) {}

bool HelmertPlaneVarianceEstimation::LSAdjust(double iterLim) {
    try {
        return RunEstimation(iterLim);
    } catch (const CodePageError&) {
        m_estimated = false;
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionMessage(e);
        m_estimated = false;
        return false;
    }
}

bool HelmertPlaneVarianceEstimation::RunEstimation(double iterLim) {
    m_estimated = false;
    // The ratios of this call's cycles, one per completed cycle (at most MaxIterTimes): grown as the
    // cycles complete, so that a huge limit reserves nothing.
    TS.clear();
    IterTimes = 0;
    if (DirGroupNum() == 0 || SidNum == 0) {
        ErrorMsg = Gbk("方差分量估计需要方向和边长两类观测值！");
        return false;
    }
    // The dense rigorous form holds Q·N₁ and Q·N₂ in full beside the adjustment's five packed arrays; the
    // sparse one needs a few vectors a thread.
    if (isRigorous && !UseSparseSolver(GetSolverChoice(), UnknownCount())) {
        const double n = static_cast<double>(UnknownCount());
        if (!Resources::FitsInMemory(2.0 * 8.0 * n * n + 5.0 * 8.0 * 0.5 * n * (n + 1.0))) {
            ErrorMsg = Gbk("平面网过大，法方程所需内存超出本机内存");
            return false;
        }
    }
    for (;;) {
        if (!LeastSquareAdjust(iterLim)) return false;
        if (!(isRigorous ? Cal_RigorousDelta0() : Cal_SimpleDelta0())) return false;
        if (!CheckEstimates()) return false;
        // Error-free observations: nothing to estimate, the cycle counts as agreed.
        const bool noise = DeltaDir < kRoundingVariance && DeltaDis < kRoundingVariance;
        const bool disagree = !noise && std::fabs(DeltaDir / DeltaDis - 1.0) > 0.01;
        if (disagree) CalNewWeight();
        IterTimes = IterTimes + 1;
        if (IterTimes > MaxIterTimes) {
            ErrorMsg = Gbk("最小二乘平差迭代不收敛！");
            return false;
        }
        TS.push_back(std::fabs(DeltaDis / DeltaDir));
        if (!disagree) {
            m_estimated = true;
            return true;
        }
    }
}

bool HelmertPlaneVarianceEstimation::CheckEstimates() {
    if (std::isfinite(DeltaDir) && std::isfinite(DeltaDis) && DeltaDir > 0.0 && DeltaDis > 0.0) return true;
    ErrorMsg = Gbk("方差分量估计值不是有限正数，无法重新定权！");
    return false;
}

bool HelmertPlaneVarianceEstimation::Cal_SimpleDelta0() {
    try {
        Wcita.assign(2, 0.0);
        SMatrix.assign(2, std::vector<double>(2, 0.0));
        Wcita[0] = PvvDir;
        Wcita[1] = PvvSid;
        // Q of the latest solution (InvBTPB on the dense path, the factorisation on the sparse one).
        const NormalSystem& solver = Equations();
        const double t1 = solver.TraceOfProduct(DirNormal());
        const double t2 = solver.TraceOfProduct(SidNormal());
        DeltaDir = PvvDir / (DirGroupNum() - t1);
        DeltaDis = PvvSid / (SidNum - t2);
        return true;
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionMessage(e);
        return false;
    }
}

bool HelmertPlaneVarianceEstimation::Cal_RigorousDelta0() {
    try {
        Wcita.assign(2, 0.0);
        SMatrix.assign(2, std::vector<double>(2, 0.0));
        Wcita[0] = PvvDir;
        Wcita[1] = PvvSid;
        const NormalTraces t = Equations().RigorousTraces(DirNormal(), SidNormal());
        const double trA = t.A, trB = t.B, trAA = t.AA, trAB = t.AB, trBB = t.BB;
        const double s11 = DirGroupNum() - 2.0 * trA + trAA;
        const double s12 = trAB;
        const double s22 = SidNum - 2.0 * trB + trBB;
        SMatrix[0][0] = s11;
        SMatrix[0][1] = s12;
        SMatrix[1][0] = s12;
        SMatrix[1][1] = s22;
        CMatrix s(2, 2);
        s.SetElement(0, 0, s11);
        s.SetElement(0, 1, s12);
        s.SetElement(1, 0, s12);
        s.SetElement(1, 1, s22);
        if (!s.InvertGaussJordan()) {
            ErrorMsg = Gbk("方差分量估计的系数矩阵奇异，无法估计方差分量！");
            return false;
        }
        DeltaDir = s.GetElement(0, 0) * Wcita[0] + s.GetElement(0, 1) * Wcita[1];
        DeltaDis = s.GetElement(1, 0) * Wcita[0] + s.GetElement(1, 1) * Wcita[1];
        return true;
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        ErrorMsg = ExceptionMessage(e);
        return false;
    }
}

void HelmertPlaneVarianceEstimation::CalNewWeight() {
    const double c = DeltaDir / (DeltaDis + 1e-14);
    for (int i = 0; i < SidNum; ++i) PSid[static_cast<std::size_t>(i)] = PSid[static_cast<std::size_t>(i)] * c;
}

}  // namespace Quenor_Engine
