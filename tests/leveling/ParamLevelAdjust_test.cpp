#include "leveling/ParamLevelAdjust.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "LevelTestUtil.h"
#include "leveling/FreeNetLevelAdjust.h"

using namespace LevelTest;

namespace {

std::vector<std::string> Names(const std::vector<std::unique_ptr<KnownHeightPoint>>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->PName);
    return out;
}

}  // namespace

TEST(ParamLevelAdjust, WorkedNetworkReproducesEveryFigure) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    EXPECT_EQ(Names(adj.ApproxHeights), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(adj.ObsNum, 3);
    EXPECT_EQ(adj.KnownNum, 1);
    EXPECT_EQ(adj.TotalPointNum, 3);
    EXPECT_EQ(adj.ParamNum, 2);
    EXPECT_FALSE(adj.ErrorMsg.has_value());
    EXPECT_EQ(adj.Md, 0.0);

    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ApproxHeights[1]->H, 101.0);
    EXPECT_EQ(adj.ApproxHeights[2]->H, 103.0);
    EXPECT_EQ(adj.L[0], 0.0);
    EXPECT_EQ(adj.L[1], 0.0);
    ExpectRel(0.006, adj.L[2]);
    // N = [[2, −1], [−1, 1.5]] packed
    EXPECT_EQ(adj.BTPB, (std::vector<double>{2.0, -1.0, 1.5}));
    EXPECT_EQ(adj.BTPL[0], 0.0);
    ExpectRel(0.003, adj.BTPL[1]);
    // the packed inverse of N is exact in the stated order
    EXPECT_EQ(adj.Qxx, (std::vector<double>{0.75, 0.5, 1.0}));
    EXPECT_EQ(adj.InvBTPB, adj.Qxx);
    ExpectRel(0.0015, adj.DX[0]);
    ExpectRel(0.003, adj.DX[1]);
    ASSERT_EQ(adj.AdjustedHeights.size(), 3u);
    EXPECT_EQ(adj.AdjustedHeights[0]->H, 100.0);  // the benchmark keeps its height
    ExpectRel(101.0015, adj.AdjustedHeights[1]->H);
    ExpectRel(103.003, adj.AdjustedHeights[2]->H);
    ExpectRel(0.0015, adj.V[0]);
    ExpectRel(0.0015, adj.V[1]);
    ExpectRel(-0.003, adj.V[2]);
    ExpectRel(9e-6, adj.PVV);
    ExpectRel(0.003, adj.Sigma0);
    // The stated order of operations, not the rounded figure.
    EXPECT_EQ(adj.B[0][0], 1.0);
    EXPECT_EQ(adj.B[1][0], -1.0);
    EXPECT_EQ(adj.B[1][1], 1.0);
    EXPECT_EQ(adj.P[2][2], 0.5);
    EXPECT_EQ(adj.P[0][1], 0.0);
}

TEST(ParamLevelAdjust, RepeatedAdjustmentGivesIdenticalResults) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    const std::vector<double> dx = adj.DX, v = adj.V, q = adj.Qxx;
    const double s0 = adj.Sigma0;
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.DX, dx);
    EXPECT_EQ(adj.V, v);
    EXPECT_EQ(adj.Qxx, q);
    EXPECT_EQ(adj.Sigma0, s0);
    EXPECT_EQ(adj.AdjustedHeights.size(), 3u);
}

TEST(ParamLevelAdjust, PointListOrder) {
    // unknown points sorted by name after the benchmarks, which keep their input order
    ParamLevelAdjust adj({Obs("K", "Z", 1, 1), Obs("Z", "Y", 1, 1), Obs("Y", "X", 1, 1), Obs("X", "A", 1, 1)},
                         {Kn("K", 10), Kn("A", 20)}, LWTDistance);
    EXPECT_EQ(Names(adj.ApproxHeights), (std::vector<std::string>{"K", "A", "X", "Y", "Z"}));
    EXPECT_EQ(adj.GetPointNumber("Y"), 3);
    EXPECT_EQ(adj.GetPointNumber("nope"), -1);
    EXPECT_TRUE(ParamLevelAdjust::Contains(adj.ApproxHeights, "X"));
    EXPECT_FALSE(ParamLevelAdjust::Contains(adj.ApproxHeights, "W"));
    EXPECT_EQ(ParamLevelAdjust::GetIndex(2, 1), 4);
    EXPECT_EQ(ParamLevelAdjust::GetIndex(1, 2), 4);
}

TEST(ParamLevelAdjust, NetworkWithoutBenchmarksIsSeededAtZero) {
    ParamLevelAdjust adj({Obs("P", "Q", 1.5, 1), Obs("Q", "R", 2.0, 1), Obs("P", "R", 3.5, 1)}, {}, LWTDistance);
    EXPECT_EQ(adj.ApproxHeights[0]->PName, "P");
    EXPECT_EQ(adj.ApproxHeights[0]->H, 0.0);
    EXPECT_EQ(adj.ApproxHeights[1]->H, NO_HEIGHT);
    ASSERT_TRUE(adj.CalApproxH0());
    EXPECT_EQ(adj.ApproxHeights[1]->H, 1.5);
    EXPECT_EQ(adj.ApproxHeights[2]->H, 3.5);
}

// Z→Y: the seeded point Z sorts after Y. Testing only the last point for "heights already computed"
// skipped the propagation, left Y at −10000000 and reported heights near −5 000 000 m as a success.
TEST(ParamLevelAdjust, SeededPointSortingLastStillPropagates) {
    const std::vector<ElevationDifference> obs = {Obs("Z", "Y", 2.0, 1), Obs("Z", "X", 1.0, 1),
                                                  Obs("X", "Y", 1.006, 1)};
    ParamLevelAdjust fixed(obs, {}, LWTDistance);
    FreeNetLevelAdjust free(obs, {}, LWTDistance);
    for (ParamLevelAdjust* adj : {&fixed, static_cast<ParamLevelAdjust*>(&free)}) {
        SCOPED_TRACE(adj == &fixed ? "parametric" : "free network");
        EXPECT_EQ(Names(adj->ApproxHeights), (std::vector<std::string>{"X", "Y", "Z"}));
        EXPECT_EQ(adj->ApproxHeights[2]->H, 0.0);
        EXPECT_FALSE(adj->HasAllApproxHeights());
        ASSERT_TRUE(adj->CalApproxH0());
        EXPECT_EQ(adj->ApproxHeights[0]->H, 1.0);
        EXPECT_EQ(adj->ApproxHeights[1]->H, 2.0);
        EXPECT_TRUE(adj->HasAllApproxHeights());
    }
    // The free network adjusts it: the 6 mm loop misclosure spreads equally over three 1 km lines and the
    // adjusted heights keep the mean of the approximate ones.
    ASSERT_TRUE(free.LeastSquareAdust());
    double sum = 0.0;
    for (const auto& h : free.AdjustedHeights) sum += h->H;
    ExpectRel(3.0, sum, 1e-12);
    for (double v : free.V) ExpectRel(0.002, std::fabs(v));
    // Without a benchmark the parametric normal matrix is singular (σ0 would use a redundancy one too
    // small, the point errors would be of order 1e5·σ0): a clear failure instead.
    EXPECT_FALSE(fixed.LeastSquareAdust());
    EXPECT_EQ(fixed.ErrorMsg.value_or(""), Gbk("水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差"));
    EXPECT_FALSE(fixed.HasDatum());
    EXPECT_TRUE(free.HasDatum());
}

TEST(ParamLevelAdjust, UnconnectedPointsAreListed) {
    ParamLevelAdjust adj({Obs("A", "B", 1, 1), Obs("M", "N", 1, 1), Obs("N", "L", 1, 1)}, WorkedKn(), LWTDistance);
    EXPECT_FALSE(adj.LeastSquareAdust());
    ASSERT_TRUE(adj.ErrorMsg.has_value());
    EXPECT_EQ(*adj.ErrorMsg, Gbk("下列点无法计算出概略高程:\r\n") + "L,M,N,");
    EXPECT_FALSE(adj.IsAdjusted());
    EXPECT_EQ(adj.CalParaAcy(), nullptr);
    // the reachable point got its height, the others keep the sentinel
    EXPECT_EQ(adj.ApproxHeights[1]->H, 101.0);
    EXPECT_EQ(adj.ApproxHeights[2]->H, NO_HEIGHT);
}

TEST(ParamLevelAdjust, BenchmarkNamedTwiceUsesTheLaterOne) {
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 1.0, 1), Obs("A", "C", 2.0, 1)},
                         {Kn("A", 50.0), Kn("A", 100.0)}, LWTDistance);
    EXPECT_EQ(adj.GetPointNumber("A"), 1);
    EXPECT_EQ(adj.KnownNum, 2);
    ASSERT_TRUE(adj.LeastSquareAdust());
    ExpectRel(101.0, adj.AdjustedHeights[2]->H);
    ExpectRel(102.0, adj.AdjustedHeights[3]->H);
}

TEST(ParamLevelAdjust, StationWeights) {
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1, 12), Obs("B", "C", 1.0, 1, 4), Obs("A", "C", 2.01, 1, 8)},
                         WorkedKn(), LWTStationNumber);
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.P[0][0], 1.0 / 12);
    EXPECT_EQ(adj.P[1][1], 1.0 / 4);
    // a single loop: each line takes its share of the 10 mm misclosure in proportion to its stations
    ExpectRel(0.010 * 12 / 24, adj.V[0], 1e-9);
    ExpectRel(0.010 * 4 / 24, adj.V[1], 1e-9);
    ExpectRel(-0.010 * 8 / 24, adj.V[2], 1e-9);
}

TEST(ParamLevelAdjust, NoRedundancyGivesZeroSigma) {
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 1)}, WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.Sigma0, 0.0);
    EXPECT_EQ(adj.AdjustedHeights[2]->H, 103.0);
}

TEST(ParamLevelAdjust, OnlyBenchmarks) {
    // every point fixed (t = 0): the residuals are the misclosures between benchmarks
    ParamLevelAdjust adj({Obs("A", "B", 1.002, 1), Obs("B", "A", -1.0, 1)}, {Kn("A", 100.0), Kn("B", 101.0)},
                         LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ParamNum, 0);
    ExpectRel(-0.001, adj.V[0]);
    ExpectRel(0.001, adj.Sigma0);
}

TEST(ParamLevelAdjust, BadInputIsRejectedWithAMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* reason;
        std::vector<ElevationDifference> obs;
        std::vector<KnownHeightPoint> kn;
        LevelingWeightType weight;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty network", {}, {}, LWTDistance, Gbk("水准网中没有高差观测值")},
        {"benchmarks only", {}, WorkedKn(), LWTDistance, Gbk("水准网中没有高差观测值")},
        {"NaN height difference",
         {Obs("A", "B", 1, 1), Obs("B", "C", nan, 1)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值不是有限数:\r\n") + "B->C,"},
        {"infinite height difference",
         {Obs("A", "B", inf, 1), Obs("B", "A", -1, 1)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值不是有限数:\r\n") + "A->B,"},
        {"infinite benchmark",
         {Obs("A", "B", 1, 1)},
         {Kn("A", inf)},
         LWTDistance,
         Gbk("下列已知点高程不是有限数:\r\n") + "A,"},
        {"benchmark in the no-height range",
         {Obs("A", "B", 1, 1)},
         {Kn("A", -2000000.0)},
         LWTDistance,
         Gbk("下列已知点高程低于-999999m，不能作为已知高程:\r\n") + "A,"},
        {"zero and negative lengths",
         {Obs("A", "B", 1, 0), Obs("B", "C", 1, 1), Obs("A", "C", 2, -2)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的路线长度不是正数:\r\n") + "A->B,A->C,"},
        {"NaN length", {Obs("A", "B", 1, nan)}, WorkedKn(), LWTDistance,
         Gbk("下列高差观测值的路线长度不是正数:\r\n") + "A->B,"},
        {"zero station count",
         {Obs("A", "B", 1, 1, 0), Obs("B", "C", 1, 1, -3)},
         WorkedKn(),
         LWTStationNumber,
         Gbk("下列高差观测值的测站数不是正数:\r\n") + "A->B,B->C,"},
        {"line from a point to itself",
         {Obs("A", "B", 1, 1), Obs("B", "B", 0.001, 1)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的起点与终点相同:\r\n") + "B->B,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ParamLevelAdjust fixed(c.obs, c.kn, c.weight);
        FreeNetLevelAdjust free(c.obs, c.kn, c.weight);
        for (ParamLevelAdjust* adj : {&fixed, static_cast<ParamLevelAdjust*>(&free)}) {
            EXPECT_FALSE(adj->LeastSquareAdust());
            EXPECT_EQ(adj->ErrorMsg.value_or("<none>"), c.message);
            EXPECT_TRUE(adj->AdjustedHeights.empty());
            EXPECT_EQ(adj->CalParaAcy(), nullptr);
        }
    }
}

TEST(ParamLevelAdjust, ZeroLengthIsFineWithStationWeights) {
    // the length does not weight the lines here, so it is not checked
    ParamLevelAdjust adj({Obs("A", "B", 1, 0, 2), Obs("B", "C", 1, 0, 2), Obs("A", "C", 2, 0, 2)}, WorkedKn(),
                         LWTStationNumber);
    EXPECT_TRUE(adj.LeastSquareAdust());
}

TEST(ParamLevelAdjust, RejectedInputKeepsEarlierResults) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    adj.OriLevelDiffObs[0]->Dist = 0.0;  // made bad after a good run
    EXPECT_FALSE(adj.LeastSquareAdust());
    EXPECT_TRUE(adj.IsAdjusted());
    ExpectRel(0.003, adj.Sigma0);
    EXPECT_NE(adj.CalParaAcy(), nullptr);
    // a later success keeps the message of the failure
    adj.OriLevelDiffObs[0]->Dist = 1.0;
    EXPECT_TRUE(adj.LeastSquareAdust());
    EXPECT_TRUE(adj.ErrorMsg.has_value());
}

namespace {

/// An adjuster whose normal equations throw, to show the exception handling.
class ThrowingAdjust : public ParamLevelAdjust {
public:
    using ParamLevelAdjust::ParamLevelAdjust;
    bool withText = true;
    bool CalBTPBAndBTPL() override {
        if (withText) throw std::runtime_error("boom");
        throw std::runtime_error("");
    }
};

}  // namespace

TEST(ParamLevelAdjust, StandardExceptionsBecomeFalseWithText) {
    ThrowingAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    EXPECT_FALSE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ErrorMsg.value_or(""), "boom");
    adj.withText = false;
    EXPECT_FALSE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ErrorMsg.value_or(""), "Unknown exception");
    EXPECT_FALSE(adj.IsAdjusted());
}
