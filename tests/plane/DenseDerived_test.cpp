// The free-network and Helmert adjusters against a plain dense transcription of their stated form (the
// dense parametric reference of DenseReference.h with the datum term, the cofactor matrix of the free
// network by two dense products, and the estimation loop with the dense products of Q·N₁, Q·N₂): every
// array and figure bit for bit. The one stated n³ product that the engine replaces by its rank-4 form,
// the free-network cofactor matrix Q − Q·GGᵀ·Q, agrees within 1e-12 of its largest element, and the point
// and relative accuracy figures built on it accordingly.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DenseReference.h"
#include "PlaneTestNets.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"

using namespace Quenor_Engine;
using DenseReference::Ix;
using PlaneTestNets::Net;

namespace {

// The raw bytes are compared, so 0.0 and -0.0 count as different and a NaN matches a NaN of the
// same pattern. The == operator would give the opposite answer in both cases.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// A macro rather than a function so that #a can print the compared expression. The check is
// non-fatal, and callers can append more text with <<.
#define EXPECT_BITS(a, b) EXPECT_TRUE(SameBits((a), (b))) << #a << " = " << (a) << " vs " << (b)

// Owner for the raw pointers that the engine's accuracy calls put into a vector; they are deleted
// at the end of the scope. It must not be copied, since both copies would delete the same objects.
template <class T>
struct Owned {
    std::vector<T*> v;
    ~Owned() {
        for (T* p : v) delete p;
    }
};

/// The stated free network on the dense reference: every point adjusted, BTPB += G0·G0ᵀ (all points the
/// datum), a-posteriori unit weight with the datum defect, Qxx = Q − (Q·GGᵀ)·Q by CMatrix products.
class DenseFreeNet : public DenseReference::DenseParamPlaneAdjust {
public:
    // The base constructor counts the known points separately. They are then folded into the
    // unknowns, so N() becomes twice the number of all points plus the direction stations, and no
    // `>= KnPNum` test excludes a point any more.
    DenseFreeNet(AdjustInitDataInfo* data, std::vector<Point2D*> approx, SideMSEType s, UnitWeightType u, int limit)
        : DenseParamPlaneAdjust(data, std::move(approx), s, u, limit) {
        UknPNum = UknPNum + KnPNum;
        KnPNum = 0;
        // Four datum rows apply while only directions are measured, because directions leave the
        // scale open. A single distance anywhere fixes the scale and takes the count down to
        // three.
        RowNumGT = 4;
        for (const auto& st : data->ObserverValues)
            if (!st->SideValus.empty()) RowNumGT = 3;
    }

    /// G·Gᵀ with all points as datum points, packed: the stated datum matrix, row by row.
    std::vector<double> DatumProduct() const {
        const int p = static_cast<int>(ApproxCoords.size());
        const int n = 2 * p + DirStaNum;
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < p; ++i) {
            sx += ApproxCoords[i]->X;
            sy += ApproxCoords[i]->Y;
        }
        // Rotation and scale are taken about the centroid of the current coordinates, so the
        // product changes slightly with each correction of the points.
        const double xm = sx / p, ym = sy / p;
        double ss = 0.0;
        for (int i = 0; i < p; ++i)
            ss += (ApproxCoords[i]->X - xm) * (ApproxCoords[i]->X - xm) + (ApproxCoords[i]->Y - ym) * (ApproxCoords[i]->Y - ym);
        // The factor 2 gives the coordinate part of the rotation row a squared length of one half.
        // For four points at (±1, ±1) ss is 8 and s is 4, and the squared entries sum to 8 / 16 =
        // 0.5.
        const double s = std::sqrt(2.0 * ss);
        // Gives both translation rows unit length: with 4 points c is 0.5, and four times 0.25 is
        // 1.
        const double c = 1.0 / std::sqrt(static_cast<double>(p));
        // The station entries supply the other half of the rotation row's squared length. Without
        // direction stations the value is infinite, but the loop that would store it does not run.
        const double w = 1.0 / std::sqrt(2.0 * DirStaNum);
        // Four rows are laid out whatever RowNumGT says. The code relies on the matrix starting at
        // zero, because for instance the station columns of the translation and scale rows are
        // never written.
        RowMatrix G(4, n);
        for (int i = 0; i < p; ++i) {
            G[0][2 * i] = c;
            G[1][2 * i + 1] = c;
            G[2][2 * i] = -(ApproxCoords[i]->Y - ym) / s;
            G[2][2 * i + 1] = (ApproxCoords[i]->X - xm) / s;
            G[3][2 * i] = (ApproxCoords[i]->X - xm) / s;
            G[3][2 * i + 1] = (ApproxCoords[i]->Y - ym) / s;
        }
        for (int j = 0; j < DirStaNum; ++j) G[2][2 * p + j] = w;
        std::vector<double> out(static_cast<std::size_t>(n) * (n + 1) / 2);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                double sum = 0.0;
                // Only the first RowNumGT rows enter, so the scale row is filled but left out once
                // distances exist. The rows are added in ascending order, which fixes the rounding
                // of the sum.
                for (int r = 0; r < RowNumGT; ++r) sum += G[r][i] * G[r][j];
                out[Ix(i, j)] = sum;
            }
        return out;
    }

    // Adds the datum term after the base has formed both groups. A free network's normal matrix is
    // rank deficient, and this term is what makes it invertible. BTPBDir and BTPBSid stay without
    // it, so the variance estimation sees the pure observation parts.
    bool CalBTPB() override {
        if (!DenseParamPlaneAdjust::CalBTPB()) return false;
        const auto g = DatumProduct();
        // The term is added to the finished sum of directions and distances. Adding it to one
        // group first could round differently and break the bitwise comparison.
        for (std::size_t k = 0; k < BTPB.size(); ++k) BTPB[k] = BTPB[k] + g[k];
        return true;
    }
    // Ignores unitWeightType and always estimates from the residuals. The datum rows count as
    // extra redundancy: 5 points, 3 stations, 12 directions, 4 distances and 3 rows give 3 - 10 -
    // 3 + 4 + 12 = 6. Without redundancy the result is 0.
    void CalUnitWeight() override {
        const int r = RowNumGT - 2 * UknPNum - DirStaNum + SidNum + DirNum;
        UnitWeight = r > 0 ? std::sqrt((PvvSid + PvvDir) / r) : 0.0;
    }
    void CalQxx() override {
        // This datum product uses the final coordinates. The one contained in InvBTPB was formed
        // before the last correction was applied, so the two can differ slightly.
        const auto ggt = DatumProduct();
        const int m = N();
        CMatrix Q(m, m), H(m, m);
        // Both packed triangles are expanded to full squares, since the CMatrix products need
        // every element; Ix maps (i, j) and (j, i) to the same place.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                Q.SetElement(i, j, InvBTPB[Ix(i, j)]);
                H.SetElement(i, j, ggt[Ix(i, j)]);
            }
        const CMatrix T = Q * H;
        const CMatrix U = T * Q;
        Qxx.assign(InvBTPB.size(), 0.0);
        // Only the lower triangle is kept. The two dense products may round mirrored elements
        // differently, so the choice of triangle is part of the reference.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j) Qxx[Ix(i, j)] = Q.GetElement(i, j) - U.GetElement(i, j);
    }

    // Number of datum rows in use, 3 or 4. The constructor sets it before any method reads it.
    int RowNumGT = 3;
};

/// The stated estimation loop over a dense adjuster, with the dense products of the estimates.
template <class Base>
class DenseHelmert : public Base {
public:
    // One limit serves twice: the base takes it as the cap on solutions within an adjustment,
    // MaxIterTimes as the cap on rounds of variance estimation.
    DenseHelmert(AdjustInitDataInfo* data, std::vector<Point2D*> approx, SideMSEType s, UnitWeightType u, int limit,
                 bool rigorous)
        : Base(data, std::move(approx), s, u, limit), MaxIterTimes(limit), isRigorous(rigorous) {}

    // Each round adjusts fully, estimates both variance factors and rescales the distance weights
    // if they disagree. It returns false when an adjustment fails or the rounds run out.
    bool LSAdjust(double iterLim) {
        TS.assign(static_cast<std::size_t>(MaxIterTimes), 0.0);
        IterTimes = 0;
        for (;;) {
            // A later round starts from the coordinates of the previous one. CalWeight inside this
            // call does its work once only, so the rescaled distance weights survive.
            if (this->LeastSquareAdjust(iterLim) < 0) return false;
            if (isRigorous)
                Rigorous();
            else
                Simple();
            // Direction weights stay fixed as the yardstick and distance weights follow. With
            // DeltaDir 4 and DeltaDis 1 the ratio is 4, and every distance weight is multiplied by
            // about 4. The small addend belongs to the stated form and must stay for equal bits.
            if (std::fabs(DeltaDir / DeltaDis - 1) > 0.01)
                for (int i = 0; i < this->SidNum; ++i)
                    this->PSid[i][i] = this->PSid[i][i] * (DeltaDir / (DeltaDis + 1e-14));
            ++IterTimes;
            // Checked before TS is written, which keeps the index in range: with a limit of 20,
            // round 20 fills TS[19] and round 21 returns false here.
            if (IterTimes > MaxIterTimes) return false;
            TS[static_cast<std::size_t>(IterTimes - 1)] = std::fabs(DeltaDis / DeltaDir);
            // The same test on the same values as the reweighting, so a round that returns true
            // has not touched the weights. All arrays therefore belong to the weights that are
            // left in PSid.
            if (!(std::fabs(DeltaDir / DeltaDis - 1) > 0.01)) return true;
        }
    }

    // Simplified estimate: each group's weighted square sum is divided by its own redundancy. With
    // 12 directions and t1 = 7.5 the divisor is 4.5.
    void Simple() {
        const int n = this->N();
        double t1 = 0, t2 = 0;
        // For symmetric matrices the trace of the product Q·N equals the sum of the elementwise
        // products, so no matrix product is needed. The loops run over the full square, row by
        // row, and count each off-diagonal element twice.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) t1 += this->InvBTPB[Ix(i, j)] * this->BTPBDir[Ix(i, j)];
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) t2 += this->InvBTPB[Ix(i, j)] * this->BTPBSid[Ix(i, j)];
        DeltaDir = this->PvvDir / (this->DirNum - t1);
        DeltaDis = this->PvvSid / (this->SidNum - t2);
        // The simplified form has no coefficient matrix; zeros are what the test expects in
        // SMatrix then.
        S = {0, 0, 0, 0};
    }

    // Strict estimate: sets up the 2×2 system that links both variance factors to both square sums
    // and solves it through the inverse.
    void Rigorous() {
        const int n = this->N();
        CMatrix Q(n, n), N1(n, n), N2(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Q.SetElement(i, j, this->InvBTPB[Ix(i, j)]);
                N1.SetElement(i, j, this->BTPBDir[Ix(i, j)]);
                N2.SetElement(i, j, this->BTPBSid[Ix(i, j)]);
            }
        // Both traces and all product traces below derive from these two matrices. They are not
        // symmetric, so the elementwise shortcut of Simple does not carry over to AA, BB and AB.
        const CMatrix A = Q * N1, B = Q * N2;
        const CMatrix AB = A * B, AA = A * A, BB = B * B;
        const double s11 = this->DirNum - 2 * A.Trace() + AA.Trace();
        // One value serves both off-diagonal places, because the trace of A·B equals the trace of
        // B·A.
        const double s12 = AB.Trace();
        const double s22 = this->SidNum - 2 * B.Trace() + BB.Trace();
        S = {s11, s12, s12, s22};
        CMatrix inv(2, 2);
        inv.SetElement(0, 0, s11);
        inv.SetElement(0, 1, s12);
        inv.SetElement(1, 0, s12);
        inv.SetElement(1, 1, s22);
        // ASSERT_TRUE returns from the enclosing function, which must therefore be void.
        ASSERT_TRUE(inv.InvertGaussJordan());
        DeltaDir = inv.GetElement(0, 0) * this->PvvDir + inv.GetElement(0, 1) * this->PvvSid;
        DeltaDis = inv.GetElement(1, 0) * this->PvvDir + inv.GetElement(1, 1) * this->PvvSid;
    }

    int MaxIterTimes;
    bool isRigorous;
    // Estimated variance factors of directions and distances from the latest round; LSAdjust looks
    // only at their ratio.
    double DeltaDir = 0, DeltaDis = 0;
    int IterTimes = 0;
    // One ratio |DeltaDis / DeltaDir| per round. It is sized for the maximum, so only the first
    // IterTimes entries carry results.
    std::vector<double> TS;
    // The 2×2 coefficient matrix row by row: s11, s12, s12, s22.
    std::vector<double> S;
};

/// Compares the fast adjuster with the dense reference after both adjusted. `cofactorTol`: 0 for bit for
/// bit, otherwise the tolerance of Qxx relative to its largest element.
template <class Dense>
void Compare(ParamPlaneAdjust& fast, Dense& ref, const Net& net, const std::vector<std::unique_ptr<Point2D>>& densePts,
             double cofactorTol) {
    // The number of unknowns is settled first, because the loops below index the columns of both
    // sides with n.
    const int n = ref.N();
    ASSERT_EQ(2 * fast.UknPNum + fast.DirStaNum, n);
    // Each adjuster moved its own set of points in place, so these are the adjusted coordinates,
    // not the starting ones.
    for (std::size_t i = 0; i < net.points.size(); ++i) {
        EXPECT_BITS(net.points[i]->X, densePts[i]->X);
        EXPECT_BITS(net.points[i]->Y, densePts[i]->Y);
    }
    // The engine holds one weight per observation where the reference has a diagonal matrix.
    // Design rows are compared in every column, including those that must be zero.
    for (int k = 0; k < fast.DirNum; ++k) {
        EXPECT_BITS(fast.PDir[k], ref.PDir[k][k]);
        EXPECT_BITS(fast.LDir[k], ref.LDir[k]);
        EXPECT_BITS(fast.VDir[k], ref.VDir[k]);
        for (int j = 0; j < n; ++j) ASSERT_TRUE(SameBits(fast.BDir.Get(k, j), ref.BDir[k][j])) << k << "," << j;
    }
    for (int k = 0; k < fast.SidNum; ++k) {
        EXPECT_BITS(fast.PSid[k], ref.PSid[k][k]);
        EXPECT_BITS(fast.LSid[k], ref.LSid[k]);
        EXPECT_BITS(fast.VSid[k], ref.VSid[k]);
        for (int j = 0; j < n; ++j) ASSERT_TRUE(SameBits(fast.BSid.Get(k, j), ref.BSid[k][j])) << k << "," << j;
    }
    // A fatal check inside a lambda leaves only the lambda. Each array thus stops at its first
    // difference while the following arrays are still compared.
    auto samePacked = [](const std::vector<double>& a, const std::vector<double>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(SameBits(a[i], b[i])) << what << " at " << i;
    };
    // The order follows the calculation from group matrices to corrections, so the first name
    // reported shows the stage at which the two sides part.
    samePacked(fast.BTPBDir, ref.BTPBDir, "BTPBDir");
    samePacked(fast.BTPBSid, ref.BTPBSid, "BTPBSid");
    samePacked(fast.BTPB, ref.BTPB, "BTPB");
    samePacked(fast.InvBTPB, ref.InvBTPB, "InvBTPB");
    samePacked(fast.BTPL, ref.BTPL, "BTPL");
    samePacked(fast.DX, ref.DX, "DX");
    EXPECT_BITS(fast.PvvDir, ref.PvvDir);
    EXPECT_BITS(fast.PvvSid, ref.PvvSid);
    EXPECT_BITS(fast.UnitWeight, ref.UnitWeight);

    Owned<PointAccuracy> pts;
    // The accuracy calls come before the Qxx checks because the reference fills Qxx on first use;
    // before that it is empty.
    fast.CalPointAccuracy(pts.v);
    const auto rpts = ref.CalPointAccuracy();
    ASSERT_EQ(fast.Qxx.size(), ref.Qxx.size());
    double largest = 0.0;
    // The largest element turns the relative tolerance into an absolute one: with 4 and 1e-12 each
    // element may deviate by 4e-12.
    for (double q : ref.Qxx) largest = std::max(largest, std::fabs(q));
    for (std::size_t i = 0; i < ref.Qxx.size(); ++i) {
        if (cofactorTol == 0.0)
            ASSERT_TRUE(SameBits(fast.Qxx[i], ref.Qxx[i])) << "Qxx at " << i;
        else
            ASSERT_NEAR(fast.Qxx[i], ref.Qxx[i], cofactorTol * largest) << "Qxx at " << i;
    }
    // Figures built on Qxx: square roots of its elements, so within the same relative tolerance.
    auto close = [cofactorTol](double a, double b, const char* what, const std::string& name) {
        // cofactorTol acts only as a switch here. The limit is 1e-9 absolute for figures up to 1
        // and 1e-9 relative above that.
        if (cofactorTol == 0.0)
            EXPECT_BITS(a, b) << what << name;
        else
            EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << what << name;
    };
    ASSERT_EQ(pts.v.size(), rpts.size());
    for (std::size_t i = 0; i < rpts.size(); ++i) {
        // Coordinates do not depend on Qxx, so they must match in every bit even where the figures
        // below have a tolerance.
        EXPECT_BITS(pts.v[i]->X, rpts[i].X);
        EXPECT_BITS(pts.v[i]->Y, rpts[i].Y);
        for (auto [a, b] : {std::pair{pts.v[i]->Mx, rpts[i].Mx}, {pts.v[i]->My, rpts[i].My}, {pts.v[i]->Mp, rpts[i].Mp},
                            {pts.v[i]->E, rpts[i].E}, {pts.v[i]->F, rpts[i].F}})
            close(a, b, "point ", rpts[i].PName);
    }
    // Directions and distances use InvBTPB and the weights: bit for bit in every form.
    Owned<DirectAccuaracy> dirs;
    fast.CalDirAcy(dirs.v);
    const auto rdirs = ref.CalDirAcy();
    ASSERT_EQ(dirs.v.size(), rdirs.size());
    for (std::size_t i = 0; i < rdirs.size(); ++i)
        for (auto [a, b] : {std::pair{dirs.v[i]->V, rdirs[i].V}, {dirs.v[i]->Rlt, rdirs[i].Rlt}, {dirs.v[i]->M, rdirs[i].M},
                            {dirs.v[i]->Ri, rdirs[i].Ri}})
            EXPECT_BITS(a, b) << " direction " << i;
    Owned<SideAccuracy> sids;
    fast.CalSidAcy(sids.v);
    const auto rsids = ref.CalSidAcy();
    ASSERT_EQ(sids.v.size(), rsids.size());
    for (std::size_t i = 0; i < rsids.size(); ++i)
        for (auto [a, b] : {std::pair{sids.v[i]->V, rsids[i].V}, {sids.v[i]->Rlt, rsids[i].Rlt}, {sids.v[i]->M, rsids[i].M},
                            {sids.v[i]->Ri, rsids[i].Ri}})
            EXPECT_BITS(a, b) << " distance " << i;
    Owned<RelativeAccuracy> rel;
    fast.CalRelAcyByObs(rel.v);
    std::vector<std::pair<std::string, std::string>> pairs;
    Owned<SPEPName> names;
    // The engine's own list of pairs drives the reference, so entry i on both sides is taken to be
    // the same pair of points.
    names.v = fast.SrchRelAcyPName();
    for (const SPEPName* p : names.v) pairs.emplace_back(p->SPName, p->EPName);
    const auto rrel = ref.CalRelAcy(pairs);
    ASSERT_EQ(rel.v.size(), rrel.size());
    for (std::size_t i = 0; i < rrel.size(); ++i) {
        // Azimuth and distance come from the coordinates alone and are compared bitwise; the five
        // figures below rest on Qxx and go through close.
        EXPECT_BITS(rel.v[i]->A, rrel[i].A);
        EXPECT_BITS(rel.v[i]->S, rrel[i].S);
        for (auto [a, b] : {std::pair{rel.v[i]->MA, rrel[i].MA}, {rel.v[i]->MS, rrel[i].MS}, {rel.v[i]->M, rrel[i].M},
                            {rel.v[i]->E, rrel[i].E}, {rel.v[i]->F, rrel[i].F}})
            close(a, b, "pair from ", rrel[i].SP);
    }
}

struct DenseCase {
    const char* name;
    // A zero in rows alone selects the block network; cols is then not read.
    int rows, cols;  // 0: the block network
    // With dirNoise at 0 no noise is added at all, whatever sideNoise says.
    double dirNoise, sideNoise;
    SideMSEType side;
};

// Called anew for each comparison, since an adjuster moves the points of the network it is given.
// The same case passes the same arguments each time.
Net MakeNet(const DenseCase& c) {
    Net net = c.rows ? PlaneTestNets::Grid(c.rows, c.cols, 0.05) : PlaneTestNets::Block();
    if (c.dirNoise > 0) PlaneTestNets::AddNoise(*net.data, c.dirNoise, c.sideNoise, 23);
    return net;
}

// Lends the points in unchanged order without giving up ownership; the vector passed in must
// outlive the adjuster that gets the result.
std::vector<Point2D*> Raw(const std::vector<std::unique_ptr<Point2D>>& pts) {
    std::vector<Point2D*> out;
    for (const auto& p : pts) out.push_back(p.get());
    return out;
}

class DerivedDenseVersusFast : public ::testing::TestWithParam<DenseCase> {};

}  // namespace

TEST_P(DerivedDenseVersusFast, FreeNetwork) {
    const DenseCase c = GetParam();
    Net net = MakeNet(c);
    // The copy has to be taken before the engine runs, so that both sides start from the same
    // approximate coordinates.
    auto densePts = net.CopyPoints();
    FreeNetPlaneAdjust fast(net.data.get(), net.Approx(), c.side, UnitWeightType::UWPriori, 10);
    DenseFreeNet ref(net.data.get(), Raw(densePts), c.side, UnitWeightType::UWPriori, 10);
    ASSERT_TRUE(fast.LeastSquareAdjust(0.001)) << GbkToUtf8(fast.ErrorMsg);
    // The reference returns the number of solutions or -1, unlike the engine call above, which is
    // tested as a truth value.
    ASSERT_GT(ref.LeastSquareAdjust(0.001), 0);
    Compare(fast, ref, net, densePts, 1e-12);
    auto rec = fast.CalParaAcy();
    // Observations minus unknowns plus datum rows, the same redundancy that DenseFreeNet divides
    // by. UknPNum counts all points here.
    EXPECT_EQ(rec->R, ref.DirNum + ref.SidNum - 2 * ref.UknPNum - ref.DirStaNum + ref.RowNumGT);
}

TEST_P(DerivedDenseVersusFast, HelmertBothFormsOnBothNetworks) {
    const DenseCase c = GetParam();
    for (bool rigorous : {false, true}) {
        {
            Net net = MakeNet(c);
            auto densePts = net.CopyPoints();
            HelmertPlaneVarianceEstimation fast(net.data.get(), net.Approx(), c.side, UnitWeightType::UWPosterior, 20, rigorous);
            DenseHelmert<DenseReference::DenseParamPlaneAdjust> ref(net.data.get(), Raw(densePts), c.side,
                                                                     UnitWeightType::UWPosterior, 20, rigorous);
            ASSERT_TRUE(fast.LSAdjust(0.001)) << GbkToUtf8(fast.ErrorMsg);
            ASSERT_TRUE(ref.LSAdjust(0.001));
            // With a single round the distance weights would never have been rescaled, and the
            // comparison would not cover that branch.
            EXPECT_GT(ref.IterTimes, 1) << "the a-priori proportion is off";
            // Fatal, because the loop below indexes both TS vectors up to this count.
            ASSERT_EQ(fast.IterTimes, ref.IterTimes);
            ASSERT_EQ(fast.TS.size(), static_cast<std::size_t>(ref.IterTimes));
            for (int i = 0; i < ref.IterTimes; ++i) EXPECT_BITS(fast.TS[i], ref.TS[i]);
            EXPECT_BITS(fast.DeltaDir, ref.DeltaDir);
            EXPECT_BITS(fast.DeltaDis, ref.DeltaDis);
            // Maps the flat row order to row and column: k = 2 gives row 1, column 0.
            for (int k = 0; k < 4; ++k) EXPECT_BITS(fast.SMatrix[k / 2][k % 2], ref.S[static_cast<std::size_t>(k)]);
            Compare(fast, ref, net, densePts, 0.0);
        }
        {
            Net net = MakeNet(c);
            auto densePts = net.CopyPoints();
            HelmertFreeNetPlaneAdjust fast(net.data.get(), net.Approx(), c.side, UnitWeightType::UWPosterior, 20, rigorous);
            // The estimation loop reaches the free-network overrides through the virtual calls of
            // LeastSquareAdjust. Its traces thus combine an inverse that contains the datum term
            // with group matrices that do not.
            DenseHelmert<DenseFreeNet> ref(net.data.get(), Raw(densePts), c.side, UnitWeightType::UWPosterior, 20, rigorous);
            ASSERT_TRUE(fast.LSAdjust(0.001)) << GbkToUtf8(fast.ErrorMsg);
            ASSERT_TRUE(ref.LSAdjust(0.001));
            ASSERT_EQ(fast.IterTimes, ref.IterTimes);
            ASSERT_EQ(fast.TS.size(), static_cast<std::size_t>(ref.IterTimes));
            for (int i = 0; i < ref.IterTimes; ++i) EXPECT_BITS(fast.TS[i], ref.TS[i]);
            EXPECT_BITS(fast.DeltaDir, ref.DeltaDir);
            EXPECT_BITS(fast.DeltaDis, ref.DeltaDis);
            Compare(fast, ref, net, densePts, 1e-12);
        }
    }
}

// The lambda makes the case name the suffix of the test name. GoogleTest needs these names unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    SmallNetworks, DerivedDenseVersusFast,
    ::testing::Values(DenseCase{"BlockNoisy", 0, 0, 1.5, 5.0, SideMSEType::SMLinear},
                      DenseCase{"BlockNoisySqrt", 0, 0, 2.0, 6.0, SideMSEType::SMSQRT},
                      DenseCase{"Grid4x5Noisy", 4, 5, 1.0, 4.0, SideMSEType::SMSQRT}),
    [](const ::testing::TestParamInfo<DenseCase>& i) { return std::string(i.param.name); });

// The stated free network does not converge when one station's directions differ in weight; the engine's
// weighted orientations do, and on the same network with equal weights both agree bit for bit (above).
TEST(DerivedDenseVersusFast, UnequalDirectionWeightsDefeatTheStatedFormOnly) {
    Net net = PlaneTestNets::Block();
    PlaneTestNets::AddNoise(*net.data, 3.0, 2.0, 5);
    // Weights go with the inverse square of MSErr, so 10.0 here against 0.5 on the next line means
    // a factor of (10 / 0.5)² = 400 between the two directions.
    net.data->ObserverValues[2]->DirValues[1]->MSErr = 10.0;
    net.data->ObserverValues[0]->DirValues[0]->MSErr = 0.5;
    auto densePts = net.CopyPoints();
    // Works on the copied points, so whatever it does to them leaves the engine's starting
    // coordinates alone.
    DenseFreeNet ref(net.data.get(), Raw(densePts), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 30);
    EXPECT_LT(ref.LeastSquareAdjust(0.001), 0) << "the stated form turns the network every solution";
    FreeNetPlaneAdjust fast(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 30);
    EXPECT_TRUE(fast.LeastSquareAdjust(0.001)) << GbkToUtf8(fast.ErrorMsg);
    // Starts from the points that the previous adjuster has already moved, not from the original
    // approximations.
    HelmertFreeNetPlaneAdjust helmert(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 30,
                                      true);
    EXPECT_TRUE(helmert.LSAdjust(0.001)) << GbkToUtf8(helmert.ErrorMsg);
}
