#include <limits>

#include "LevelTestUtil.h"
#include "leveling/ParamLevelAdjust.h"

using namespace LevelTest;

using Names = std::vector<std::string>;

TEST(LevelClosure, WorkedNetworkHasOneLoopAndNoLine) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    const auto loops = adj.LoopClosure();  // needs no adjustment
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->Points, (Names{"A", "C", "B", "A"}));
    EXPECT_EQ(loops[0]->LineLength, 4.0);
    ExpectRel(6.0, loops[0]->ClosedError);
    EXPECT_TRUE(adj.LineClosure().empty());
}

TEST(LevelClosure, LineBetweenTwoBenchmarks) {
    auto obs = WorkedObs();
    obs.push_back(Obs("C", "D", 1.990, 1));
    ParamLevelAdjust adj(obs, {Kn("A", 100.0), Kn("D", 105.0)}, LWTDistance);
    EXPECT_EQ(adj.ApproxHeights[1]->PName, "D");
    const auto lines = adj.LineClosure();
    ASSERT_EQ(lines.size(), 1u);
    // A→B→C (2 km) was found before A→C (also 2 km) and stays
    EXPECT_EQ(lines[0]->Points, (Names{"D", "C", "B", "A"}));
    EXPECT_EQ(lines[0]->LineLength, 3.0);
    ExpectRel(10.0, lines[0]->ClosedError);
    EXPECT_EQ(adj.LoopClosure().size(), 1u);
}

TEST(LevelClosure, LinesForEveryConnectedPairInOrder) {
    // benchmarks A, B, C on a chain, D unconnected
    ParamLevelAdjust adj({Obs("A", "P", 1.0, 1), Obs("P", "B", 1.0, 2), Obs("B", "C", 0.5, 1), Obs("D", "Q", 1, 1)},
                         {Kn("A", 10.0), Kn("B", 12.003), Kn("C", 12.5), Kn("D", 0)}, LWTDistance);
    const auto lines = adj.LineClosure();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->Points, (Names{"B", "P", "A"}));
    // along B, P, A: −2.000 m measured, −2.003 m known
    ExpectRel(3.0, lines[0]->ClosedError);
    EXPECT_EQ(lines[0]->LineLength, 3.0);
    EXPECT_EQ(lines[1]->Points, (Names{"C", "B", "P", "A"}));
    EXPECT_NEAR(lines[1]->ClosedError, 0.0, 1e-9);
    EXPECT_EQ(lines[2]->Points, (Names{"C", "B"}));
    ExpectRel(-3.0, lines[2]->ClosedError);
    // a tree: no loops even with benchmarks
    EXPECT_TRUE(adj.LoopClosure().empty());
}

TEST(LevelClosure, LoopsDoNotReuseClosingObservations) {
    // two triangles sharing the edge B–C: two independent loops (n − m + 1 = 2)
    ParamLevelAdjust adj({Obs("A", "B", 1.0, 1), Obs("B", "C", 1.0, 1), Obs("C", "A", -2.003, 1),
                          Obs("C", "D", 1.0, 1), Obs("D", "B", -1.998, 1)},
                         WorkedKn(), LWTDistance);
    const auto loops = adj.LoopClosure();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0]->Points, (Names{"A", "C", "B", "A"}));
    ExpectRel(3.0, loops[0]->ClosedError);
    EXPECT_EQ(loops[0]->LineLength, 3.0);
    EXPECT_EQ(loops[1]->Points, (Names{"C", "B", "D", "C"}));
    ExpectRel(-2.0, loops[1]->ClosedError);
}

TEST(LevelClosure, FindShortPathAndIndexLookups) {
    ParamLevelAdjust adj(WorkedObs(), WorkedKn(), LWTDistance);
    std::vector<int> neighbor;
    std::vector<double> diff, s;
    adj.FindShortPath(0, -1, neighbor, diff, s);
    EXPECT_EQ(neighbor, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(s, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(diff, (std::vector<double>{0.0, 1.0, 3.0}));
    adj.FindShortPath(0, 1, neighbor, diff, s);  // without B→C, C is reached directly
    EXPECT_EQ(neighbor[2], 0);
    EXPECT_EQ(diff[2], 3.006);
    adj.FindShortPath(7, -1, neighbor, diff, s);  // outside the point list: nothing reached
    EXPECT_EQ(neighbor, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(adj.GetAtidSeriNum12(1, 2), 1);
    EXPECT_EQ(adj.GetAtidSeriNum12(2, 1), -1);
}

TEST(LevelClosure, NonPositiveLengthsStayBounded) {
    // a negative cycle would make an unbounded label-correcting search run for ever
    ParamLevelAdjust adj({Obs("A", "B", 1, -1), Obs("B", "C", 1, -1), Obs("C", "A", -2, -1), Obs("A", "D", 1, 0),
                          Obs("D", "A", 1, std::numeric_limits<double>::quiet_NaN())},
                         {Kn("A", 0), Kn("D", 1)}, LWTDistance);
    const auto loops = adj.LoopClosure();
    const auto lines = adj.LineClosure();
    EXPECT_LE(loops.size(), 3u);
    EXPECT_LE(lines.size(), 1u);
}
