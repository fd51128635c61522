#include "leveling/LevelLoopBasis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "foundation/ParallelErrors.h"
#include "foundation/Resources.h"

namespace Quenor_Engine {

namespace {

struct Edge {
    int a = 0, b = 0;   // point numbers of SP and EP
    double w = 0.0;     // search weight, km
    std::size_t obs = 0;
};

class UnionFind {
public:
    explicit UnionFind(std::size_t n) : m_parent(n) { std::iota(m_parent.begin(), m_parent.end(), std::size_t{0}); }
    std::size_t Root(std::size_t i) {
        while (m_parent[i] != i) i = m_parent[i] = m_parent[m_parent[i]];
        return i;
    }
    bool Join(std::size_t a, std::size_t b) {
        a = Root(a), b = Root(b);
        if (a == b) return false;
        m_parent[std::max(a, b)] = std::min(a, b);
        return true;
    }

private:
    std::vector<std::size_t> m_parent;
};

/// The network as a graph: points numbered in order of appearance, lines from a point to itself left out.
struct Graph {
    std::vector<Edge> edges;
    std::size_t points = 0;
    std::vector<std::size_t> start;  // incident[start[v] … start[v+1]) are the edges at v
    std::vector<int> incident;

    explicit Graph(const std::vector<const ElevationDifference*>& obs) {
        std::unordered_map<std::string, int> number;
        const auto id = [&](const std::string& name) {
            const auto [it, added] = number.emplace(name, static_cast<int>(number.size()));
            return it->second;
        };
        for (std::size_t k = 0; k < obs.size(); ++k) {
            if (!obs[k]) continue;
            const int a = id(obs[k]->SP), b = id(obs[k]->EP);
            if (a == b) continue;
            const double d = obs[k]->Dist;
            edges.push_back({a, b, std::isfinite(d) && d > 0 ? d : 0.0, k});
        }
        points = number.size();
        start.assign(points + 1, 0);
        for (const Edge& e : edges) ++start[static_cast<std::size_t>(e.a) + 1], ++start[static_cast<std::size_t>(e.b) + 1];
        for (std::size_t v = 0; v < points; ++v) start[v + 1] += start[v];
        incident.resize(start[points]);
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            incident[fill[static_cast<std::size_t>(edges[e].a)]++] = static_cast<int>(e);
            incident[fill[static_cast<std::size_t>(edges[e].b)]++] = static_cast<int>(e);
        }
    }
    int Other(int e, int v) const {
        const Edge& x = edges[static_cast<std::size_t>(e)];
        return x.a == v ? x.b : x.a;
    }
};

/// Shortest paths over the lines still in play (alive), one search at a time; the arrays are reset only
/// where the last search touched them.
class Search {
public:
    Search(const Graph& g, const std::vector<char>& alive)
        : m_g(g), m_alive(alive), m_dist(g.points, kInf), m_via(g.points, -1) {}

    /// Dijkstra from `from` without line `exclude`, stopping when `to` is settled (to < 0: never). Returns
    /// the lines of the path from `to` back to `from` (empty when `to` is not reached).
    std::vector<int> Run(int from, int to, int exclude) {
        for (const int v : m_touched) m_dist[static_cast<std::size_t>(v)] = kInf, m_via[static_cast<std::size_t>(v)] = -1;
        m_touched.clear();
        using Item = std::pair<double, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        Set(from, 0.0, -1);
        heap.push({0.0, from});
        while (!heap.empty()) {
            const auto [d, v] = heap.top();
            heap.pop();
            if (d > m_dist[static_cast<std::size_t>(v)]) continue;
            if (v == to) break;
            for (std::size_t i = m_g.start[static_cast<std::size_t>(v)]; i < m_g.start[static_cast<std::size_t>(v) + 1]; ++i) {
                const int e = m_g.incident[i];
                if (e == exclude || !m_alive[static_cast<std::size_t>(e)]) continue;
                const int u = m_g.Other(e, v);
                const double nd = d + m_g.edges[static_cast<std::size_t>(e)].w;
                if (nd < m_dist[static_cast<std::size_t>(u)]) {
                    Set(u, nd, e);
                    heap.push({nd, u});
                }
            }
        }
        std::vector<int> path;
        if (to < 0 || m_dist[static_cast<std::size_t>(to)] == kInf) return path;
        for (int v = to; v != from;) {
            const int e = m_via[static_cast<std::size_t>(v)];
            path.push_back(e);
            v = m_g.Other(e, v);
        }
        return path;
    }
    double Dist(int v) const { return m_dist[static_cast<std::size_t>(v)]; }
    int Via(int v) const { return m_via[static_cast<std::size_t>(v)]; }

private:
    void Set(int v, double d, int e) {
        if (m_dist[static_cast<std::size_t>(v)] == kInf) m_touched.push_back(v);
        m_dist[static_cast<std::size_t>(v)] = d;
        m_via[static_cast<std::size_t>(v)] = e;
    }
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    const Graph& m_g;
    const std::vector<char>& m_alive;
    std::vector<double> m_dist;
    std::vector<int> m_via;
    std::vector<int> m_touched;
};

/// Loops independent mod 2, each held by its coordinates in the fundamental loops (sorted column numbers);
/// rows are kept reduced by their largest column.
class Independence {
public:
    /// True (and the loop taken) when coords is independent of the loops taken so far.
    bool Take(std::vector<int> coords) {
        std::vector<int> merged;
        while (!coords.empty()) {
            const auto row = m_rows.find(coords.back());
            if (row == m_rows.end()) {
                const int pivot = coords.back();
                m_rows.emplace(pivot, std::move(coords));
                return true;
            }
            merged.clear();
            std::set_symmetric_difference(coords.begin(), coords.end(), row->second.begin(), row->second.end(),
                                          std::back_inserter(merged));
            coords.swap(merged);
        }
        return false;
    }
    std::size_t Rank() const { return m_rows.size(); }

private:
    std::unordered_map<int, std::vector<int>> m_rows;
};

/// A loop: its lines and its length in the search weights.
struct Loop {
    std::vector<int> edges;
    double length = 0;
};

/// Horton's loops from `v`: for each line (x, y) whose ends the shortest paths from v reach within half
/// of `bound` by different first lines, the loop of the two paths and the line, when no longer than bound.
/// Scratch arrays (one set per thread) are left reset. Returns the work done (lines looked at).
std::size_t HortonLoops(const Graph& g, const std::vector<char>& alive, int v, double bound, std::vector<double>& hd,
                        std::vector<int>& hvia, std::vector<int>& branch, std::vector<Loop>& out) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A loop of a minimum basis through v is the two halves of it from v: each no longer than half the
    // loop, so the search goes no farther than half the bound.
    const double radius = bound * 0.5 * (1 + 1e-12);
    std::size_t work = 0;
    std::vector<int> settled;
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    hd[static_cast<std::size_t>(v)] = 0;
    branch[static_cast<std::size_t>(v)] = v;
    heap.push({0.0, v});
    while (!heap.empty()) {
        const auto [d, u] = heap.top();
        heap.pop();
        if (d > hd[static_cast<std::size_t>(u)]) continue;
        settled.push_back(u);
        for (std::size_t i = g.start[static_cast<std::size_t>(u)]; i < g.start[static_cast<std::size_t>(u) + 1]; ++i) {
            const int e = g.incident[i];
            if (!alive[static_cast<std::size_t>(e)]) continue;
            ++work;
            const int t = g.Other(e, u);
            const double nd = d + g.edges[static_cast<std::size_t>(e)].w;
            if (nd < hd[static_cast<std::size_t>(t)] && nd <= radius) {
                hd[static_cast<std::size_t>(t)] = nd;
                hvia[static_cast<std::size_t>(t)] = e;
                branch[static_cast<std::size_t>(t)] = u == v ? t : branch[static_cast<std::size_t>(u)];
                heap.push({nd, t});
            }
        }
    }
    const auto pathTo = [&](int x, std::vector<int>& lines) {
        for (int u = x; u != v;) {
            const int e = hvia[static_cast<std::size_t>(u)];
            lines.push_back(e);
            u = g.Other(e, u);
        }
    };
    for (const int u : settled) {
        for (std::size_t i = g.start[static_cast<std::size_t>(u)]; i < g.start[static_cast<std::size_t>(u) + 1]; ++i) {
            const int e = g.incident[i];
            const Edge& x = g.edges[static_cast<std::size_t>(e)];
            if (!alive[static_cast<std::size_t>(e)] || x.a != u) continue;  // each line once, from its SP
            const double da = hd[static_cast<std::size_t>(x.a)], db = hd[static_cast<std::size_t>(x.b)];
            if (!(da + x.w + db <= bound)) continue;
            if (hvia[static_cast<std::size_t>(x.a)] == e || hvia[static_cast<std::size_t>(x.b)] == e) continue;
            if (x.a != v && x.b != v && branch[static_cast<std::size_t>(x.a)] == branch[static_cast<std::size_t>(x.b)]) continue;
            Loop loop;
            loop.edges.push_back(e);
            pathTo(x.a, loop.edges);
            pathTo(x.b, loop.edges);
            loop.length = da + x.w + db;
            out.push_back(std::move(loop));
        }
    }
    for (const int u : settled) hd[static_cast<std::size_t>(u)] = kInf, hvia[static_cast<std::size_t>(u)] = -1;
    return work + settled.size();
}

}  // namespace

std::size_t CyclomaticNumber(const std::vector<const ElevationDifference*>& obs) {
    const Graph g(obs);
    UnionFind parts(g.points);
    std::size_t c = g.points;
    for (const Edge& e : g.edges)
        if (parts.Join(static_cast<std::size_t>(e.a), static_cast<std::size_t>(e.b))) --c;
    return g.edges.size() - g.points + c;
}

std::vector<std::unique_ptr<LevelClosedInfo>> IndependentLoops(const std::vector<const ElevationDifference*>& obs,
                                                               LoopBasisInfo* info) {
    if (info) *info = LoopBasisInfo{};
    std::vector<std::unique_ptr<LevelClosedInfo>> out;
    const Graph g(obs);
    const std::size_t m = g.edges.size();

    // 1. Trees hanging off the network: peel points with one line left until none is left.
    std::vector<char> alive(m, 1);
    std::vector<std::size_t> degree(g.points);
    for (std::size_t v = 0; v < g.points; ++v) degree[v] = g.start[v + 1] - g.start[v];
    std::vector<int> leaves;
    for (std::size_t v = 0; v < g.points; ++v)
        if (degree[v] == 1) leaves.push_back(static_cast<int>(v));
    while (!leaves.empty()) {
        const int v = leaves.back();
        leaves.pop_back();
        if (degree[static_cast<std::size_t>(v)] != 1) continue;
        for (std::size_t i = g.start[static_cast<std::size_t>(v)]; i < g.start[static_cast<std::size_t>(v) + 1]; ++i) {
            const int e = g.incident[i];
            if (!alive[static_cast<std::size_t>(e)]) continue;
            alive[static_cast<std::size_t>(e)] = 0;
            --degree[static_cast<std::size_t>(v)];
            const int u = g.Other(e, v);
            if (--degree[static_cast<std::size_t>(u)] == 1) leaves.push_back(u);
        }
    }

    // A shortest-path spanning tree of every part (from the part's first point); the lines outside it
    // number the fundamental loops, by the distance of their ends from the root.
    Search tree(g, alive);
    std::vector<double> dist(g.points, 0.0);
    std::vector<int> via(g.points, -1), root(g.points, -1);
    for (std::size_t r = 0; r < g.points; ++r) {
        if (root[r] >= 0 || degree[r] == 0) continue;
        tree.Run(static_cast<int>(r), -1, -1);
        for (std::size_t v = 0; v < g.points; ++v)
            if (root[v] < 0 && std::isfinite(tree.Dist(static_cast<int>(v)))) {
                root[v] = static_cast<int>(r);
                dist[v] = tree.Dist(static_cast<int>(v));
                via[v] = tree.Via(static_cast<int>(v));
            }
    }
    std::vector<char> inTree(m, 0);
    for (std::size_t v = 0; v < g.points; ++v)
        if (via[v] >= 0) inTree[static_cast<std::size_t>(via[v])] = 1;
    std::vector<int> cotree;
    for (std::size_t e = 0; e < m; ++e)
        if (alive[e] && !inTree[e]) cotree.push_back(static_cast<int>(e));
    const auto reach = [&](int e) {
        const Edge& x = g.edges[static_cast<std::size_t>(e)];
        return dist[static_cast<std::size_t>(x.a)] + dist[static_cast<std::size_t>(x.b)];
    };
    std::stable_sort(cotree.begin(), cotree.end(), [&](int l, int r) { return reach(l) < reach(r); });
    std::vector<int> column(m, -1);
    for (std::size_t c = 0; c < cotree.size(); ++c) column[static_cast<std::size_t>(cotree[c])] = static_cast<int>(c);
    const std::size_t target = cotree.size();
    if (target == 0) return out;

    // 2. Sections: lines joined through points with two lines.
    UnionFind sections(m);
    for (std::size_t v = 0; v < g.points; ++v) {
        if (degree[v] != 2) continue;
        int first = -1;
        for (std::size_t i = g.start[v]; i < g.start[v + 1]; ++i) {
            const int e = g.incident[i];
            if (!alive[static_cast<std::size_t>(e)]) continue;
            if (first < 0) first = e;
            else sections.Join(static_cast<std::size_t>(first), static_cast<std::size_t>(e));
        }
    }
    std::vector<Loop> candidates;
    std::set<std::vector<int>> seen;
    Search search(g, alive);
    for (std::size_t e = 0; e < m; ++e) {
        if (!alive[e] || sections.Root(e) != e) continue;
        const Edge& x = g.edges[e];
        Loop loop;
        loop.edges = search.Run(x.b, x.a, static_cast<int>(e));
        if (loop.edges.empty()) continue;
        loop.edges.push_back(static_cast<int>(e));
        for (const int k : loop.edges) loop.length += g.edges[static_cast<std::size_t>(k)].w;
        std::vector<int> key = loop.edges;
        std::sort(key.begin(), key.end());
        if (seen.insert(std::move(key)).second) candidates.push_back(std::move(loop));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Loop& l, const Loop& r) { return l.length < r.length; });

    // 3-4. Shortest first, each loop kept when independent of those kept; the fundamental loops of the
    // tree (built once, when first needed) fill what is left, again shortest first. Returns the loops and
    // how many of them came from `list`.
    std::vector<Loop> fill;
    bool fillMade = false;
    const auto coordsOf = [&](const Loop& loop) {
        std::vector<int> coords;
        for (const int k : loop.edges)
            if (column[static_cast<std::size_t>(k)] >= 0) coords.push_back(column[static_cast<std::size_t>(k)]);
        std::sort(coords.begin(), coords.end());
        return coords;
    };
    const auto greedy = [&](std::vector<Loop> list, std::size_t& fromList) {
        std::stable_sort(list.begin(), list.end(), [](const Loop& l, const Loop& r) { return l.length < r.length; });
        Independence basis;
        std::vector<Loop> taken;
        for (Loop& loop : list) {
            if (basis.Rank() == target) break;
            if (basis.Take(coordsOf(loop))) taken.push_back(std::move(loop));
        }
        fromList = taken.size();
        if (basis.Rank() < target) {
            if (!fillMade) {
                std::vector<int> depth(g.points, -1);
                const auto depthOf = [&](int v) {
                    std::vector<int> chain;
                    int u = v;
                    while (depth[static_cast<std::size_t>(u)] < 0 && via[static_cast<std::size_t>(u)] >= 0) {
                        chain.push_back(u);
                        u = g.Other(via[static_cast<std::size_t>(u)], u);
                    }
                    if (depth[static_cast<std::size_t>(u)] < 0) depth[static_cast<std::size_t>(u)] = 0;
                    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                        depth[static_cast<std::size_t>(*it)] = depth[static_cast<std::size_t>(g.Other(via[static_cast<std::size_t>(*it)], *it))] + 1;
                    return depth[static_cast<std::size_t>(v)];
                };
                const auto fundamental = [&](int e) {
                    const Edge& x = g.edges[static_cast<std::size_t>(e)];
                    Loop loop;
                    loop.edges.push_back(e);
                    int a = x.a, b = x.b;
                    std::vector<int> back;
                    while (a != b) {
                        if (depthOf(a) >= depthOf(b)) {
                            loop.edges.push_back(via[static_cast<std::size_t>(a)]);
                            a = g.Other(via[static_cast<std::size_t>(a)], a);
                        } else {
                            back.push_back(via[static_cast<std::size_t>(b)]);
                            b = g.Other(via[static_cast<std::size_t>(b)], b);
                        }
                    }
                    loop.edges.insert(loop.edges.end(), back.rbegin(), back.rend());
                    for (const int k : loop.edges) loop.length += g.edges[static_cast<std::size_t>(k)].w;
                    return loop;
                };
                for (const int e : cotree) fill.push_back(fundamental(e));
                std::stable_sort(fill.begin(), fill.end(), [](const Loop& l, const Loop& r) { return l.length < r.length; });
                fillMade = true;
            }
            for (const Loop& loop : fill) {
                if (basis.Rank() == target) break;
                if (basis.Take({column[static_cast<std::size_t>(loop.edges.front())]})) taken.push_back(loop);
            }
        }
        return taken;
    };
    std::size_t fromCandidates = 0;
    std::vector<Loop> chosen = greedy(candidates, fromCandidates);

    // 5. Exactness (Horton): every loop of a minimum basis is made of the shortest paths from any of its
    //    points to the two ends of one of its lines, and is no longer than the longest loop of any basis
    //    (a greedy basis of a matroid is also a bottleneck basis). So the loops of that form no longer
    //    than the longest loop chosen hold a minimum basis, and taking them shortest first finds it. Every
    //    loop passes a point with three or more lines unless its part is a plain ring, so the searches
    //    start at those points only (and at one point of each ring). The searches stop at a work bound;
    //    the loops of steps 2-4 stay when it is reached.
    double longest = 0;
    for (std::size_t i = 0; i < fromCandidates; ++i) longest = std::max(longest, chosen[i].length);
    double bound = longest * (1 + 1e-12);
    std::vector<char> junctionIn(g.points, 0);
    for (std::size_t v = 0; v < g.points; ++v)
        if (degree[v] >= 3 && root[v] >= 0) junctionIn[static_cast<std::size_t>(root[v])] = 1;
    std::vector<int> starts;
    for (std::size_t v = 0; v < g.points; ++v)
        if (root[v] >= 0 && (degree[v] >= 3 || (!junctionIn[static_cast<std::size_t>(root[v])] && root[v] == static_cast<int>(v))))
            starts.push_back(static_cast<int>(v));
    // Rounds: the first with the longest loop of step 3 as the bound (cheap, and often enough); when a
    // round needed longer loops, the next with twice the bound, or the longest loop kept if shorter (then
    // exact), until a round finds a minimum set or the work bound stops it (its round's set is dropped,
    // the last complete round's stays).
    const std::size_t budget = 200 * (m + g.points) + 100000;
    for (int round = 0; round < 8; ++round) {
        // The searches are independent: shared among the threads, each start's loops kept apart and joined in
        // the order of the starts, so the result does not depend on the thread count. The work bound is
        // checked against the total, which is the same however the searches are shared.
        const int threads = std::max(1, std::min<int>(Resources::ThreadCount(), static_cast<int>(starts.size() / 64 + 1)));
        std::vector<std::vector<Loop>> found(starts.size());
        std::atomic<std::size_t> work{0};
        ParallelErrors errors;
    #ifdef _OPENMP
    #pragma omp parallel num_threads(threads)
    #endif
        {
            std::vector<double> hd;
            std::vector<int> hvia, branch;
            errors.Run([&] {
                hd.assign(g.points, std::numeric_limits<double>::infinity());
                hvia.assign(g.points, -1);
                branch.assign(g.points, -1);
            });
    #ifdef _OPENMP
    #pragma omp for schedule(dynamic, 16)
    #endif
            for (std::size_t i = 0; i < starts.size(); ++i) {
                if (errors.Failed() || work.load(std::memory_order_relaxed) > budget) continue;
                errors.Run([&] { work += HortonLoops(g, alive, starts[i], bound, hd, hvia, branch, found[i]); });
            }
        }
        errors.Rethrow();
        const bool complete = work.load() <= budget;
        std::vector<Loop> horton;
        if (complete) {
            std::set<std::vector<int>> hortonSeen;
            for (auto& list : found)
                for (Loop& loop : list) {
                    std::vector<int> key = loop.edges;
                    std::sort(key.begin(), key.end());
                    if (std::adjacent_find(key.begin(), key.end()) != key.end()) continue;  // not a simple loop
                    if (hortonSeen.insert(std::move(key)).second) horton.push_back(std::move(loop));
                }
        }
        found.clear();
        if (complete) {
            // The loops kept so far join Horton's; the set found is a minimum one when none of its loops is
            // longer than the bound and no fundamental loop was needed to fill it.
            for (const Loop& loop : chosen) horton.push_back(loop);
            const std::size_t hortonLoops = horton.size();
            std::size_t fromHorton = 0;
            std::vector<Loop> better = greedy(std::move(horton), fromHorton);
            double total = 0, before = 0, top = 0;
            for (const Loop& loop : better) total += loop.length, top = std::max(top, loop.length);
            for (const Loop& loop : chosen) before += loop.length;
            if (total <= before) chosen = std::move(better);
            if (info) info->minimum = fromHorton == target && top <= bound, info->hortonLoops = hortonLoops;
            if (fromHorton == target && top <= bound) break;
            // The longest loop of a basis bounds those of a minimum basis; the bound at most doubles a
            // round, so that the work grows step by step up to the work bound.
            bound = std::min(top * (1 + 1e-12), 2 * bound);
        } else {
            break;
        }
    }

    // The records: each loop walked from its first-numbered point.
    out.reserve(chosen.size());
    for (const Loop& loop : chosen) {
        std::unordered_map<int, std::pair<int, int>> at;  // point -> its two lines in the loop
        for (const int e : loop.edges)
            for (const int v : {g.edges[static_cast<std::size_t>(e)].a, g.edges[static_cast<std::size_t>(e)].b}) {
                auto [it, added] = at.emplace(v, std::make_pair(e, -1));
                if (!added) it->second.second = e;
            }
        int startPoint = std::numeric_limits<int>::max();
        for (const auto& [v, lines] : at) startPoint = std::min(startPoint, v);
        const auto [l1, l2] = at[startPoint];
        const int o1 = g.Other(l1, startPoint), o2 = g.Other(l2, startPoint);
        int line = (o1 < o2 || (o1 == o2 && l1 < l2)) ? l1 : l2;
        auto rec = std::make_unique<LevelClosedInfo>();
        double sum = 0.0;
        int v = startPoint;
        for (std::size_t step = 0; step < loop.edges.size(); ++step) {
            const Edge& x = g.edges[static_cast<std::size_t>(line)];
            const ElevationDifference& o = *obs[x.obs];
            rec->Points.push_back(v == x.a ? o.SP : o.EP);
            sum += v == x.a ? o.DiffValue : -o.DiffValue;
            rec->LineLength += o.Dist;
            v = g.Other(line, v);
            const auto& lines = at[v];
            line = lines.first == line ? lines.second : lines.first;
        }
        rec->Points.push_back(rec->Points.front());
        rec->ClosedError = sum * 1000.0;
        out.push_back(std::move(rec));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l->LineLength < r->LineLength; });
    return out;
}

}  // namespace Quenor_Engine
