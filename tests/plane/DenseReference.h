// A plain dense transcription of the parametric plane adjustment and its accuracy operations: m×m
// weight matrices with zeros off the diagonal, dense design matrices, the dense sequence of the packed
// CMatrix routines (Transpose, Times for BᵀP, TimesSsgj, the vector Times), the inversion one elimination
// step after the other, and the stated loops over every unknown. Slow and memory-hungry on purpose: the
// engine must give every array and every figure of it bit for bit.
//
// Extending it (free network, Helmert): derive and override the virtual CalBTPB / CalUnitWeight / CalQxx /
// CalParaAcy as the engine's derived adjusters do; every member is public.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "foundation/RowMatrix.h"
#include "foundation/SurveyBaseAlogorithm.h"
#include "plane/AdjustInitDataInfo.h"
#include "plane/PlaneAccuracy.h"

namespace DenseReference {

using namespace Quenor_Engine;

/// Packed position in 64 bits.
inline std::size_t Ix(int i, int j) {
    // Orders the pair so that the larger index is the row: Ix(1, 3) and Ix(3, 1) both give 3·4/2 +
    // 1 = 7. The conversion comes before the multiplication because r·(r + 1) leaves the int range
    // at about 46,000 unknowns.
    const std::size_t r = static_cast<std::size_t>(i >= j ? i : j), c = static_cast<std::size_t>(i >= j ? j : i);
    return r * (r + 1) / 2 + c;
}

/// The stated inversion, step by step.
inline void StepByStepInverse(std::vector<double>& a, int n) {
    // Inverts a packed symmetric matrix in place. Each step eliminates with the top left element,
    // shifts the triangle up and left by one and puts the new row at the bottom, so after n steps
    // the order is restored. The triangle 4; 2, 3 becomes 2; -0.5, 0.25 and then 0.375; -0.25,
    // 0.5, the inverse.
    std::vector<double> b(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int k = 0; k < n; ++k) {
        double p = a[Ix(0, 0)];
        // True for a pivot so small that adding it to 1 changes nothing. The substitute avoids a
        // division by zero, so a singular matrix yields very large numbers instead of an error.
        if (p + 1.0 == 1.0) p = 1e-11;
        for (int i = 1; i < n; ++i) {
            const double c = a[Ix(i, 0)];
            // Rows up to n - 1 - k have not been pivots yet and get the negative sign; the rows
            // behind them come from finished steps and get the positive one.
            b[i] = i <= n - 1 - k ? -c / p : c / p;
            // Row i is written one place up and left, over values that this step has already read.
            // The rows must therefore be taken in ascending order.
            for (int j = 1; j <= i; ++j) a[Ix(i - 1, j - 1)] = a[Ix(i, j)] + c * b[j];
        }
        for (int i = 1; i < n; ++i) a[Ix(n - 1, i - 1)] = b[i];
        a[Ix(n - 1, n - 1)] = 1 / p;
    }
}

// Run LeastSquareAdjust first and the accuracy methods afterwards, as they read its residuals,
// weights and inverse. The observations and points are borrowed, and the points are changed in
// place.
class DenseParamPlaneAdjust {
public:
    // The known points must come first in approx, because everything below treats index KnPNum and
    // up as unknown. The lists keep pointers into data, which has to outlive this object.
    DenseParamPlaneAdjust(AdjustInitDataInfo* data, std::vector<Point2D*> approx, SideMSEType sideType,
                          UnitWeightType uwType, int iterLimit)
        : sideMSEType(sideType), initAdjData(data), iterLimitTimes(iterLimit), ApproxCoords(std::move(approx)),
          unitWeightType(uwType) {
        MSError = data->MSError;
        FixedError = data->FixedError;
        ScaledError = data->ScaledError;
        for (const auto& st : data->ObserverValues) {
            // A station without directions gets no orientation unknown, so it stays out of
            // DirStaList; its distances are still collected.
            if (!st->DirValues.empty()) {
                DirStaList.push_back(st.get());
                for (const auto& d : st->DirValues) DirObsList.push_back(d.get());
            }
            for (const auto& s : st->SideValus) SidObsList.push_back(s.get());
        }
        KnPNum = static_cast<int>(data->KnownPoints.size());
        DirStaNum = static_cast<int>(DirStaList.size());
        UknPNum = static_cast<int>(ApproxCoords.size()) - KnPNum;
        DirNum = static_cast<int>(DirObsList.size());
        SidNum = static_cast<int>(SidObsList.size());
    }
    virtual ~DenseParamPlaneAdjust() = default;

    // Two coordinates for each unknown point come first, then one orientation per direction
    // station. With 3 unknown points and 2 stations there are 8 unknowns, and the second
    // orientation is column 7.
    int N() const { return 2 * UknPNum + DirStaNum; }

    // Returns the first match or -1. Most callers use the result as an index straight away, so
    // each station and target name has to occur in ApproxCoords.
    int GetPointNumber(const std::string& name) const {
        for (std::size_t i = 0; i < ApproxCoords.size(); ++i)
            if (ApproxCoords[i]->PointName == name) return static_cast<int>(i);
        return -1;
    }

    void CalWeight() {
        // Weights are formed once. A second calculation would undo the rescaling that a variance
        // estimation applies to PSid between two adjustments.
        if (PDir.Rows() > 0 || PSid.Rows() > 0 || weightsDone) return;
        weightsDone = true;
        PDir.Resize(DirNum, DirNum);
        PSid.Resize(SidNum, SidNum);
        int kd = 0, ks = 0;
        for (const auto& st : initAdjData->ObserverValues) {
            for (const auto& d : st->DirValues) {
                // The squared ratio of the unit-weight error to the error of this direction: 1
                // against 2 gives a weight of 0.25.
                PDir[kd][kd] = (MSError * MSError) / (d->MSErr * d->MSErr);
                ++kd;
            }
            for (const auto& s : st->SideValus) {
                double w;
                if (sideMSEType == SideMSEType::SMLinear) {
                    // The distance part and the fixed part are added, then turned from millimetres
                    // into centimetres. ScaledErr 2, FixedErr 3 and 1000 m give (2 + 3) · 0.1 =
                    // 0.5 cm.
                    const double m = (s->ScaledErr * s->SideValue * 0.001 + s->FixedErr) * 0.1;
                    w = (MSError * MSError) / (m * m);
                } else {
                    // The two parts are added as squares, already in square centimetres: the same
                    // figures give (4 + 9) · 0.01 = 0.13, an error of about 0.36 cm.
                    const double m2 =
                        ((s->ScaledErr * s->ScaledErr) * (s->SideValue * s->SideValue) * 1e-6 + s->FixedErr * s->FixedErr) * 0.01;
                    w = (MSError * MSError) / m2;
                }
                PSid[ks][ks] = w;
                ++ks;
            }
        }
    }

    /// Approximate orientation; false on a failed check.
    bool CalApproxZ0(SurveyStationDataInfo* st, std::vector<double>& l) {
        // Called for stations in DirStaList, so m is at least 1 and the mean below is defined.
        const int m = static_cast<int>(st->DirValues.size());
        const Point2D* sp = ApproxCoords[static_cast<std::size_t>(GetPointNumber(st->StationName))];
        std::vector<double> d(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            const Point2D* tp = ApproxCoords[static_cast<std::size_t>(GetPointNumber(st->DirValues[i]->TargetName))];
            // Each direction gives its own estimate of the station's orientation: the azimuth from
            // coordinates minus the reading.
            d[i] = SurveyBaseAlogorithm::CalculteAzimuth(sp, tp) - Angle::DMS2RAD(st->DirValues[i]->DirValue);
        }
        // Estimates on both sides of the zero direction are brought together by lifting the small
        // ones a full turn. With 6.28 and 0.01 the gap exceeds π, so 0.01 becomes about 6.293 and
        // the mean about 6.287 instead of 3.145.
        const int M = SurveyBaseAlogorithm::GetMaxValueIndex(d.data(), m);
        for (int i = 0; i < m; ++i)
            if (d[M] - d[i] > 3.141592653589793) d[i] = d[i] + 6.283185307179586;
        double sum = 0.0;
        for (int i = 0; i < m; ++i) sum += d[i];
        // A plain mean in which the direction weights play no part.
        const double z0 = sum / m;
        l.assign(static_cast<std::size_t>(m), 0.0);
        double chk = 0.0;
        for (int i = 0; i < m; ++i) {
            // Observed minus computed in seconds, hence the minus sign in front of azimuth minus
            // reading minus orientation.
            l[i] = -Angle::RAD2SEC(d[i] - z0);
            chk += d[i] - z0;
        }
        // Deviations from a mean must cancel, so their sum in seconds should be close to zero. The
        // comparison is also false for a NaN, which stops the adjustment on undefined coordinates.
        return std::fabs(206264.80624709636 * chk) < 0.01;
    }

    bool CalDirBL() {
        const int n = N();
        // Only the columns of the two end points and the orientation are written below; the code
        // relies on the others being zero after Resize.
        BDir.Resize(DirNum, n);
        LDir.assign(static_cast<std::size_t>(DirNum), 0.0);
        int r = 0;
        for (int s = 0; s < DirStaNum; ++s) {
            SurveyStationDataInfo* st = DirStaList[s];
            const int j = GetPointNumber(st->StationName);
            std::vector<double> l;
            // A failed check ends the whole design matrix, and through CalBTPB also the
            // adjustment.
            if (!CalApproxZ0(st, l)) return false;
            for (std::size_t i = 0; i < st->DirValues.size(); ++i) {
                const int k = GetPointNumber(st->DirValues[i]->TargetName);
                const double dX = ApproxCoords[k]->X - ApproxCoords[j]->X, dY = ApproxCoords[k]->Y - ApproxCoords[j]->Y;
                const double S2 = dX * dX + dY * dY;
                // Change of the azimuth in seconds per centimetre of movement. For dX = 0 and dY =
                // 100 m it is 206264.8 · 100 / (100 · 10000), about 20.6, which is 1 cm seen
                // across 100 m.
                const double a = 206264.80624709636 * dY / (100.0 * S2);
                const double b = 206264.80624709636 * dX / (100.0 * S2);
                // A known point has no columns. The same holds for the target below, so a
                // direction between two known points keeps just its orientation entry.
                if (j >= KnPNum) {
                    BDir[r][2 * (j - KnPNum)] = a;
                    BDir[r][2 * (j - KnPNum) + 1] = -b;
                }
                if (k >= KnPNum) {
                    BDir[r][2 * (k - KnPNum)] = -a;
                    BDir[r][2 * (k - KnPNum) + 1] = b;
                }
                // The orientation column follows the order of DirStaList, which Cal_DirRi relies
                // on later.
                BDir[r][2 * UknPNum + s] = -1;
                LDir[r] = l[i];
                ++r;
            }
        }
        return true;
    }

    void CalSideBL() {
        const int n = N();
        BSid.Resize(SidNum, n);
        LSid.assign(static_cast<std::size_t>(SidNum), 0.0);
        int r = 0;
        // Walks the stations in the same order as the constructor and CalWeight, so row r, the
        // weight at r and SidObsList[r] belong to the same distance.
        for (const auto& st : initAdjData->ObserverValues) {
            const int j = GetPointNumber(st->StationName);
            for (const auto& sd : st->SideValus) {
                const int k = GetPointNumber(sd->TargetName);
                const double dX = ApproxCoords[k]->X - ApproxCoords[j]->X, dY = ApproxCoords[k]->Y - ApproxCoords[j]->Y;
                // Divides the differences below, so the two end points must not coincide.
                const double S0 = std::sqrt(dY * dY + dX * dX);
                const double c = dX / S0, s = dY / S0;
                if (j >= KnPNum) {
                    BSid[r][2 * (j - KnPNum)] = -c;
                    BSid[r][2 * (j - KnPNum) + 1] = -s;
                }
                if (k >= KnPNum) {
                    BSid[r][2 * (k - KnPNum)] = c;
                    BSid[r][2 * (k - KnPNum) + 1] = s;
                }
                // Measured minus computed, from metres to centimetres: 100.02 m against 100.00 m
                // gives 2. This matches the unit of the corrections in DX.
                LSid[r] = (sd->SideValue - S0) * 100.0;
                ++r;
            }
        }
    }

    /// Steps 1 to 3 of the dense sequence.
    void Group(RowMatrix& B, RowMatrix& P, int m, RowMatrix& BTP, std::vector<double>& N_) {
        // Keeps BᵀP in BTP because CalBTPL needs it for the right-hand side. The weight matrix is
        // multiplied in full although it is diagonal, and N_ receives the packed triangle.
        const int n = N();
        RowMatrix BT(n, m);
        BTP.Resize(n, m);
        N_.assign(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
        CMatrix::Transpose(B.Get(), m, n, BT.Get());
        CMatrix::Times(BT.Get(), n, m, P.Get(), m, BTP.Get());
        CMatrix::TimesSsgj(BTP.Get(), n, m, B.Get(), N_.data());
    }

    // Linearises at the current coordinates. The groups are kept apart as well as summed, since
    // the variance estimation needs each one; derived classes add their datum term to the sum.
    virtual bool CalBTPB() {
        if (!CalDirBL()) return false;
        Group(BDir, PDir, DirNum, BTPDir, BTPBDir);
        CalSideBL();
        Group(BSid, PSid, SidNum, BTPSid, BTPBSid);
        BTPB.assign(BTPBDir.size(), 0.0);
        for (std::size_t i = 0; i < BTPB.size(); ++i) BTPB[i] = BTPBDir[i] + BTPBSid[i];
        return true;
    }

    // Must follow CalBTPB of the same pass, which supplies both BᵀP matrices and both observation
    // vectors. Each group is multiplied on its own before the sum, which fixes the rounding.
    void CalBTPL() {
        const int n = N();
        BTPLDir.assign(static_cast<std::size_t>(n), 0.0);
        BTPLSid.assign(static_cast<std::size_t>(n), 0.0);
        BTPL.assign(static_cast<std::size_t>(n), 0.0);
        CMatrix::Times(BTPDir.Get(), n, DirNum, LDir.data(), BTPLDir.data());
        CMatrix::Times(BTPSid.Get(), n, SidNum, LSid.data(), BTPLSid.data());
        for (int i = 0; i < n; ++i) BTPL[i] = BTPLDir[i] + BTPLSid[i];
    }

    double CalDX() {
        const int n = N();
        // The inversion overwrites its argument, so it works on a copy and BTPB stays available.
        InvBTPB = BTPB;
        StepByStepInverse(InvBTPB, n);
        DX.assign(static_cast<std::size_t>(n), 0.0);
        // Products with a factor below 1e-11 in size are left out. Changing this limit or the
        // order of the terms changes the last bits of DX.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (std::fabs(InvBTPB[Ix(i, j)]) >= 1e-11 && std::fabs(BTPL[j]) >= 1e-11) DX[i] += InvBTPB[Ix(i, j)] * BTPL[j];
        // Only coordinate corrections decide on convergence. The orientations further back are in
        // seconds and could not share a limit in centimetres.
        double mx = 0.0;
        for (int i = 0; i < 2 * UknPNum; ++i)
            if (std::fabs(DX[i]) > mx) mx = std::fabs(DX[i]);
        return mx;
    }

    // Forms B·DX - L with the design matrix of the last solution, and the weighted square sum of
    // each group for the unit weight and the variance estimation.
    void CalV() {
        PvvDir = PvvSid = 0.0;
        VDir.assign(static_cast<std::size_t>(DirNum), 0.0);
        VSid.assign(static_cast<std::size_t>(SidNum), 0.0);
        const int n = N();
        for (int i = 0; i < DirNum; ++i) {
            // The loop skips coefficients below 1e-10; the distance loop further down uses 1e-9.
            // The two limits differ and have to stay as they are.
            for (int j = 0; j < n; ++j)
                if (!(std::fabs(BDir[i][j]) < 1e-10)) VDir[i] += BDir[i][j] * DX[j];
            VDir[i] -= LDir[i];
            PvvDir += PDir[i][i] * (VDir[i] * VDir[i]);
        }
        for (int i = 0; i < SidNum; ++i) {
            for (int j = 0; j < n; ++j)
                if (!(std::fabs(BSid[i][j]) < 1e-9)) VSid[i] += BSid[i][j] * DX[j];
            VSid[i] -= LSid[i];
            PvvSid += PSid[i][i] * (VSid[i] * VSid[i]);
        }
    }

    virtual void CalUnitWeight() {
        if (unitWeightType == UnitWeightType::UWPriori) {
            UnitWeight = MSError;
        } else {
            // Observations minus unknowns: 12 directions and 4 distances with 3 unknown points and
            // 2 stations leave 16 - 8 = 8. Without redundancy the unit weight is 0 rather than a
            // division by zero.
            const int r = SidNum - 2 * UknPNum - DirStaNum + DirNum;
            UnitWeight = r > 0 ? std::sqrt((PvvSid + PvvDir) / r) : 0.0;
        }
    }

    // Called on first use by the accuracy methods while Qxx is empty. A later adjustment does not
    // empty it, so ask for accuracy after the last one.
    virtual void CalQxx() { Qxx = InvBTPB; }

    /// Returns the number of solutions, or −1 on failure.
    int LeastSquareAdjust(double iterLim) {
        CalWeight();
        // Zero corrections let the first pass through the loop leave the approximate coordinates
        // as they are.
        DX.assign(static_cast<std::size_t>(N()), 0.0);
        int t = 0;
        for (;;) {
            // Corrections are in centimetres and coordinates in metres, hence the factor 0.01.
            for (int u = 0; u < UknPNum; ++u) {
                ApproxCoords[KnPNum + u]->X += DX[2 * u] * 0.01;
                ApproxCoords[KnPNum + u]->Y += DX[2 * u + 1] * 0.01;
            }
            if (!CalBTPB()) return -1;
            CalBTPL();
            const double mx = CalDX();
            ++t;
            // Tested before convergence: with a limit of 10 the tenth solution may still succeed,
            // while an eleventh gives -1 even if it is good enough. Its corrections are then not
            // applied.
            if (t > iterLimitTimes) return -1;
            if (!(mx > iterLim)) break;
        }
        // The loop applies corrections at its start, so those of the last solution are still
        // outstanding here.
        for (int u = 0; u < UknPNum; ++u) {
            ApproxCoords[KnPNum + u]->X += DX[2 * u] * 0.01;
            ApproxCoords[KnPNum + u]->Y += DX[2 * u + 1] * 0.01;
        }
        CalV();
        CalUnitWeight();
        return t;
    }

    // --- accuracy ---

    double Q(int i, int j) const { return Qxx[Ix(i, j)]; }

    // Known points are returned with name and coordinates only. Standard deviations are converted
    // from centimetres to millimetres by the factor 10.
    std::vector<PointAccuracy> CalPointAccuracy() {
        if (Qxx.empty()) CalQxx();
        std::vector<PointAccuracy> out;
        const double s0 = UnitWeight;
        for (std::size_t i = 0; i < ApproxCoords.size(); ++i) {
            PointAccuracy r;
            r.PName = ApproxCoords[i]->PointName;
            r.X = ApproxCoords[i]->X;
            r.Y = ApproxCoords[i]->Y;
            if (static_cast<int>(i) >= KnPNum) {
                const int u = static_cast<int>(i) - KnPNum;
                double qxx = Q(2 * u, 2 * u), qyy = Q(2 * u + 1, 2 * u + 1);
                const double qxy = Q(2 * u, 2 * u + 1);
                // A diagonal cofactor can fall slightly below zero through rounding, and its root
                // would be NaN.
                if (qxx < 0) qxx = 0;
                if (qyy < 0) qyy = 0;
                r.Mx = std::sqrt(qxx) * s0 * 10;
                r.My = std::sqrt(qyy) * s0 * 10;
                r.Mp = std::sqrt(r.Mx * r.Mx + r.My * r.My);
                // Difference of the two eigenvalues of the 2×2 cofactor block. For qxx = 5, qyy =
                // 2 and qxy = 2 it is 5, which gives (7 + 5) / 2 = 6 for the major and 1 for the
                // minor axis.
                const double K = std::sqrt(4 * qxy * qxy + (qxx - qyy) * (qxx - qyy));
                r.E = std::sqrt((qxx + qyy + K) / 2) * s0 * 10;
                // For a very flat ellipse rounding can make the minor eigenvalue negative; the
                // axis is then 0.
                r.F = qxx + qyy - K < 0 ? 0 : std::sqrt((qxx + qyy - K) / 2) * s0 * 10;
                r.T = Angle::RAD2DMS(0.5 * SurveyBaseAlogorithm::CalculteAzimuth(qxx - qyy, 2 * qxy));
            }
            out.push_back(r);
        }
        return out;
    }

    // Coefficients of the azimuth from k1 to k2 and their column numbers. Callers must pass zeroed
    // arrays: for a known end nothing is written, and a zero coefficient makes the left-over
    // column 0 harmless. It goes through sine and cosine, so the last bits can differ from those
    // in CalDirBL.
    double Cal_ab(int k1, int k2, double* A, int* Ain) {
        const double S = SurveyBaseAlogorithm::CalDistance(ApproxCoords[k1], ApproxCoords[k2]);
        const double al = SurveyBaseAlogorithm::CalculteAzimuth(ApproxCoords[k1], ApproxCoords[k2]);
        const double a = 206264.80624709636 * std::sin(al) / (100 * S);
        const double b = 206264.80624709636 * std::cos(al) / (100 * S);
        if (k1 >= KnPNum) {
            A[0] = a;
            Ain[0] = 2 * (k1 - KnPNum);
            A[1] = -b;
            Ain[1] = Ain[0] + 1;
        }
        if (k2 >= KnPNum) {
            A[2] = -a;
            Ain[2] = 2 * (k2 - KnPNum);
            A[3] = b;
            Ain[3] = Ain[2] + 1;
        }
        return al;
    }

    // The counterpart for a distance, with the same column layout as Cal_ab. The coefficients have
    // no unit, so centimetres of movement stay centimetres.
    double Cal_cd(int k1, int k2, double* A, int* Ain) {
        const double S = SurveyBaseAlogorithm::CalDistance(ApproxCoords[k1], ApproxCoords[k2]);
        const double al = SurveyBaseAlogorithm::CalculteAzimuth(ApproxCoords[k1], ApproxCoords[k2]);
        if (k1 >= KnPNum) {
            A[0] = -std::cos(al);
            Ain[0] = 2 * (k1 - KnPNum);
            A[1] = -std::sin(al);
            Ain[1] = Ain[0] + 1;
        }
        if (k2 >= KnPNum) {
            A[2] = std::cos(al);
            Ain[2] = 2 * (k2 - KnPNum);
            A[3] = std::sin(al);
            Ain[3] = Ain[2] + 1;
        }
        return S;
    }

    // Counts in the order in which DirObsList was filled, so the position is also the row in PDir
    // and VDir. A direction observed twice is found at its first place.
    int GetDirSeriNum(int k1, int k2) const {
        int pos = 0;
        for (const auto* st : DirStaList)
            for (const auto& d : st->DirValues) {
                if (GetPointNumber(d->StationName) == k1 && GetPointNumber(d->TargetName) == k2) return pos;
                ++pos;
            }
        return -1;
    }

    int GetSidSeriNum(int k1, int k2) const {
        for (std::size_t g = 0; g < SidObsList.size(); ++g)
            if (GetPointNumber(SidObsList[g]->StationName) == k1 && GetPointNumber(SidObsList[g]->TargetName) == k2)
                return static_cast<int>(g);
        return -1;
    }

    /// q = A·InvBTPB·Aᵀ through t over every unknown.
    double QuadForm(const double* A, const int* Ain, int count) const {
        // Uses the inverse, not Qxx, so the result does not change with a free network's own
        // cofactor matrix. The vector t is formed for all unknowns although just the columns in
        // Ain are read afterwards.
        const int n = N();
        std::vector<double> t(static_cast<std::size_t>(n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int m = 0; m < count; ++m) t[i] += InvBTPB[Ix(Ain[m], i)] * A[m];
        double q = 0.0;
        for (int m = 0; m < count; ++m) q += t[Ain[m]] * A[m];
        return q;
    }

    double Cal_DirRi(int k1, int k2) {
        double A[5] = {0, 0, 0, 0, 0};
        int Ain[5] = {0, 0, 0, 0, 0};
        Cal_ab(k1, k2, A, Ain);
        // Finds the orientation column of the observing station; its place in DirStaList is the
        // offset behind the coordinates.
        int s = 0;
        for (std::size_t i = 0; i < DirStaList.size(); ++i)
            if (DirStaList[i]->StationName == ApproxCoords[k1]->PointName) {
                s = static_cast<int>(i);
                break;
            }
        A[4] = -1;
        Ain[4] = 2 * UknPNum + s;
        const int g = GetDirSeriNum(k1, k2);
        // Share of the observation that is checked by the others, 1 - p·q. A weight of 0.25 and a
        // cofactor of 1.2 give 0.7.
        return 1 - PDir[g][g] * QuadForm(A, Ain, 5);
    }

    // As for directions but without an orientation unknown, so four coefficients are enough. The
    // weight is the current one, including any rescaling by the variance estimation.
    double Cal_SidRi(int k1, int k2) {
        double A[4] = {0, 0, 0, 0};
        int Ain[4] = {0, 0, 0, 0};
        Cal_cd(k1, k2, A, Ain);
        const int g = GetSidSeriNum(k1, k2);
        return 1 - PSid[g][g] * QuadForm(A, Ain, 4);
    }

    std::vector<DirectAccuaracy> CalDirAcy() {
        std::vector<DirectAccuaracy> out;
        for (std::size_t i = 0; i < DirObsList.size(); ++i) {
            DirectAccuaracy r;
            r.SP = DirObsList[i]->StationName;
            r.EP = DirObsList[i]->TargetName;
            r.Type.assign(1, 'L');
            r.L = DirObsList[i]->DirValue;
            r.V = VDir[i];
            r.Ri = Cal_DirRi(GetPointNumber(r.SP), GetPointNumber(r.EP));
            // The residual is in seconds and the reading in degrees, minutes and seconds, so both
            // are added in radians and the sum is converted back.
            r.Rlt = Angle::RAD2DMS(Angle::DMS2RAD(r.L) + Angle::SEC2RAD(r.V));
            r.M = UnitWeight;
            out.push_back(r);
        }
        return out;
    }

    std::vector<SideAccuracy> CalSidAcy() {
        std::vector<SideAccuracy> out;
        for (std::size_t i = 0; i < SidObsList.size(); ++i) {
            SideAccuracy r;
            r.SP = SidObsList[i]->StationName;
            r.EP = SidObsList[i]->TargetName;
            r.Type.assign(1, 'S');
            r.S = SidObsList[i]->SideValue;
            // The residual is in centimetres: 0.3 is reported as 3 mm here and added as 0.003 m to
            // the distance on the next line.
            r.V = VSid[i] * 10;
            r.Rlt = VSid[i] * 0.01 + r.S;
            r.Ri = Cal_SidRi(GetPointNumber(r.SP), GetPointNumber(r.EP));
            // The root of 1 / p restores the error in centimetres relative to the unit weight,
            // which then scales it; the factor 10 gives millimetres.
            r.M = std::sqrt(1 / PSid[i][i]) * UnitWeight * 10;
            out.push_back(r);
        }
        return out;
    }

    std::vector<RelativeAccuracy> CalRelAcy(const std::vector<std::pair<std::string, std::string>>& pairs) {
        if (Qxx.empty()) CalQxx();
        std::vector<RelativeAccuracy> out;
        const double s0 = UnitWeight, rho = 206264.80624709636;
        for (const auto& [sp, ep] : pairs) {
            RelativeAccuracy r;
            r.SP = sp;
            r.EP = ep;
            const int i1 = GetPointNumber(sp), i2 = GetPointNumber(ep);
            r.A = Angle::RAD2DMS(SurveyBaseAlogorithm::CalculteAzimuth(ApproxCoords[i1], ApproxCoords[i2]));
            double a[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
            int k[4] = {0, 0, 0, 0}, k2[4] = {0, 0, 0, 0};
            Cal_ab(i1, i2, a, k);
            // The block is filled from the columns that Cal_ab returned and used again for the
            // distance. That works because Cal_cd assigns the same columns in the same order.
            double Q4[4][4];
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) Q4[x][y] = Q(k[x], k[y]);
            double qa = 0;
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) qa += a[x] * Q4[x][y] * a[y];
            // Two known points give exactly 0. The lower bound keeps MA above zero, and the same
            // bound on qs below keeps MS from being a zero divisor as long as s0 is not 0.
            if (std::fabs(qa) < 1e-14) qa = 1e-14;
            r.MA = std::sqrt(qa) * s0;
            r.S = SurveyBaseAlogorithm::CalDistance(ApproxCoords[i1], ApproxCoords[i2]);
            Cal_cd(i1, i2, c, k2);
            double qs = 0;
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) qs += c[x] * Q4[x][y] * c[y];
            if (std::fabs(qs) < 1e-14) qs = 1e-14;
            r.MS = std::sqrt(qs) * s0 * 10;
            // Distance over its error, both in millimetres: 1000 m and 5 mm give 200000. A ratio
            // beyond the int range, also an infinite one, is capped on the next line because the
            // conversion would be undefined.
            const double ratio = std::floor(r.S * 1000 / r.MS);
            r.SDivMS = ratio >= 2147483647.0 ? 2147483647 : static_cast<int>(ratio);
            // Combines the sideways error with the error along the line. An azimuth error of 2
            // seconds over 1000 m is 2 · 1000000 / 206264.8, about 9.7 mm.
            r.M = std::sqrt((r.MA * 1000 * r.S / rho) * (r.MA * 1000 * r.S / rho) + r.MS * r.MS);
            const bool n1 = i1 >= KnPNum, n2 = i2 >= KnPNum;
            const int u1 = i1 - KnPNum, u2 = i2 - KnPNum;
            // A known point has no error and contributes zeros; its negative number must not reach
            // Q. The mixed terms further down need both points to be unknown.
            const double x1x1 = n1 ? Q(2 * u1, 2 * u1) : 0, x1y1 = n1 ? Q(2 * u1, 2 * u1 + 1) : 0,
                         y1y1 = n1 ? Q(2 * u1 + 1, 2 * u1 + 1) : 0;
            const double x2x2 = n2 ? Q(2 * u2, 2 * u2) : 0, x2y2 = n2 ? Q(2 * u2, 2 * u2 + 1) : 0,
                         y2y2 = n2 ? Q(2 * u2 + 1, 2 * u2 + 1) : 0;
            const bool b = n1 && n2;
            const double x1x2 = b ? Q(2 * u1, 2 * u2) : 0, x1y2 = b ? Q(2 * u1, 2 * u2 + 1) : 0,
                         y1x2 = b ? Q(2 * u1 + 1, 2 * u2) : 0, y1y2 = b ? Q(2 * u1 + 1, 2 * u2 + 1) : 0;
            // Cofactors of the coordinate differences by error propagation: both points add up,
            // and what they have in common is subtracted.
            const double dxdx = x1x1 + x2x2 - 2 * x1x2, dydy = y1y1 + y2y2 - 2 * y1y2, dxdy = x1y1 + x2y2 - x1y2 - y1x2;
            const double K = std::sqrt(4 * dxdy * dxdy + (dxdx - dydy) * (dxdx - dydy));
            double e = dxdx + dydy + K;
            if (std::fabs(e) < 1e-14) e = 1e-14;
            // The absolute value and the lower bound keep the root real when rounding pushes the
            // minor axis to zero or below.
            double f = std::fabs(dxdx + dydy - K);
            if (f < 1e-14) f = 1e-14;
            // e is twice the eigenvalue, hence 0.5. The factors are multiplied in this order for
            // the sake of equal bits.
            r.E = std::sqrt(s0 * 0.5 * s0 * e) * 10;
            r.F = std::sqrt(s0 * 0.5 * s0 * f) * 10;
            r.T = Angle::RAD2DMS(0.5 * SurveyBaseAlogorithm::CalculteAzimuth(dxdx - dydy, 2 * dxdy));
            out.push_back(r);
        }
        return out;
    }

    // --- data ---
    SideMSEType sideMSEType;
    AdjustInitDataInfo* initAdjData;
    int iterLimitTimes;
    // Known points first, then the unknown ones. The pointers are borrowed, and each adjustment
    // moves the unknown points themselves.
    std::vector<Point2D*> ApproxCoords;
    UnitWeightType unitWeightType;
    std::vector<SurveyDirectData*> DirObsList;
    std::vector<SurveySideData*> SidObsList;
    std::vector<SurveyStationDataInfo*> DirStaList;
    // The weight matrices are full squares of the number of observations, so memory grows with its
    // square.
    RowMatrix PDir, PSid, BDir, BSid, BTPDir, BTPSid;
    // BTPBDir, BTPBSid, BTPB, InvBTPB and Qxx are packed lower triangles to be read through Ix;
    // the others are plain vectors.
    std::vector<double> LDir, LSid, VDir, VSid, BTPBDir, BTPBSid, BTPB, InvBTPB, Qxx, BTPLDir, BTPLSid, BTPL, DX;
    double MSError = 0, FixedError = 0, ScaledError = 0, UnitWeight = 0, PvvDir = 0, PvvSid = 0;
    int DirNum = 0, SidNum = 0, UknPNum = 0, DirStaNum = 0, KnPNum = 0;
    // Marks the weights as formed even when the matrices have no rows that CalWeight could test
    // for.
    bool weightsDone = false;
};

}  // namespace DenseReference
