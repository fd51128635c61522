// The free-network plane adjuster: datum defect, known points adjusted like the others, a-posteriori unit
// weight, redundancy with the datum defect, error-free networks back to the truth up to the datum, the
// weighted orientations of stations with unequal direction weights, and a datum that cannot be built.
#include "plane/FreeNetPlaneAdjust.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DerivedFixtures.h"
#include "foundation/CodePage.h"
#include "plane/ParamPlaneAdjust.h"

using namespace Quenor_Engine;
using namespace DerivedFixtures;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::unique_ptr<FreeNetPlaneAdjust> FreeNet(Net& net, UnitWeightType uw = UnitWeightType::UWPosterior, int limit = 20) {
    return std::make_unique<FreeNetPlaneAdjust>(net.data.get(), net.approx, SideMSEType::SMLinear, uw, limit);
}

/// Largest |Σₖ B(k, i)·P(k)·v(k)| over the unknowns i, both groups: zero at a least-squares solution
/// (with the scale of the largest single term for comparison).
std::pair<double, double> Gradient(const ParamPlaneAdjust& a) {
    const int n = 2 * a.UknPNum + a.DirStaNum;
    std::vector<double> g(static_cast<std::size_t>(n), 0.0);
    double scale = 0.0;
    auto add = [&](const DesignRows& B, const std::vector<double>& P, const std::vector<double>& V) {
        for (int k = 0; k < B.Rows(); ++k)
            for (std::size_t e = B.Start[static_cast<std::size_t>(k)]; e < B.Start[static_cast<std::size_t>(k) + 1]; ++e) {
                const double t = B.Val[e] * P[static_cast<std::size_t>(k)] * V[static_cast<std::size_t>(k)];
                g[static_cast<std::size_t>(B.Col[e])] += t;
                scale = std::max(scale, std::fabs(t));
            }
    };
    add(a.BDir, a.PDir, a.VDir);
    add(a.BSid, a.PSid, a.VSid);
    double worst = 0.0;
    for (double x : g) worst = std::max(worst, std::fabs(x));
    return {worst, scale};
}

const Truth kBlock = PlaneFixtures::Block();

}  // namespace

TEST(FreeNetPlaneAdjust, DatumDefectIsThreeWithAnyDistanceAndFourWithDirectionsOnly) {
    Options dirsOnly;
    dirsOnly.distances = false;
    Net a = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, dirsOnly);
    EXPECT_EQ(FreeNet(a)->RowNumGT, 4);
    // One distance anywhere (at the last station) makes it 3.
    a.data->ObserverValues.back()->SideValus.push_back(PlaneFixtures::Side(
        a.data->ObserverValues.back()->StationName, "A", PlaneFixtures::Distance(kBlock, a.data->ObserverValues.back()->StationName, "A")));
    EXPECT_EQ(FreeNet(a)->RowNumGT, 3);
    Net b = Make(kBlock, BlockPlans(kBlock), {"A", "K"});
    auto adj = FreeNet(b);
    EXPECT_EQ(adj->RowNumGT, 3);
    EXPECT_EQ(adj->KnPNum, 0);
    EXPECT_EQ(adj->UknPNum, 9);
    EXPECT_EQ(adj->QusiStablePNum, 9);
}

// Error-free observations: the free network has the true shape (after a similarity fit) within 1e-6 m,
// with directions and distances and with directions only; the same networks, started at the true
// coordinates, are solved by them (the first corrections are rounding noise).
TEST(FreeNetPlaneAdjust, ErrorFreeNetworksAdjustToTheTrueShape) {
    for (bool withDistances : {true, false}) {
        Options o;
        o.distances = withDistances;
        o.moveKnown = true;
        Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
        auto adj = FreeNet(net);
        ASSERT_TRUE(adj->LeastSquareAdjust(1e-4)) << GbkToUtf8(adj->ErrorMsg);
        EXPECT_LT(ShapeError(net.approx, kBlock, withDistances), 1e-6) << withDistances;
        EXPECT_LT(adj->UnitWeight, 1e-6);

        o.approxOffset = 0.0;
        o.moveKnown = false;
        Net exact = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
        auto at = FreeNet(exact, UnitWeightType::UWPosterior, 1);
        ASSERT_TRUE(at->LeastSquareAdjust(1e-6)) << GbkToUtf8(at->ErrorMsg);
        for (int i = 0; i < 2 * at->UknPNum; ++i) EXPECT_LT(std::fabs(at->DX[static_cast<std::size_t>(i)]), 1e-6) << i;
        for (const Point2D* p : exact.approx) {
            EXPECT_NEAR(p->X, kBlock.at(p->PointName).first, 1e-6);
            EXPECT_NEAR(p->Y, kBlock.at(p->PointName).second, 1e-6);
        }
    }
}

TEST(FreeNetPlaneAdjust, KnownPointsMoveAndGetAccuracyAndTheRecordCountsTheDefect) {
    Options o;
    o.dirNoise = 1.5;
    o.sideNoise = 2.0;
    o.moveKnown = true;
    Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
    const double ax = net.approx[0]->X;
    auto adj = FreeNet(net, UnitWeightType::UWPriori);
    ASSERT_TRUE(adj->LeastSquareAdjust(1e-4)) << GbkToUtf8(adj->ErrorMsg);
    EXPECT_NE(net.approx[0]->X, ax) << "the known point A is adjusted";
    // A-posteriori whatever was asked for: r = d − 2p − t + m.
    const int r = 3 - 2 * 9 - 9 + adj->SidNum + adj->DirNum;
    EXPECT_EQ(adj->UnitWeight, std::sqrt((adj->PvvSid + adj->PvvDir) / r));
    EXPECT_NE(adj->UnitWeight, 2.0);

    std::vector<PointAccuracy*> pts;
    adj->CalPointAccuracy(pts);
    ASSERT_EQ(pts.size(), 9u);
    for (PointAccuracy* p : pts) {
        EXPECT_GT(p->Mx, 0.0) << p->PName;
        EXPECT_GT(p->E, 0.0) << p->PName;
        delete p;
    }
    auto rec = adj->CalParaAcy();
    EXPECT_EQ(rec->KnPNum, 2);
    EXPECT_EQ(rec->UknPNum, 7);
    EXPECT_EQ(rec->R, r);
    EXPECT_EQ(rec->R, adj->DirNum + adj->SidNum - 2 * 9 - 9 + 3) << "parametric redundancy (all points new) + d";
    EXPECT_EQ(rec->Ri, static_cast<double>(r) / (adj->DirNum + adj->SidNum + 3));
    EXPECT_EQ(rec->PostUW, adj->UnitWeight);
}

// The cofactor matrix through the rank of GGᵀ agrees with the two dense products of the stated form
// within 1e-12 of the largest element, on a real free network.
TEST(FreeNetPlaneAdjust, CofactorMatrixAgreesWithTheDenseProducts) {
    for (bool withDistances : {true, false}) {
        Options o;
        o.dirNoise = 1.0;
        o.sideNoise = 1.0;
        o.distances = withDistances;
        Net net = Make(kBlock, BlockPlans(kBlock), {"A"}, o);
        auto adj = FreeNet(net);
        ASSERT_TRUE(adj->LeastSquareAdjust(1e-4)) << GbkToUtf8(adj->ErrorMsg);
        adj->CalQxx();
        auto ggt = QusiStablePlaneBaseAdjust::Cal_GGT(adj->RowNumGT, net.approx, adj->DirStaNum);
        ASSERT_TRUE(ggt);
        const auto dense = QusiStablePlaneBaseAdjust::Cal_QXX(adj->UknPNum, adj->DirStaNum, adj->InvBTPB.data(), ggt->data());
        ASSERT_EQ(dense.size(), adj->Qxx.size());
        double largest = 0.0;
        for (double x : dense) largest = std::max(largest, std::fabs(x));
        for (std::size_t k = 0; k < dense.size(); ++k) ASSERT_NEAR(adj->Qxx[k], dense[k], 1e-12 * largest) << k;
    }
}

// Mended fault: a station whose directions carry different a-priori errors. With the plain mean as
// approximate orientation every solution turned the network by the same small angle and the adjustment
// ended in "最小二乘平差迭代不收敛！"; with the weighted mean it converges to the weighted least-squares
// solution (BᵀPv = 0, orientation corrections vanish).
TEST(FreeNetPlaneAdjust, UnequalDirectionWeightsAtAStationConverge) {
    for (double limit : {0.01, 1e-4}) {
        Options o;
        o.dirNoise = 3.0;
        o.sideNoise = 1.0;
        Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
        net.data->ObserverValues[2]->DirValues[1]->MSErr = 10.0;
        net.data->ObserverValues[4]->DirValues[0]->MSErr = 0.5;
        auto adj = FreeNet(net, UnitWeightType::UWPosterior, 50);
        ASSERT_TRUE(adj->LeastSquareAdjust(limit)) << GbkToUtf8(adj->ErrorMsg);
        const auto [g, scale] = Gradient(*adj);
        EXPECT_LT(g, 1e-6 * scale);
        for (int s = 0; s < adj->DirStaNum; ++s)
            EXPECT_LT(std::fabs(adj->DX[static_cast<std::size_t>(2 * adj->UknPNum + s)]), 1e-3) << s;
        EXPECT_LT(ShapeError(net.approx, kBlock), 0.01);
    }
}

TEST(FreeNetPlaneAdjust, OrientationsOfEqualWeightStationsAreLeftBitForBit) {
    // Station 0: equal weights; station 1: unequal.
    Net net = Make(kBlock, {{"A", {"B", "D", "E"}}, {"B", {"A", "C", "E"}}}, {});
    net.data->ObserverValues[1]->DirValues[2]->MSErr = 4.0;
    std::vector<SurveyStationDataInfo*> stations = {net.data->ObserverValues[0].get(), net.data->ObserverValues[1].get()};
    const std::vector<double> P = {1.0, 1.0, 1.0, 1.0, 1.0, 0.25};
    std::vector<double> L = {0.3, -0.1, -0.2, 1.25, 0.75, -2.0};
    const std::vector<double> before = L;
    QusiStablePlaneBaseAdjust::CentreOrientations(stations, P, L);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBits(L[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)]));
    const double mean = (1.25 + 0.75 + 0.25 * -2.0) / 2.25;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(L[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)] - mean);
    EXPECT_NEAR(L[3] + L[4] + 0.25 * L[5], 0.0, 1e-15);
}

namespace {
/// A free network whose datum is its first point only (s = 0): the datum matrix cannot be built.
class OnePointDatum : public FreeNetPlaneAdjust {
public:
    using FreeNetPlaneAdjust::FreeNetPlaneAdjust;
    bool CalBTPB() override {
        QusiStablePNum = 1;
        return FreeNetPlaneAdjust::CalBTPB();
    }
};
}  // namespace

TEST(FreeNetPlaneAdjust, DatumThatCannotBeBuiltFailsWithItsMessageAndMovesNothing) {
    Net net = Make(kBlock, BlockPlans(kBlock), {"A"});
    std::vector<std::pair<double, double>> before;
    for (const Point2D* p : net.approx) before.emplace_back(p->X, p->Y);
    OnePointDatum adj(net.data.get(), net.approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    EXPECT_FALSE(adj.LeastSquareAdjust(1e-3));
    EXPECT_EQ(adj.ErrorMsg, Gbk("自由网平差计算附加矩阵GT失败！"));
    EXPECT_FALSE(adj.IsAdjusted());
    for (std::size_t i = 0; i < net.approx.size(); ++i) {
        EXPECT_EQ(net.approx[i]->X, before[i].first);
        EXPECT_EQ(net.approx[i]->Y, before[i].second);
    }
    // Accuracy requests after the failure give empty lists, not figures.
    std::vector<PointAccuracy*> pts;
    adj.CalPointAccuracy(pts);
    EXPECT_TRUE(pts.empty());
}

TEST(FreeNetPlaneAdjust, NoKnownPointIsNeeded) {
    Options o;
    o.dirNoise = 1.0;
    o.sideNoise = 1.0;
    Net net = Make(kBlock, BlockPlans(kBlock), {}, o);
    auto adj = FreeNet(net);
    ASSERT_TRUE(adj->LeastSquareAdjust(1e-3)) << GbkToUtf8(adj->ErrorMsg);
    EXPECT_LT(ShapeError(net.approx, kBlock), 0.01);
    // A parametric adjustment of the same network refuses it.
    Net again = Make(kBlock, BlockPlans(kBlock), {}, o);
    ParamPlaneAdjust param(again.data.get(), again.approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    EXPECT_FALSE(param.LeastSquareAdjust(1e-3));
}

// On noisy networks the coordinate errors (after a rigid fit onto the truth, the free network's datum)
// are consistent with the reported point errors: the mean of error²/Mp² over many networks is near 1.
TEST(FreeNetPlaneAdjust, ErrorsAreConsistentWithTheReportedPointErrors) {
    double sum = 0.0;
    int count = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Options o;
        o.dirNoise = 2.0;
        o.sideNoise = 2.4;  // about the a-priori 2 mm + 2 mm/km at these lengths
        o.seed = seed;
        Net net = Make(kBlock, BlockPlans(kBlock), {}, o);
        FreeNetPlaneAdjust adj(net.data.get(), net.approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 20);
        ASSERT_TRUE(adj.LeastSquareAdjust(1e-4));
        std::vector<PointAccuracy*> pts;
        adj.CalPointAccuracy(pts);
        // Rigid fit of the adjusted points onto the truth.
        double ax = 0, ay = 0, tx = 0, ty = 0;
        for (const Point2D* p : net.approx) {
            ax += p->X / 9;
            ay += p->Y / 9;
            tx += kBlock.at(p->PointName).first / 9;
            ty += kBlock.at(p->PointName).second / 9;
        }
        double sc = 0, ss = 0;
        for (const Point2D* p : net.approx) {
            const double dx = p->X - ax, dy = p->Y - ay;
            const double ex = kBlock.at(p->PointName).first - tx, ey = kBlock.at(p->PointName).second - ty;
            sc += dx * ex + dy * ey;
            ss += dx * ey - dy * ex;
        }
        const double k = std::hypot(sc, ss), c = sc / k, s = ss / k;
        for (std::size_t i = 0; i < net.approx.size(); ++i) {
            const Point2D* p = net.approx[i];
            const double dx = p->X - ax, dy = p->Y - ay;
            const double ex = tx + c * dx - s * dy - kBlock.at(p->PointName).first;
            const double ey = ty + s * dx + c * dy - kBlock.at(p->PointName).second;
            const double mp = pts[i]->Mp / 1000.0;
            sum += (ex * ex + ey * ey) / (mp * mp);
            ++count;
            delete pts[i];
        }
    }
    const double ratio = sum / count;
    RecordProperty("ratio", std::to_string(ratio));
    EXPECT_GT(ratio, 0.4);
    EXPECT_LT(ratio, 1.6);
}
