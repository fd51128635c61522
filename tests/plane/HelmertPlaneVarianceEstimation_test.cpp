// Helmert variance component estimation (simplified and rigorous, parametric and free network): the loop
// and its limits, the weights, the estimates against the dense products of the stated form bit for bit,
// and the mended failures (one observation group, a singular or non-positive estimate).
#include "plane/HelmertPlaneVarianceEstimation.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DerivedFixtures.h"
#include "PlaneTestNets.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"

using namespace Quenor_Engine;
using namespace DerivedFixtures;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const Truth kBlock = PlaneFixtures::Block();

/// Noisy block network whose distance errors are a-priori too small by a factor 2.5 (so the estimation
/// needs several cycles).
Net Noisy(unsigned seed = 3, const std::vector<std::string>& known = {"A", "K"}) {
    Options o;
    o.dirNoise = 2.0;
    o.sideNoise = 5.0;
    o.seed = seed;
    return Make(kBlock, BlockPlans(kBlock), known, o);
}

std::unique_ptr<HelmertPlaneVarianceEstimation> Make(Net& net, bool freeNet, bool rigorous, int limit = 20,
                                                     UnitWeightType uw = UnitWeightType::UWPosterior) {
    if (freeNet)
        return std::make_unique<HelmertFreeNetPlaneAdjust>(net.data.get(), net.approx, SideMSEType::SMLinear, uw, limit,
                                                           rigorous);
    return std::make_unique<HelmertPlaneVarianceEstimation>(net.data.get(), net.approx, SideMSEType::SMLinear, uw,
                                                            limit, rigorous);
}

struct Form {
    bool freeNet;
    bool rigorous;
};
const Form kForms[] = {{false, false}, {false, true}, {true, false}, {true, true}};

}  // namespace

TEST(HelmertEstimation, CyclesStopWithinOnePercentAndDistanceWeightsCarryTheRatios) {
    for (const Form f : kForms) {
        Net net = Noisy();
        auto adj = Make(net, f.freeNet, f.rigorous);
        ASSERT_TRUE(adj->LSAdjust(1e-3)) << GbkToUtf8(adj->ErrorMsg);
        EXPECT_TRUE(adj->IsEstimated());
        ASSERT_GE(adj->IterTimes, 2) << "the a-priori proportion is off";
        ASSERT_EQ(adj->TS.size(), static_cast<std::size_t>(adj->IterTimes));
        const double last = adj->TS[static_cast<std::size_t>(adj->IterTimes - 1)];
        EXPECT_GE(last, 1 / 1.01);
        EXPECT_LE(last, 1 / 0.99);
        EXPECT_LE(std::fabs(adj->DeltaDir / adj->DeltaDis - 1.0), 0.01);
        ASSERT_EQ(adj->Wcita.size(), 2u);
        EXPECT_EQ(adj->Wcita[0], adj->PvvDir);
        EXPECT_EQ(adj->Wcita[1], adj->PvvSid);
        // The direction weights are the a-priori ones; every distance weight changed by the same factor.
        for (double p : adj->PDir) EXPECT_EQ(p, 1.0);
        const double prior0 = adj->CalDistanceWeight(2.0, 2.0, 2.0, adj->SidObsList[0]->SideValue);
        const double factor = adj->PSid[0] / prior0;
        EXPECT_LT(factor, 0.5) << "distances were weighted too high";
        for (int i = 0; i < adj->SidNum; ++i) {
            const double prior = adj->CalDistanceWeight(2.0, 2.0, 2.0, adj->SidObsList[static_cast<std::size_t>(i)]->SideValue);
            EXPECT_NEAR(adj->PSid[static_cast<std::size_t>(i)] / prior, factor, 1e-12 * factor);
        }
        if (f.rigorous) {
            EXPECT_EQ(adj->SMatrix[0][1], adj->SMatrix[1][0]);
            EXPECT_GT(adj->SMatrix[0][0], 0.0);
        } else {
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c) EXPECT_EQ(adj->SMatrix[r][c], 0.0);
        }
    }
}

// LSAdjust is the stated loop over the engine's own steps: a manual transcription on a twin network gives
// the same weights, estimates and ratios, bit for bit (the distance weights after k rescalings are the
// a-priori ones times the k factors DeltaDir/(DeltaDis + 1e-14)).
TEST(HelmertEstimation, LoopEqualsTheStatedSequenceOfSteps) {
    for (const Form f : kForms) {
        Net a = Noisy(5), b = Noisy(5);
        auto loop = Make(a, f.freeNet, f.rigorous);
        auto steps = Make(b, f.freeNet, f.rigorous);
        ASSERT_TRUE(loop->LSAdjust(1e-3)) << GbkToUtf8(loop->ErrorMsg);
        std::vector<double> ts;
        std::vector<double> prior;
        for (;;) {
            ASSERT_TRUE(steps->LeastSquareAdjust(1e-3));
            if (prior.empty()) prior = steps->PSid;
            ASSERT_TRUE(f.rigorous ? steps->Cal_RigorousDelta0() : steps->Cal_SimpleDelta0());
            const bool disagree = std::fabs(steps->DeltaDir / steps->DeltaDis - 1.0) > 0.01;
            if (disagree) {
                const double c = steps->DeltaDir / (steps->DeltaDis + 1e-14);
                for (double& p : prior) p = p * c;
                steps->CalNewWeight();
            }
            ts.push_back(std::fabs(steps->DeltaDis / steps->DeltaDir));
            if (!disagree) break;
            ASSERT_LT(ts.size(), 20u);
        }
        ASSERT_EQ(static_cast<int>(ts.size()), loop->IterTimes);
        for (std::size_t i = 0; i < ts.size(); ++i) EXPECT_TRUE(SameBits(ts[i], loop->TS[i])) << i;
        EXPECT_TRUE(SameBits(loop->DeltaDir, steps->DeltaDir));
        EXPECT_TRUE(SameBits(loop->DeltaDis, steps->DeltaDis));
        for (int i = 0; i < loop->SidNum; ++i) {
            EXPECT_TRUE(SameBits(loop->PSid[static_cast<std::size_t>(i)], steps->PSid[static_cast<std::size_t>(i)]));
            EXPECT_TRUE(SameBits(loop->PSid[static_cast<std::size_t>(i)], prior[static_cast<std::size_t>(i)]));
        }
        for (std::size_t i = 0; i < a.approx.size(); ++i) EXPECT_TRUE(SameBits(a.approx[i]->X, b.approx[i]->X));
    }
}

// The estimates against the dense products of the stated form (unpacked Q, N₁, N₂, CMatrix products and
// traces, the full double sum of the simplified form), bit for bit.
TEST(HelmertEstimation, EstimatesEqualTheDenseProductsBitForBit) {
    for (const Form f : kForms) {
        Net net = Noisy(7);
        auto adj = Make(net, f.freeNet, f.rigorous);
        ASSERT_TRUE(adj->LeastSquareAdjust(1e-3));
        ASSERT_TRUE(f.rigorous ? adj->Cal_RigorousDelta0() : adj->Cal_SimpleDelta0());
        const int n = 2 * adj->UknPNum + adj->DirStaNum;
        auto at = [](const std::vector<double>& p, int i, int j) {
            return p[static_cast<std::size_t>(ParamPlaneAdjust::GetIndex(i, j))];
        };
        double dir = 0, dis = 0;
        if (!f.rigorous) {
            double t1 = 0.0, t2 = 0.0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) t1 += at(adj->InvBTPB, i, j) * at(adj->BTPBDir, i, j);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) t2 += at(adj->InvBTPB, i, j) * at(adj->BTPBSid, i, j);
            dir = adj->PvvDir / (adj->DirNum - t1);
            dis = adj->PvvSid / (adj->SidNum - t2);
        } else {
            CMatrix Q(n, n), N1(n, n), N2(n, n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    Q.SetElement(i, j, at(adj->InvBTPB, i, j));
                    N1.SetElement(i, j, at(adj->BTPBDir, i, j));
                    N2.SetElement(i, j, at(adj->BTPBSid, i, j));
                }
            const CMatrix A = Q * N1, B = Q * N2;
            const double s11 = adj->DirNum - 2 * A.Trace() + (A * A).Trace();
            const double s12 = (A * B).Trace();
            const double s22 = adj->SidNum - 2 * B.Trace() + (B * B).Trace();
            EXPECT_TRUE(SameBits(adj->SMatrix[0][0], s11));
            EXPECT_TRUE(SameBits(adj->SMatrix[0][1], s12));
            EXPECT_TRUE(SameBits(adj->SMatrix[1][1], s22));
            CMatrix S(2, 2);
            S.SetElement(0, 0, s11);
            S.SetElement(0, 1, s12);
            S.SetElement(1, 0, s12);
            S.SetElement(1, 1, s22);
            ASSERT_TRUE(S.InvertGaussJordan());
            dir = S.GetElement(0, 0) * adj->PvvDir + S.GetElement(0, 1) * adj->PvvSid;
            dis = S.GetElement(1, 0) * adj->PvvDir + S.GetElement(1, 1) * adj->PvvSid;
        }
        EXPECT_TRUE(SameBits(adj->DeltaDir, dir)) << adj->DeltaDir << " " << dir;
        EXPECT_TRUE(SameBits(adj->DeltaDis, dis)) << adj->DeltaDis << " " << dis;
    }
}

TEST(HelmertEstimation, ProportionAlreadyRightGivesOneCycleAndUnchangedWeights) {
    for (const Form f : kForms) {
        Net first = Noisy(9);
        auto adj = Make(first, f.freeNet, f.rigorous);
        ASSERT_TRUE(adj->LSAdjust(1e-3));
        const double factor = adj->PSid[0] / adj->CalDistanceWeight(2.0, 2.0, 2.0, adj->SidObsList[0]->SideValue);
        // The same observations with the distance errors the estimation found.
        Net again = Noisy(9);
        for (auto& st : again.data->ObserverValues)
            for (auto& s : st->SideValus) {
                s->FixedErr = 2.0 / std::sqrt(factor);
                s->ScaledErr = 2.0 / std::sqrt(factor);
            }
        auto once = Make(again, f.freeNet, f.rigorous);
        ASSERT_TRUE(once->LSAdjust(1e-3));
        const std::vector<double> prior = [&] {
            std::vector<double> p;
            for (const auto* s : once->SidObsList) p.push_back(once->CalDistanceWeight(2.0, s->FixedErr, s->ScaledErr, s->SideValue));
            return p;
        }();
        EXPECT_EQ(once->IterTimes, 1);
        EXPECT_EQ(once->PSid, prior);
        EXPECT_GT(once->TS[0], 1 / 1.01);
        EXPECT_LT(once->TS[0], 1 / 0.99);
        EXPECT_EQ(once->TS.size(), 1u);
    }
}

TEST(HelmertEstimation, TooManyCyclesFailAfterOneMoreCycle) {
    for (const Form f : kForms) {
        Net net = Noisy();
        auto adj = Make(net, f.freeNet, f.rigorous, 2);
        EXPECT_FALSE(adj->LSAdjust(1e-3));
        EXPECT_EQ(adj->ErrorMsg, Gbk("最小二乘平差迭代不收敛！"));
        EXPECT_EQ(adj->IterTimes, 3);
        ASSERT_EQ(adj->TS.size(), 2u);
        EXPECT_GT(adj->TS[0], 0.0);
        EXPECT_GT(adj->TS[1], 0.0);
        EXPECT_FALSE(adj->IsEstimated());
        // No cycle is allowed at all.
        Net none = Noisy();
        auto zero = Make(none, f.freeNet, f.rigorous, 0);
        EXPECT_FALSE(zero->LSAdjust(1e-3));
        EXPECT_EQ(zero->ErrorMsg, Gbk("最小二乘平差迭代不收敛！"));
        EXPECT_TRUE(zero->TS.empty());
    }
}

// A second LSAdjust replaces TS and counts its own cycles; it starts from the adjusted coordinates and
// the rescaled weights, which already agree.
TEST(HelmertEstimation, SecondCallReplacesTheHistory) {
    Net net = Noisy();
    auto adj = Make(net, false, false);
    ASSERT_TRUE(adj->LSAdjust(1e-3));
    ASSERT_GT(adj->IterTimes, 1);
    const std::vector<double> weights = adj->PSid;
    ASSERT_TRUE(adj->LSAdjust(1e-3));
    EXPECT_EQ(adj->IterTimes, 1);
    EXPECT_EQ(adj->TS.size(), 1u);
    EXPECT_EQ(adj->PSid, weights);
}

// Mended fault: one observation group only. The simplified form used to succeed with DeltaDis = 0/0 and
// the rigorous one to fail silently; both fail before adjusting, with one message.
TEST(HelmertEstimation, OneObservationGroupFailsWithAMessageBeforeAdjusting) {
    for (const Form f : kForms)
        for (bool directions : {true, false}) {
            Options o;
            o.directions = directions;
            o.distances = !directions;
            Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
            std::vector<double> before;
            for (const Point2D* p : net.approx) before.push_back(p->X + p->Y);
            auto adj = Make(net, f.freeNet, f.rigorous);
            EXPECT_FALSE(adj->LSAdjust(1e-3));
            EXPECT_EQ(adj->ErrorMsg, Gbk("方差分量估计需要方向和边长两类观测值！"));
            EXPECT_EQ(adj->IterTimes, 0);
            for (std::size_t i = 0; i < net.approx.size(); ++i) EXPECT_EQ(net.approx[i]->X + net.approx[i]->Y, before[i]);
        }
}

// Mended fault: a singular rigorous 2×2 matrix gets a message (Q = 0.5, N₁ = N₂ = 1 with one observation
// each: s₁₁ = s₁₂ = s₂₂ = 0.25).
TEST(HelmertEstimation, SingularRigorousMatrixFailsWithAMessage) {
    AdjustInitDataInfo empty;
    HelmertPlaneVarianceEstimation adj(&empty, {}, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 5, true);
    adj.UknPNum = 0;
    adj.DirStaNum = 1;
    adj.DirNum = 1;
    adj.SidNum = 1;
    adj.InvBTPB = {0.5};
    adj.BTPBDir = {1.0};
    adj.BTPBSid = {1.0};
    adj.PvvDir = 1.0;
    adj.PvvSid = 1.0;
    EXPECT_FALSE(adj.Cal_RigorousDelta0());
    EXPECT_EQ(adj.ErrorMsg, Gbk("方差分量估计的系数矩阵奇异，无法估计方差分量！"));
    EXPECT_EQ(adj.SMatrix[0][0], 0.25);
    EXPECT_EQ(adj.SMatrix[0][1], 0.25);
    EXPECT_EQ(adj.SMatrix[1][1], 0.25);
}

// A direction group without redundancy (one direction per station): [pvv] = 0 and no redundancy, so the
// direction variance is rounding noise at best. Every form fails with a clear message instead of rescaling
// by it: the estimate is no positive number, the rigorous matrix is singular, or the weights rescaled by a
// noise estimate leave a normal matrix the solver refuses (which one depends on the rounding noise).
TEST(HelmertEstimation, DirectionGroupWithoutRedundancyFailsClearly) {
    const std::string clear[] = {Gbk("方差分量估计值不是有限正数，无法重新定权！"), Gbk("方差分量估计的系数矩阵奇异，无法估计方差分量！"),
                                 Gbk("法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点")};
    for (const Form f : kForms) {
        Options o;
        o.dirNoise = 2.0;
        o.sideNoise = 2.0;
        Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
        for (auto& st : net.data->ObserverValues) st->DirValues.resize(1);
        auto adj = Make(net, f.freeNet, f.rigorous);
        EXPECT_FALSE(adj->LSAdjust(1e-3)) << adj->DeltaDir;
        EXPECT_TRUE(adj->ErrorMsg == clear[0] || adj->ErrorMsg == clear[1] || adj->ErrorMsg == clear[2])
            << GbkToUtf8(adj->ErrorMsg);
        EXPECT_FALSE(adj->IsEstimated());
    }
}

// The simplified estimate of a group without redundancy is not a positive number: DirNum − tr(Q·N₁) = 0.
TEST(HelmertEstimation, EstimateThatIsNotAPositiveNumberFails) {
    AdjustInitDataInfo empty;
    HelmertPlaneVarianceEstimation adj(&empty, {}, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 5, false);
    adj.UknPNum = 0;
    adj.DirStaNum = 1;
    adj.DirNum = 1;
    adj.SidNum = 2;
    adj.InvBTPB = {1.0};
    adj.BTPBDir = {1.0};
    adj.BTPBSid = {0.5};
    adj.PvvDir = 0.0;
    adj.PvvSid = 3.0;
    ASSERT_TRUE(adj.Cal_SimpleDelta0());
    EXPECT_TRUE(std::isnan(adj.DeltaDir)) << "0/0 as stated";
    EXPECT_EQ(adj.DeltaDis, 3.0 / 1.5);
}

// Error-free observations: every form returns the true coordinates (the free networks up to their datum)
// within 1e-6 m; the estimates are rounding noise and the estimation ends at once, weights unchanged.
TEST(HelmertEstimation, ErrorFreeNetworkAdjustsToTheTruth) {
    for (const Form f : kForms) {
        Options o;
        o.moveKnown = f.freeNet;
        Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
        auto adj = Make(net, f.freeNet, f.rigorous);
        ASSERT_TRUE(adj->LSAdjust(1e-4)) << GbkToUtf8(adj->ErrorMsg);
        EXPECT_EQ(adj->IterTimes, 1);
        if (f.freeNet) {
            EXPECT_LT(ShapeError(net.approx, kBlock, true), 1e-6);
        } else {
            for (const Point2D* p : net.approx) {
                EXPECT_NEAR(p->X, kBlock.at(p->PointName).first, 1e-6) << p->PointName;
                EXPECT_NEAR(p->Y, kBlock.at(p->PointName).second, 1e-6) << p->PointName;
            }
        }
    }
}

TEST(HelmertEstimation, FreeNetMovesKnownPointsAndIsAlwaysAPosteriori) {
    Net net = Noisy(11);
    const double kx = net.approx[1]->X;  // K, a known point, displaced by nothing
    auto adj = Make(net, true, true, 20, UnitWeightType::UWPriori);
    ASSERT_TRUE(adj->LSAdjust(1e-3)) << GbkToUtf8(adj->ErrorMsg);
    EXPECT_NE(net.approx[1]->X, kx);
    auto* fn = static_cast<HelmertFreeNetPlaneAdjust*>(adj.get());
    EXPECT_EQ(fn->RowNumGT, 3);
    const int r = 3 - 2 * fn->UknPNum - fn->DirStaNum + fn->SidNum + fn->DirNum;
    EXPECT_EQ(adj->UnitWeight, std::sqrt((adj->PvvSid + adj->PvvDir) / r));
    auto rec = adj->CalParaAcy();
    EXPECT_EQ(rec->R, r);
    EXPECT_EQ(rec->KnPNum, 2);
    std::vector<PointAccuracy*> pts;
    adj->CalPointAccuracy(pts);
    ASSERT_EQ(pts.size(), 9u);
    for (auto* p : pts) {
        EXPECT_GT(p->Mp, 0.0) << p->PName;
        delete p;
    }
    // The parametric form keeps its known points and gives them zero accuracy.
    Net fixed = Noisy(11);
    auto param = Make(fixed, false, true, 20, UnitWeightType::UWPriori);
    ASSERT_TRUE(param->LSAdjust(1e-3));
    EXPECT_EQ(fixed.approx[1]->X, kx);
    EXPECT_EQ(param->UnitWeight, 2.0);
    param->CalPointAccuracy(pts);
    EXPECT_EQ(pts[0]->Mp, 0.0);
    EXPECT_EQ(pts[1]->Mp, 0.0);
    EXPECT_GT(pts[2]->Mp, 0.0);
    for (auto* p : pts) delete p;
}


// The dense rigorous form's products run on several threads: one and four threads give the same bits (a
// grid large enough for the threaded path, n > 256 unknowns; the sparse path has its own test).
TEST(HelmertEstimation, OneAndSeveralThreadsGiveTheSameBits) {
    const int saved = CMatrix::GetThreadCount();
    std::vector<double> first;
    for (int threads : {1, 4}) {
        CMatrix::SetThreadCount(threads);
        PlaneTestNets::Net net = PlaneTestNets::Grid(9, 12, 0.05);
        PlaneTestNets::AddNoise(*net.data, 1.0, 4.0, 29);
        HelmertFreeNetPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 20,
                                      true);
        // The dense path's threaded products (Auto would take the sparse path at this size).
        adj.SetSolverChoice(SolverChoice::Dense);
        ASSERT_GT(2 * adj.UknPNum + adj.DirStaNum, 256);
        ASSERT_TRUE(adj.LSAdjust(0.001)) << GbkToUtf8(adj.ErrorMsg);
        adj.CalQxx();
        std::vector<double> all = {adj.DeltaDir, adj.DeltaDis, adj.SMatrix[0][0], adj.SMatrix[0][1], adj.SMatrix[1][1]};
        all.insert(all.end(), adj.PSid.begin(), adj.PSid.end());
        all.insert(all.end(), adj.Qxx.begin(), adj.Qxx.end());
        for (const auto& p : net.points) all.push_back(p->X);
        if (first.empty()) {
            first = all;
        } else {
            ASSERT_EQ(all.size(), first.size());
            for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(SameBits(all[i], first[i])) << i;
        }
    }
    CMatrix::SetThreadCount(saved);
}

// A huge iteration limit reserves nothing: TS grows with the cycles (it used to be MaxIterTimes zeros,
// 16 GB for two billion).
TEST(HelmertEstimation, HugeIterationLimitReservesNoMemory) {
    Net net = Noisy();
    auto adj = Make(net, false, true, 2000000000);
    ASSERT_TRUE(adj->LSAdjust(1e-3)) << GbkToUtf8(adj->ErrorMsg);
    EXPECT_EQ(adj->TS.size(), static_cast<std::size_t>(adj->IterTimes));
    EXPECT_LT(adj->TS.capacity(), 1000u);
}
