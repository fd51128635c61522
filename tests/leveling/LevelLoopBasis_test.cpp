// The independent loops of a leveling network: m − n + c of them, each a closed walk over observed lines
// whose misclosure is the sum of its lines, independent of one another, shortest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LevelTestUtil.h"
#include "foundation/Resources.h"
#include "leveling/LevelLoopBasis.h"
#include "leveling/ParamLevelAdjust.h"

namespace {

using namespace Quenor_Engine;
using LevelTest::Obs;

std::vector<const ElevationDifference*> Ptrs(const std::vector<ElevationDifference>& obs) {
    std::vector<const ElevationDifference*> p;
    for (const auto& o : obs) p.push_back(&o);
    return p;
}

std::string G(int r, int c) {
    std::string s(1, 'G');
    s.append(std::to_string(r)).append(1, '_').append(std::to_string(c));
    return s;
}

/// Pseudo-random figures that repeat on every machine.
struct Lcg {
    unsigned long long s;
    double Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

/// A grid of rows × cols points joined to their right and lower neighbours; lengths 0.5 … 3 km when
/// `vary` (to the metre), else 1 km; height differences small and random.
std::vector<ElevationDifference> Grid(int rows, int cols, bool vary, bool torus = false) {
    std::vector<ElevationDifference> obs;
    Lcg rng{12345};
    const auto len = [&] { return vary ? std::round(500 + rng.Next() * 2500) / 1000.0 : 1.0; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols || torus) obs.push_back(Obs(G(r, c), G(r, (c + 1) % cols), rng.Next() - 0.5, len()));
            if (r + 1 < rows || torus) obs.push_back(Obs(G(r, c), G((r + 1) % rows, c), rng.Next() - 0.5, len()));
        }
    return obs;
}

/// m − n + c counted here, independently of the library: a union-find over the names.
std::size_t Cyclomatic(const std::vector<ElevationDifference>& obs) {
    std::map<std::string, std::string> parent;
    const auto root = [&](std::string v) {
        while (parent[v] != v) v = parent[v];
        return v;
    };
    std::size_t m = 0;
    for (const auto& o : obs) {
        if (o.SP == o.EP) continue;
        ++m;
        for (const auto& v : {o.SP, o.EP})
            if (!parent.count(v)) parent[v] = v;
    }
    std::size_t parts = parent.size();
    for (const auto& o : obs) {
        if (o.SP == o.EP) continue;
        const std::string a = root(o.SP), b = root(o.EP);
        if (a != b) parent[a] = b, --parts;
    }
    return m - parent.size() + parts;
}

/// Every loop is closed, runs over observed lines, has the length and misclosure of its lines, and the
/// list is sorted by length. Returns each loop's lines (indexes into obs) for the independence check.
std::vector<std::vector<std::size_t>> CheckLoops(const std::vector<ElevationDifference>& obs,
                                                 const std::vector<std::unique_ptr<LevelClosedInfo>>& loops) {
    std::map<std::pair<std::string, std::string>, std::size_t> line;
    for (std::size_t k = 0; k < obs.size(); ++k) line.emplace(std::make_pair(obs[k].SP, obs[k].EP), k);
    std::vector<std::vector<std::size_t>> used;
    double previous = 0;
    for (const auto& l : loops) {
        EXPECT_GE(l->Points.size(), 3u);
        EXPECT_EQ(l->Points.front(), l->Points.back());
        EXPECT_GE(l->LineLength, previous) << "shortest first";
        previous = l->LineLength;
        double sum = 0, length = 0;
        std::vector<std::size_t> lines;
        for (std::size_t i = 0; i + 1 < l->Points.size(); ++i) {
            const auto fwd = line.find({l->Points[i], l->Points[i + 1]});
            const auto bwd = line.find({l->Points[i + 1], l->Points[i]});
            if (fwd == line.end() && bwd == line.end()) {
                ADD_FAILURE() << l->Points[i] << " -> " << l->Points[i + 1] << " is no observed line";
                continue;
            }
            const std::size_t k = fwd != line.end() ? fwd->second : bwd->second;
            sum += fwd != line.end() ? obs[k].DiffValue : -obs[k].DiffValue;
            length += obs[k].Dist;
            lines.push_back(k);
        }
        std::set<std::string> distinct(l->Points.begin(), l->Points.end() - 1);
        EXPECT_EQ(distinct.size(), l->Points.size() - 1) << "a loop passes each point once";
        EXPECT_EQ(l->ClosedError, sum * 1000.0) << "misclosure = sum of its lines, mm";
        EXPECT_EQ(l->LineLength, length);
        used.push_back(std::move(lines));
    }
    return used;
}

/// Rank mod 2 of the loops' line sets (dense elimination: small networks only).
std::size_t Rank(std::vector<std::vector<std::size_t>> loops, std::size_t lines) {
    std::vector<std::vector<bool>> rows;
    for (const auto& l : loops) {
        std::vector<bool> r(lines, false);
        for (const std::size_t k : l) r[k] = !r[k];
        rows.push_back(std::move(r));
    }
    std::size_t rank = 0;
    for (std::size_t c = 0; c < lines && rank < rows.size(); ++c) {
        std::size_t p = rank;
        while (p < rows.size() && !rows[p][c]) ++p;
        if (p == rows.size()) continue;
        std::swap(rows[p], rows[rank]);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (i != rank && rows[i][c])
                for (std::size_t j = 0; j < lines; ++j) rows[i][j] = rows[i][j] != rows[rank][j];
        ++rank;
    }
    return rank;
}

struct Case {
    const char* name;
    std::vector<ElevationDifference> obs;
    std::size_t expected;  // m − n + c by hand
    const char* why;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"worked triangle", LevelTest::WorkedObs(), 1, "one loop"});
    cases.push_back({"6x6 grid, lengths vary", Grid(6, 6, true), 25, "the stated search misses loops here"});
    cases.push_back({"6x6 grid, equal lengths", Grid(6, 6, false), 25, "every cell"});
    cases.push_back({"6x6 torus", Grid(6, 6, true, true), 37,
                     "two loops around the torus are shortest through none of their lines: the fill step"});
    auto trees = Grid(3, 3, true);
    trees.push_back(Obs("G0_0", "T1", 1, 1));
    trees.push_back(Obs("T1", "T2", 1, 1));
    trees.push_back(Obs("T1", "T3", 1, 1));
    trees.push_back(Obs("X1", "X2", 1, 1));  // a part of its own without a loop
    trees.push_back(Obs("Y1", "Y2", 1, 1));  // a part of its own: a triangle
    trees.push_back(Obs("Y2", "Y3", 1, 1));
    trees.push_back(Obs("Y3", "Y1", 1.004, 1));
    trees.push_back(Obs("Y1", "Y1", 1, 1));  // from a point to itself: no loop
    cases.push_back({"trees, parts and a line to itself", trees, 5, "4 cells + the triangle"});
    std::vector<ElevationDifference> twice{Obs("A", "B", 1.0, 1), Obs("B", "A", -0.998, 2), Obs("B", "C", 1, 1)};
    cases.push_back({"two lines between the same points", twice, 1, "a loop of two lines"});
    std::vector<ElevationDifference> ring;
    for (int i = 0; i < 1000; ++i) ring.push_back(Obs(G(i, 0), G((i + 1) % 1000, 0), 0.001, 0.5));
    cases.push_back({"ring of 1000 points", ring, 1, "one section, one search"});
    cases.push_back({"tree", {Obs("A", "B", 1, 1), Obs("B", "C", 1, 1), Obs("B", "D", 1, 1)}, 0, "no loop"});
    cases.push_back({"nothing", {}, 0, "no loop"});
    return cases;
}

TEST(LevelLoopBasis, CountIsCyclomaticNumberAndLoopsAreIndependent) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        ASSERT_EQ(Cyclomatic(c.obs), c.expected);
        EXPECT_EQ(CyclomaticNumber(Ptrs(c.obs)), c.expected);
        const auto loops = IndependentLoops(Ptrs(c.obs));
        ASSERT_EQ(loops.size(), c.expected);
        const auto used = CheckLoops(c.obs, loops);
        EXPECT_EQ(Rank(used, c.obs.size()), c.expected) << "independent mod 2";
    }
}

TEST(LevelLoopBasis, WorkedTriangleFigures) {
    const auto obs = LevelTest::WorkedObs();
    const auto loops = IndependentLoops(Ptrs(obs));
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->Points, (std::vector<std::string>{"A", "B", "C", "A"}));
    EXPECT_DOUBLE_EQ(loops[0]->LineLength, 4.0);
    EXPECT_NEAR(loops[0]->ClosedError, -6.0, 1e-9);  // 1.000 + 2.000 − 3.006 m
}

TEST(LevelLoopBasis, EqualGridGivesTheCellsWhereTheStatedSearchMissesLoops) {
    const auto equal = IndependentLoops(Ptrs(Grid(6, 6, false)));
    ASSERT_EQ(equal.size(), 25u);
    for (const auto& l : equal) EXPECT_EQ(l->LineLength, 4.0) << "the minimum basis of a grid is its cells";

    // The stated search closes each loop with a line no earlier loop has used, and misses some here.
    const auto varied = Grid(6, 6, true);
    std::vector<KnownHeightPoint> kn{LevelTest::Kn("G0_0", 100.0)};
    ParamLevelAdjust adj(varied, kn, LWTDistance);
    EXPECT_LT(adj.LoopClosure().size(), 25u);
    std::vector<const ElevationDifference*> combined;
    for (const auto& o : adj.LevelDiffObs) combined.push_back(o.get());
    EXPECT_EQ(IndependentLoops(combined).size(), 25u);
}

/// The weight of a minimum cycle basis by Horton's method, independently of the library: for every point
/// v and line (x, y) the loop of the shortest paths v→x and v→y and the line, taken shortest first when
/// independent (mod 2) of those taken. Small networks only.
double HortonMinimumWeight(const std::vector<ElevationDifference>& obs) {
    std::map<std::string, int> id;
    for (const auto& o : obs)
        for (const auto& n : {o.SP, o.EP}) id.emplace(n, static_cast<int>(id.size()));
    const int n = static_cast<int>(id.size()), m = static_cast<int>(obs.size());
    std::vector<std::vector<std::pair<int, int>>> adj(static_cast<std::size_t>(n));  // (neighbour, line)
    for (int k = 0; k < m; ++k) {
        const int a = id[obs[static_cast<std::size_t>(k)].SP], b = id[obs[static_cast<std::size_t>(k)].EP];
        adj[static_cast<std::size_t>(a)].push_back({b, k});
        adj[static_cast<std::size_t>(b)].push_back({a, k});
    }
    struct Loop {
        double w;
        std::vector<std::size_t> lines;
    };
    std::vector<Loop> loops;
    for (int v = 0; v < n; ++v) {
        std::vector<double> d(static_cast<std::size_t>(n), 1e300);
        std::vector<int> via(static_cast<std::size_t>(n), -1);
        std::vector<bool> done(static_cast<std::size_t>(n), false);
        d[static_cast<std::size_t>(v)] = 0;
        for (int round = 0; round < n; ++round) {  // plain Dijkstra, O(n²)
            int u = -1;
            for (int i = 0; i < n; ++i)
                if (!done[static_cast<std::size_t>(i)] && (u < 0 || d[static_cast<std::size_t>(i)] < d[static_cast<std::size_t>(u)])) u = i;
            if (u < 0 || d[static_cast<std::size_t>(u)] >= 1e300) break;
            done[static_cast<std::size_t>(u)] = true;
            for (const auto& [t, k] : adj[static_cast<std::size_t>(u)]) {
                const double nd = d[static_cast<std::size_t>(u)] + obs[static_cast<std::size_t>(k)].Dist;
                if (nd < d[static_cast<std::size_t>(t)]) d[static_cast<std::size_t>(t)] = nd, via[static_cast<std::size_t>(t)] = k;
            }
        }
        const auto path = [&](int x) {
            std::vector<std::size_t> p;
            for (int u = x; u != v;) {
                const int k = via[static_cast<std::size_t>(u)];
                p.push_back(static_cast<std::size_t>(k));
                u = id[obs[static_cast<std::size_t>(k)].SP] == u ? id[obs[static_cast<std::size_t>(k)].EP] : id[obs[static_cast<std::size_t>(k)].SP];
            }
            return p;
        };
        for (int k = 0; k < m; ++k) {
            const int x = id[obs[static_cast<std::size_t>(k)].SP], y = id[obs[static_cast<std::size_t>(k)].EP];
            if (via[static_cast<std::size_t>(x)] == k || via[static_cast<std::size_t>(y)] == k) continue;
            if (d[static_cast<std::size_t>(x)] >= 1e300) continue;
            auto px = path(x), py = path(y);
            std::set<std::size_t> both(px.begin(), px.end());
            bool shared = false;
            for (const auto l : py) shared = shared || both.count(l);
            if (shared) continue;
            Loop loop{d[static_cast<std::size_t>(x)] + d[static_cast<std::size_t>(y)] + obs[static_cast<std::size_t>(k)].Dist, px};
            loop.lines.insert(loop.lines.end(), py.begin(), py.end());
            loop.lines.push_back(static_cast<std::size_t>(k));
            loops.push_back(std::move(loop));
        }
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Loop& a, const Loop& b) { return a.w < b.w; });
    std::vector<std::vector<std::size_t>> taken;
    double total = 0;
    const std::size_t target = Cyclomatic(obs);
    for (const Loop& l : loops) {
        if (taken.size() == target) break;
        taken.push_back(l.lines);
        if (Rank(taken, obs.size()) < taken.size()) taken.pop_back();
        else total += l.w;
    }
    return total;
}

TEST(LevelLoopBasis, TotalLengthIsThatOfAMinimumCycleBasis) {
    for (const auto& [name, obs] : {std::pair("6x6 grid, lengths vary", Grid(6, 6, true)),
                                    std::pair("5x7 grid, lengths vary", Grid(5, 7, true)),
                                    std::pair("6x6 torus", Grid(6, 6, true, true))}) {
        SCOPED_TRACE(name);
        LoopBasisInfo info;
        const auto loops = IndependentLoops(Ptrs(obs), &info);
        EXPECT_TRUE(info.minimum);
        double total = 0;
        for (const auto& l : loops) total += l->LineLength;
        EXPECT_NEAR(total, HortonMinimumWeight(obs), 1e-9);
    }
}

TEST(LevelLoopBasis, SameLoopsOnOneThreadAndOnMany) {
    const auto obs = Grid(40, 40, true);
    Resources::SetThreadCount(1);
    const auto one = IndependentLoops(Ptrs(obs));
    Resources::SetThreadCount(6);
    const auto many = IndependentLoops(Ptrs(obs));
    Resources::SetThreadCount(0);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i]->Points, many[i]->Points);
        EXPECT_EQ(one[i]->ClosedError, many[i]->ClosedError);
        EXPECT_EQ(one[i]->LineLength, many[i]->LineLength);
    }
}

TEST(LevelLoopBasis, FiveThousandPointGrid) {
    const auto obs = Grid(50, 100, true);
    const auto loops = IndependentLoops(Ptrs(obs));
    EXPECT_EQ(loops.size(), Cyclomatic(obs));
    EXPECT_EQ(loops.size(), 49u * 99u);
    CheckLoops(obs, loops);
}

}  // namespace
