#include <cmath>
#include <cstdint>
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

TEST(LevelClosure, PathsEqualAfterRoundingKeepTheFirstFiguresFound) {
    // A→B→C is 0.1 + 0.2 = 0.30000000000000004 km, A→C 0.3 km; on to D both give 1.3 km. The first pass
    // reaches D by A, B, C; the second finds the shorter way into C but not a shorter one into D, which
    // keeps the height difference of its first path while its predecessor C now leads back to A.
    ParamLevelAdjust adj({Obs("A", "B", 0.5, 0.1), Obs("B", "C", 0.25, 0.2), Obs("C", "D", 1.125, 1.0),
                          Obs("A", "C", 0.7, 0.3)},
                         {Kn("A", 0.0), Kn("D", 1.9)}, LWTDistance);
    std::vector<int> neighbor;
    std::vector<double> diff, s;
    adj.FindShortPath(0, -1, neighbor, diff, s);  // points A, D, B, C
    EXPECT_EQ(neighbor, (std::vector<int>{0, 3, 0, 0}));
    EXPECT_EQ(s[1], 1.3);
    EXPECT_EQ(diff[1], 1.875);  // 0.5 + 0.25 + 1.125, not 0.7 + 1.125
    const auto lines = adj.LineClosure();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->Points, (Names{"D", "C", "A"}));
    EXPECT_EQ(lines[0]->LineLength, 1.3);
    EXPECT_EQ(lines[0]->ClosedError, -(1.875 + 0.0 - 1.9) * 1000.0);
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

namespace {

std::string Pt(int i) {
    std::string name = "P";
    name += std::to_string(i);
    return name;
}

/// The search as the trade describes it, written plainly: passes over every combined observation in
/// order until nothing changes.
void PlainSearch(const ParamLevelAdjust& adj, int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                 std::vector<double>& s) {
    const std::size_t m = static_cast<std::size_t>(adj.TotalPointNum);
    neighbor.assign(m, -1);
    diff.assign(m, 0.0);
    s.assign(m, 1e30);
    s[static_cast<std::size_t>(p)] = 0.0;
    neighbor[static_cast<std::size_t>(p)] = p;
    for (bool changed = true; changed;) {
        changed = false;
        for (int k = 0; k < adj.ObsNum; ++k) {
            if (k == exclude) continue;
            const auto& o = *adj.LevelDiffObs[static_cast<std::size_t>(k)];
            const auto a = static_cast<std::size_t>(adj.GetPointNumber(o.SP));
            const auto b = static_cast<std::size_t>(adj.GetPointNumber(o.EP));
            if (neighbor[a] == -1 && neighbor[b] == -1) continue;
            if (s[b] > s[a] + o.Dist) {
                neighbor[b] = static_cast<int>(a);
                s[b] = s[a] + o.Dist;
                diff[b] = diff[a] + o.DiffValue;
                changed = true;
            } else if (s[a] > s[b] + o.Dist) {
                neighbor[a] = static_cast<int>(b);
                s[a] = s[b] + o.Dist;
                diff[a] = diff[b] - o.DiffValue;
                changed = true;
            }
        }
    }
}

}  // namespace

// The search follows the passes in a heap order and stops early for the closures; its results must be
// those of the plain passes to the last bit, also where equal lengths make the passes' order decide.
TEST(LevelClosure, SearchAgreesWithThePlainPassesBitForBit) {
    std::uint64_t state = 12345;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    for (int net = 0; net < 12; ++net) {
        SCOPED_TRACE(net);
        const int points = 30 + net * 5;
        std::vector<ElevationDifference> obs;
        for (int p = 1; p < points; ++p) {  // connected: a random earlier point, then extra lines
            const int q = static_cast<int>(uniform() * p);
            obs.push_back(Obs(Pt(q), Pt(p), uniform(), 1));
        }
        for (int extra = 0; extra < points; ++extra) {
            const int a = static_cast<int>(uniform() * points), b = static_cast<int>(uniform() * points);
            if (a != b) obs.push_back(Obs(Pt(a), Pt(b), uniform(), 1));
        }
        for (auto& o : obs) {
            // lengths: real (unique paths), whole km (many ties), or a mixture
            const double r = 0.1 + 3.0 * uniform();
            o.Dist = net % 3 == 0 ? r : net % 3 == 1 ? std::floor(r) + 1.0 : (uniform() < 0.5 ? r : 1.0);
        }
        ParamLevelAdjust adj(obs, {Kn("P0", 0.0), Kn("P7", 1.0), Kn("P9", 2.0)}, LWTDistance);
        std::vector<int> n1, n2;
        std::vector<double> d1, d2, s1, s2;
        for (int p = 0; p < adj.TotalPointNum; ++p) {
            for (int exclude : {-1, p % adj.ObsNum, (p * 7) % adj.ObsNum}) {
                adj.FindShortPath(p, exclude, n1, d1, s1);
                PlainSearch(adj, p, exclude, n2, d2, s2);
                ASSERT_EQ(n1, n2) << "from " << p << " without " << exclude;
                ASSERT_EQ(d1, d2) << "from " << p << " without " << exclude;
                ASSERT_EQ(s1, s2) << "from " << p << " without " << exclude;
            }
        }
    }
}
