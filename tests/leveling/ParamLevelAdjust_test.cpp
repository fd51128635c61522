#include "leveling/ParamLevelAdjust.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "LevelTestUtil.h"
#include "foundation/Resources.h"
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
    EXPECT_EQ(adj.B.Get(0, 0), 1.0);
    EXPECT_EQ(adj.B.Get(1, 0), -1.0);
    EXPECT_EQ(adj.B.Get(1, 1), 1.0);
    EXPECT_EQ(adj.GetWeight(2, 2), 0.5);
    EXPECT_EQ(adj.GetWeight(0, 1), 0.0);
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

TEST(ParamLevelAdjust, BenchmarkNamedTwice) {
    // with one height the later record is used (the earlier one is a fixed point without observations)
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 1.0, 1), Obs("A", "C", 2.0, 1)},
                         {Kn("A", 100.0), Kn("A", 100.0)}, LWTDistance);
    EXPECT_EQ(adj.GetPointNumber("A"), 1);
    EXPECT_EQ(adj.KnownNum, 2);
    ASSERT_TRUE(adj.LeastSquareAdust());
    ExpectRel(101.0, adj.AdjustedHeights[2]->H);
    ExpectRel(102.0, adj.AdjustedHeights[3]->H);
    // with two heights which one holds cannot be told: refused, each such name listed once
    ParamLevelAdjust conflict({Obs("A", "B", 1.0, 1), Obs("B", "C", 1.0, 1), Obs("A", "C", 2.0, 1)},
                              {Kn("A", 50.0), Kn("C", 102.0), Kn("A", 100.0), Kn("A", 50.0), Kn("C", 102.0)},
                              LWTDistance);
    EXPECT_FALSE(conflict.LeastSquareAdust());
    EXPECT_EQ(conflict.ErrorMsg.value_or(""), Gbk("下列已知点名称重复且高程不同:\r\n") + "A,");
    EXPECT_TRUE(conflict.AdjustedHeights.empty());
}

TEST(ParamLevelAdjust, StationWeights) {
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1, 12), Obs("B", "C", 1.0, 1, 4), Obs("A", "C", 2.01, 1, 8)},
                         WorkedKn(), LWTStationNumber);
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.GetWeight(0, 0), 1.0 / 12);
    EXPECT_EQ(adj.GetWeight(1, 1), 1.0 / 4);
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
         Gbk("下列已知点高程不高于-999999m，不能作为已知高程:\r\n") + "A,"},
        {"benchmark exactly at the no-height limit (a point has a height only above −999999 m)",
         {Obs("A", "B", 1, 1)},
         {Kn("A", -999999.0)},
         LWTDistance,
         Gbk("下列已知点高程不高于-999999m，不能作为已知高程:\r\n") + "A,"},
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
        {"benchmark of 1e308 m (adjusted with infinite standard errors)",
         {Obs("A", "B", 1, 1), Obs("B", "C", 1, 1), Obs("A", "C", 2, 1)},
         {Kn("A", 1e308)},
         LWTDistance,
         Gbk("下列已知点高程高于999999m，不能作为已知高程:\r\n") + "A,"},
        {"benchmark just above the ceiling",
         WorkedObs(),
         {Kn("A", 1000000.0)},
         LWTDistance,
         Gbk("下列已知点高程高于999999m，不能作为已知高程:\r\n") + "A,"},
        {"height difference of 1e308 m (adjusted with infinite standard errors)",
         {Obs("A", "B", 1e308, 1), Obs("B", "C", 1, 1), Obs("A", "C", 2, 1)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的绝对值大于100000m:\r\n") + "A->B,"},
        {"height difference just beyond the ceiling, negative",
         {Obs("A", "B", 1, 1), Obs("B", "C", -100000.001, 1)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的绝对值大于100000m:\r\n") + "B->C,"},
        {"line of 1e-20 km (heights of 112,500,050 m and a NaN)",
         {Obs("A", "B", 1, 1), Obs("B", "C", 2, 1e-20), Obs("A", "C", 3.006, 2)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的路线长度小于0.000001km(1mm):\r\n") + "B->C,"},
        {"line of 4.9e-324 km (positive, but 1/Dist is infinite)",
         {Obs("A", "B", 1, 4.9e-324), Obs("B", "C", 2, 1), Obs("A", "C", 3.006, 2)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的路线长度小于0.000001km(1mm):\r\n") + "A->B,"},
        {"line longer than 100,000 km",
         {Obs("A", "B", 1, 1), Obs("B", "C", 2, 2e5), Obs("A", "C", 3.006, 2)},
         WorkedKn(),
         LWTDistance,
         Gbk("下列高差观测值的路线长度大于100000km:\r\n") + "B->C,"},
        {"station weights: a length that is not finite",
         {Obs("A", "B", 1, inf, 2), Obs("B", "C", 2, -1, 2), Obs("A", "C", 3.006, 0, 4)},
         WorkedKn(),
         LWTStationNumber,
         Gbk("下列高差观测值的路线长度为负数或不是有限数:\r\n") + "A->B,B->C,"},
        {"one benchmark name, two heights",
         WorkedObs(),
         {Kn("A", 100.0), Kn("A", 100.001)},
         LWTDistance,
         Gbk("下列已知点名称重复且高程不同:\r\n") + "A,"},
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
    // the length does not weight the lines here, so zero (not recorded) is accepted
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

// The point numbers of every observation's ends are cached when the point list is built, while the lists
// stay public. Edited afterwards, the loops bound by ObsNum ran past LevelDiffObs and the cached numbers
// past ApproxHeights: every computation must refuse instead, with a message where it can report one.
TEST(ParamLevelAdjust, ListsEditedAfterConstructionAreRefused) {
    const std::string stale =
        Gbk("水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象");
    struct Case {
        const char* reason;
        std::function<void(ParamLevelAdjust&)> edit;
    };
    const std::vector<Case> cases = {
        {"an observation appended", [](ParamLevelAdjust& a) {
             a.LevelDiffObs.push_back(std::make_unique<ElevationDifference>(Obs("C", "D", 1, 1)));
         }},
        {"an observation removed", [](ParamLevelAdjust& a) { a.LevelDiffObs.pop_back(); }},
        {"an observation renamed", [](ParamLevelAdjust& a) { a.LevelDiffObs[1]->EP.assign(1, 'Q'); }},
        {"an observation made null", [](ParamLevelAdjust& a) { a.LevelDiffObs[2].reset(); }},
        {"a measured observation made null", [](ParamLevelAdjust& a) { a.OriLevelDiffObs[1].reset(); }},
        {"a point removed", [](ParamLevelAdjust& a) { a.ApproxHeights.pop_back(); }},
        {"a point renamed", [](ParamLevelAdjust& a) { a.ApproxHeights[2]->PName.assign(1, 'Z'); }},
        {"a benchmark appended", [](ParamLevelAdjust& a) {
             a.KnHeights.push_back(std::make_unique<KnownHeightPoint>(Kn("C", 103)));
         }},
        {"a benchmark height changed", [](ParamLevelAdjust& a) { a.KnHeights[0]->H = 90.0; }},
        {"ObsNum changed", [](ParamLevelAdjust& a) { a.ObsNum = 4; }},
        {"TotalPointNum changed", [](ParamLevelAdjust& a) { a.TotalPointNum = 5; }},
        {"KnownNum changed", [](ParamLevelAdjust& a) { a.KnownNum += 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        for (bool free : {false, true}) {
            std::unique_ptr<ParamLevelAdjust> owner;
            if (free)
                owner = std::make_unique<FreeNetLevelAdjust>(WorkedObs(), WorkedKn(), LWTDistance);
            else
                owner = std::make_unique<ParamLevelAdjust>(WorkedObs(), WorkedKn(), LWTDistance);
            ParamLevelAdjust& adj = *owner;
            ASSERT_TRUE(adj.LeastSquareAdust());
            ASSERT_TRUE(adj.NetworkInStep());
            c.edit(adj);
            EXPECT_FALSE(adj.NetworkInStep());
            // the results of the earlier run are no longer this network's
            EXPECT_FALSE(adj.IsAdjusted());
            EXPECT_EQ(adj.CalParaAcy(), nullptr);
            EXPECT_EQ(adj.ErrorMsg.value_or(""), stale);
            std::vector<std::unique_ptr<LevelPointAccuracy>> points;
            std::vector<std::unique_ptr<LevelDiffAccuracy>> lines;
            EXPECT_FALSE(adj.CalLevelPointAccuracy(points));
            EXPECT_FALSE(adj.CalLevelDiffAccuracy(lines));
            adj.ErrorMsg.reset();
            EXPECT_FALSE(adj.LeastSquareAdust());
            EXPECT_EQ(adj.ErrorMsg.value_or(""), stale);
            adj.ErrorMsg.reset();
            EXPECT_FALSE(adj.CalApproxH0());
            EXPECT_EQ(adj.ErrorMsg.value_or(""), stale);
            for (bool ok : {adj.CalB(), adj.CalP(), adj.CalL(), adj.CalBTPBAndBTPL(), adj.CalDX(), adj.CalVAndPVV(),
                            adj.CalQxx()})
                EXPECT_FALSE(ok);
            // the queries without a failure channel answer as for an empty network
            EXPECT_TRUE(adj.LoopClosure().empty());
            EXPECT_TRUE(adj.LineClosure().empty());
            EXPECT_EQ(adj.GetAtidSeriNum12(0, 1), -1);
            std::vector<int> neighbor;
            std::vector<double> diff, s;
            adj.FindShortPath(0, -1, neighbor, diff, s);
            EXPECT_EQ(neighbor.size(), adj.ApproxHeights.size());
            for (int nb : neighbor) EXPECT_EQ(nb, -1);
        }
    }
}

TEST(ParamLevelAdjust, PerKilometreErrorRefusesANullMeasurement) {
    ParamLevelAdjust adj({Obs("A", "B", 1.000, 1), Obs("B", "A", -1.003, 1)}, WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.CalMd());
    const double md = adj.Md;
    adj.OriLevelDiffObs[1].reset();
    EXPECT_FALSE(adj.CalMd());
    EXPECT_EQ(adj.ErrorMsg.value_or(""),
              Gbk("水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象"));
    EXPECT_TRUE(adj.OppsiteDiffObs.empty());
    EXPECT_EQ(adj.Md, md);  // unchanged
}

// The steps are public: run out of order (or after the arrays were emptied) they refuse instead of
// reading arrays of another size.
TEST(ParamLevelAdjust, StepsRunOutOfOrderAreRefused) {
    const std::string arrays = Gbk("平差中间数组与水准网的大小不一致，请按顺序运行平差的各个步骤");
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.CalApproxH0());
    EXPECT_FALSE(adj.CalBTPBAndBTPL());  // no B, P, L yet
    EXPECT_EQ(adj.ErrorMsg.value_or(""), arrays);
    EXPECT_FALSE(adj.CalDX());
    EXPECT_FALSE(adj.CalVAndPVV());
    EXPECT_FALSE(adj.CalQxx());
    ASSERT_TRUE(adj.CalB() && adj.CalP() && adj.CalL() && adj.CalBTPBAndBTPL() && adj.CalDX());
    EXPECT_FALSE(adj.CalVAndPVV());  // no adjusted heights yet
    ASSERT_TRUE(adj.LeastSquareAdust());
    adj.V.clear();  // a result array emptied by the caller
    EXPECT_FALSE(adj.IsAdjusted());
    EXPECT_EQ(adj.CalParaAcy(), nullptr);
    // CombinLevelDiff and CalTotalPoint rebuild the network and its cache from the current lists
    ASSERT_TRUE(adj.LeastSquareAdust());
    adj.CombinLevelDiff(std::vector<ElevationDifference>{Obs("A", "B", 1.0, 1), Obs("B", "C", 2.0, 1),
                                                          Obs("A", "C", 3.006, 2), Obs("C", "D", 1.0, 1)},
                        LWTDistance);
    EXPECT_FALSE(adj.LeastSquareAdust());
    adj.CalTotalPoint();
    EXPECT_TRUE(adj.NetworkInStep());
    ASSERT_TRUE(adj.LeastSquareAdust());
    EXPECT_EQ(adj.ObsNum, 4);
    ASSERT_EQ(adj.AdjustedHeights.size(), 4u);
    ExpectRel(104.003, adj.AdjustedHeights[3]->H);
}

namespace {

/// Normal equations spoilt after they are formed, as an inversion breaking down on an ill-conditioned
/// matrix would leave them.
class SpoiltNormals : public ParamLevelAdjust {
public:
    using ParamLevelAdjust::ParamLevelAdjust;
    double scale = 1.0;
    double rhs = 0.0;
    bool CalBTPBAndBTPL() override {
        if (!ParamLevelAdjust::CalBTPBAndBTPL()) return false;
        BTPB[0] *= scale;
        BTPL[0] += rhs;
        return true;
    }
};

}  // namespace

// Every result must be a finite least-squares solution: the residuals balance at every unknown point
// (BᵀPV = 0). A solution from a broken-down inversion is refused, not reported as heights.
TEST(ParamLevelAdjust, ResultsThatAreNotASolutionAreRefused) {
    struct Case {
        const char* reason;
        double scale;
        double rhs;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a pivot lost to rounding", 1e-9, 0.0,
         Gbk("平差法方程病态，解算结果不可靠，请检查路线长度、测站数与高差观测值")},
        {"a normal matrix off by one part in a thousand", 1.001, 0.0,
         Gbk("平差法方程病态，解算结果不可靠，请检查路线长度、测站数与高差观测值")},
        {"an infinite right-hand side", 1.0, std::numeric_limits<double>::infinity(),
         Gbk("平差计算结果不是有限数，请检查观测值")},
        {"a huge right-hand side: finite corrections, infinite [pvv]", 1.0, 1e300,
         Gbk("平差计算结果不是有限数，请检查观测值")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SpoiltNormals adj(FreeObs(), WorkedKn(), LWTDistance);
        adj.scale = c.scale;
        adj.rhs = c.rhs;
        EXPECT_FALSE(adj.LeastSquareAdust());
        EXPECT_EQ(adj.ErrorMsg.value_or(""), c.message);
        EXPECT_FALSE(adj.IsAdjusted());
        EXPECT_EQ(adj.CalParaAcy(), nullptr);
    }
    // unspoilt, the same network passes the check
    SpoiltNormals good(FreeObs(), WorkedKn(), LWTDistance);
    EXPECT_TRUE(good.LeastSquareAdust());
}

// Lengths at the floor and the ceiling together (weights 1e6 and 1e-5): still solved, and the solution
// agrees with the same network scaled to ordinary lengths where the short line is nearly rigid.
TEST(ParamLevelAdjust, LengthsAtTheFloorAndCeilingAreSolved) {
    ParamLevelAdjust adj({Obs("A", "B", 1.0, ParamLevelAdjust::MinLineLength), Obs("B", "C", 2.0, 1),
                          Obs("A", "C", 3.006, ParamLevelAdjust::MaxLineLength), Obs("C", "D", 1.0, 2),
                          Obs("B", "D", 3.004, 1)},
                         WorkedKn(), LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdust());
    // A→B carries almost no residual; the 4 mm misclosure of B-C-D shares out by length.
    EXPECT_NEAR(adj.V[0], 0.0, 1e-8);
    EXPECT_NEAR(adj.AdjustedHeights[1]->H, 101.0, 1e-8);
    EXPECT_NEAR(adj.V[1] + adj.V[3] - adj.V[4], 0.004, 1e-9);
    for (double v : adj.V) EXPECT_TRUE(std::isfinite(v));
}

// A network whose arrays cannot fit (the packed normal matrix, its inverse and Qxx are 12·t² bytes) is
// refused before anything is allocated, instead of being killed by the system.
TEST(ParamLevelAdjust, NetworkTooLargeForItsArraysIsRefusedUpFront) {
    constexpr int n = 120000;  // the three packed arrays: 173 GB
    std::vector<ElevationDifference> obs;
    obs.reserve(n);
    auto name = [](int i) {
        std::string s(1, 'P');
        s += std::to_string(i);
        return s;
    };
    for (int i = 0; i < n; ++i) obs.push_back(Obs(name(i), name(i + 1), 0.1, 1));
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free network" : "parametric");
        std::unique_ptr<ParamLevelAdjust> adj;
        if (free)
            adj = std::make_unique<FreeNetLevelAdjust>(obs, std::vector<KnownHeightPoint>{}, LWTDistance);
        else
            adj = std::make_unique<ParamLevelAdjust>(obs, std::vector<KnownHeightPoint>{Kn("P0", 10.0)}, LWTDistance);
        adj->SetSolverChoice(SolverChoice::Dense);  // Auto would take the sparse path, which fits
        EXPECT_FALSE(adj->LeastSquareAdust());
        const std::string prefix = Gbk("水准网规模过大（") + std::to_string(n) + Gbk("个观测值、") +
                                   std::to_string(free ? n + 1 : n) + Gbk("个未知数），平差数组需要约");
        EXPECT_EQ(adj->ErrorMsg.value_or("").substr(0, prefix.size()), prefix);
        EXPECT_TRUE(adj->B.Rows() == 0 && adj->P.empty() && adj->BTPB.empty());
        // nothing was propagated either: the refusal comes first
        EXPECT_FALSE(adj->HasAllApproxHeights());
    }
    // the estimate itself, in 64-bit-safe arithmetic
    EXPECT_EQ(ParamLevelAdjust::WorkArrayBytes(6000, 2000), 8.0 * (1.5 * 2000 * 2001 + 11 * 6000 + 147 * 2000 + 2));
    EXPECT_GT(ParamLevelAdjust::WorkArrayBytes(2147483647, 2147483647), 5.5e19);  // 12·t² bytes: no wrap-around
    // the ceiling is the library's one memory budget
    EXPECT_EQ(ParamLevelAdjust::MemoryCeilingBytes(), Resources::MemoryBudget());
    EXPECT_GT(ParamLevelAdjust::MemoryCeilingBytes(), 1e8);
    // the estimate of the path the solver choice takes
    EXPECT_EQ(ParamLevelAdjust::MemoryEstimate(6000, 2000, SolverChoice::Dense), ParamLevelAdjust::WorkArrayBytes(6000, 2000));
    EXPECT_EQ(ParamLevelAdjust::MemoryEstimate(6000, 2000, SolverChoice::Auto), ParamLevelAdjust::SparseWorkArrayBytes(6000, 2000));
    EXPECT_EQ(ParamLevelAdjust::MemoryEstimate(6000, 299, SolverChoice::Auto), ParamLevelAdjust::WorkArrayBytes(6000, 299));
    // packed positions beyond the int range
    EXPECT_EQ(ParamLevelAdjust::GetIndex(70000, 3), std::int64_t{70000} * 70001 / 2 + 3);
    EXPECT_EQ(ParamLevelAdjust::GetIndex(3, 70000), ParamLevelAdjust::GetIndex(70000, 3));
}
