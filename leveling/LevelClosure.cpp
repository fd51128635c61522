// Loop closures and benchmark-to-benchmark line closures of a leveling network, found by shortest-path
// searches over the combined observations (line lengths as edge weights).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <unordered_map>

#include "leveling/ParamLevelAdjust.h"

namespace Quenor_Engine {

namespace {

/// Path length of a point not reached yet, km.
constexpr double UNREACHED = 1e30;

std::uint64_t EdgeKey(int a, int b) {
    const auto lo = static_cast<std::uint32_t>(a < b ? a : b);
    const auto hi = static_cast<std::uint32_t>(a < b ? b : a);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

}  // namespace

ParamLevelAdjust::PathGraph ParamLevelAdjust::BuildPathGraph() const {
    PathGraph g;
    const std::size_t n = LevelDiffObs.size();
    const std::size_t m = static_cast<std::size_t>(TotalPointNum);
    g.edges.resize(n);
    std::vector<std::size_t> degree(m, 0);
    for (std::size_t k = 0; k < n; ++k) {
        PathEdge& e = g.edges[k];
        e = PathEdge{m_obsSP[k], m_obsEP[k], LevelDiffObs[k]->Dist, LevelDiffObs[k]->DiffValue};
        if (!(e.d > 0.0) || !std::isfinite(e.d) || !std::isfinite(e.h)) g.regular = false;
        if (e.a >= 0 && e.b >= 0) {
            ++degree[static_cast<std::size_t>(e.a)];
            if (e.b != e.a) ++degree[static_cast<std::size_t>(e.b)];
        }
    }
    g.start.assign(m + 1, 0);
    for (std::size_t v = 0; v < m; ++v) g.start[v + 1] = g.start[v] + degree[v];
    g.incident.resize(g.start[m]);
    std::vector<std::size_t> fill(g.start.begin(), g.start.end() - 1);
    for (std::size_t k = 0; k < n; ++k) {
        const PathEdge& e = g.edges[k];
        if (e.a < 0 || e.b < 0) continue;
        g.incident[fill[static_cast<std::size_t>(e.a)]++] = static_cast<int>(k);
        if (e.b != e.a) g.incident[fill[static_cast<std::size_t>(e.b)]++] = static_cast<int>(k);
    }
    return g;
}

void ParamLevelAdjust::FindShortPath(int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                                     std::vector<double>& s) const {
    if (!NetworkInStep()) {
        neighbor.assign(ApproxHeights.size(), -1);
        diff.assign(ApproxHeights.size(), 0.0);
        s.assign(ApproxHeights.size(), UNREACHED);
        return;
    }
    FindShortPath(BuildPathGraph(), p, exclude, neighbor, diff, s);
}

void ParamLevelAdjust::FindShortPath(const PathGraph& g, int p, int exclude, std::vector<int>& neighbor,
                                     std::vector<double>& diff, std::vector<double>& s) const {
    if (g.regular && UniqueShortestTree(g, p, exclude, neighbor, diff, s)) return;
    PassSearch(g.edges, p, exclude, neighbor, diff, s);
}

// The label-correcting passes settle on the shortest-path tree. When every length is positive and every
// point's shortest path is shorter than any other way into it by a clear margin, that tree is unique and
// the passes compute each label as s[v] = s[u] + d and diff[v] = diff[u] ± h from the final labels of its
// tree predecessor u, exactly as Dijkstra's search does: the two give the same numbers to the last bit.
// Where two ways into a point are equal or nearly so, the passes' choice depends on the order of the
// observations ("the one found first stays"), and the caller falls back to them.
bool ParamLevelAdjust::UniqueShortestTree(const PathGraph& g, int p, int exclude, std::vector<int>& neighbor,
                                          std::vector<double>& diff, std::vector<double>& s) const {
    const std::size_t m = static_cast<std::size_t>(TotalPointNum);
    neighbor.assign(m, -1);
    diff.assign(m, 0.0);
    s.assign(m, UNREACHED);
    if (p < 0 || p >= TotalPointNum) return true;
    std::vector<int> treeEdge(m, -1);
    std::vector<char> done(m, 0);
    const std::size_t pp = static_cast<std::size_t>(p);
    s[pp] = 0.0;
    neighbor[pp] = p;
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    heap.emplace(0.0, p);
    while (!heap.empty()) {
        const auto [dist, v] = heap.top();
        heap.pop();
        const std::size_t vv = static_cast<std::size_t>(v);
        if (done[vv] || dist > s[vv]) continue;
        done[vv] = 1;
        for (std::size_t i = g.start[vv]; i < g.start[vv + 1]; ++i) {
            const int k = g.incident[i];
            if (k == exclude) continue;
            const PathEdge& e = g.edges[static_cast<std::size_t>(k)];
            const bool forward = e.a == v;
            const int u = forward ? e.b : e.a;
            const std::size_t uu = static_cast<std::size_t>(u);
            if (u == v) continue;
            const double cand = s[vv] + e.d;
            if (cand < s[uu]) {
                s[uu] = cand;
                neighbor[uu] = v;
                treeEdge[uu] = k;
                diff[uu] = forward ? diff[vv] + e.h : diff[vv] - e.h;
                heap.emplace(cand, u);
            }
        }
    }
    // Every other way into a reached point must be longer by a clear margin (far above the rounding of
    // a sum of lengths).
    auto clear = [&](int from, int to, int k) {
        const std::size_t t = static_cast<std::size_t>(to);
        if (treeEdge[t] == k) return true;
        const double margin = 1e-9 * std::max(1.0, s[t]);
        return s[static_cast<std::size_t>(from)] + g.edges[static_cast<std::size_t>(k)].d > s[t] + margin;
    };
    for (int k = 0; k < static_cast<int>(g.edges.size()); ++k) {
        if (k == exclude) continue;
        const PathEdge& e = g.edges[static_cast<std::size_t>(k)];
        if (e.a < 0 || e.b < 0 || e.a == e.b) continue;
        if (neighbor[static_cast<std::size_t>(e.a)] == -1) continue;  // a part not reached
        if (!clear(e.a, e.b, k) || !clear(e.b, e.a, k)) return false;
    }
    return true;
}

void ParamLevelAdjust::PassSearch(const std::vector<PathEdge>& edges, int p, int exclude, std::vector<int>& neighbor,
                                  std::vector<double>& diff, std::vector<double>& s) const {
    const std::size_t m = static_cast<std::size_t>(TotalPointNum);
    neighbor.assign(m, -1);
    diff.assign(m, 0.0);
    s.assign(m, UNREACHED);
    if (p < 0 || p >= TotalPointNum) return;
    const std::size_t pp = static_cast<std::size_t>(p);
    s[pp] = 0.0;
    diff[pp] = 0.0;
    neighbor[pp] = p;
    int* nb = neighbor.data();
    double* df = diff.data();
    double* len = s.data();
    const int count = static_cast<int>(edges.size());
    // Label-correcting passes in observation order until a pass changes nothing. With positive lengths at
    // most TotalPointNum passes change something; the bound only matters for lengths that are zero,
    // negative or not finite.
    const int maxPasses = TotalPointNum + 1;
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool changed = false;
        for (int k = 0; k < count; ++k) {
            if (k == exclude) continue;
            const PathEdge& e = edges[static_cast<std::size_t>(k)];
            const int a = e.a;
            const int b = e.b;
            if (a < 0 || b < 0) continue;
            if (nb[a] == -1 && nb[b] == -1) continue;
            if (len[b] > len[a] + e.d) {
                nb[b] = a;
                len[b] = len[a] + e.d;
                df[b] = df[a] + e.h;
                changed = true;
            } else if (len[a] > len[b] + e.d) {
                nb[a] = b;
                len[a] = len[b] + e.d;
                df[a] = df[b] - e.h;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

std::vector<std::unique_ptr<LevelClosedInfo>> ParamLevelAdjust::LoopClosure() const {
    std::vector<std::unique_ptr<LevelClosedInfo>> loops;
    if (!NetworkInStep()) return loops;
    if (ObsNum - TotalPointNum + 1 < 1) return loops;
    // First combined observation joining each pair of points.
    std::unordered_map<std::uint64_t, int> firstJoining;
    firstJoining.reserve(static_cast<std::size_t>(ObsNum));
    for (int k = 0; k < ObsNum; ++k) {
        const int a = m_obsSP[static_cast<std::size_t>(k)];
        const int b = m_obsEP[static_cast<std::size_t>(k)];
        if (a >= 0 && b >= 0) firstJoining.emplace(EdgeKey(a, b), k);
    }
    std::vector<bool> used(static_cast<std::size_t>(ObsNum), false);
    const PathGraph graph = BuildPathGraph();
    std::vector<int> neighbor;
    std::vector<double> diff;
    std::vector<double> s;
    std::vector<int> path;
    for (int k = 0; k < ObsNum; ++k) {
        if (used[static_cast<std::size_t>(k)]) continue;
        const int a = m_obsSP[static_cast<std::size_t>(k)];
        const int b = m_obsEP[static_cast<std::size_t>(k)];
        if (a < 0 || b < 0) continue;
        FindShortPath(graph, b, k, neighbor, diff, s);
        if (neighbor[static_cast<std::size_t>(a)] == -1) continue;
        // The path a … b by predecessors; it reaches b within TotalPointNum steps unless lengths that are
        // not positive have left a cycle in the predecessors, and then this observation closes no loop.
        path.clear();
        int cur = a;
        bool reached = false;
        for (int step = 0; step < TotalPointNum; ++step) {
            path.push_back(cur);
            const int next = neighbor[static_cast<std::size_t>(cur)];
            if (next == b) {
                reached = true;
                break;
            }
            cur = next;
        }
        if (!reached) continue;
        used[static_cast<std::size_t>(k)] = true;
        auto loop = std::make_unique<LevelClosedInfo>();
        for (std::size_t i = 0; i < path.size(); ++i) {
            const int from = path[i];
            const int to = neighbor[static_cast<std::size_t>(from)];
            loop->Points.push_back(ApproxHeights[static_cast<std::size_t>(from)]->PName);
            const auto edge = firstJoining.find(EdgeKey(from, to));
            if (edge != firstJoining.end()) used[static_cast<std::size_t>(edge->second)] = true;
        }
        loop->Points.push_back(ApproxHeights[static_cast<std::size_t>(b)]->PName);
        loop->Points.push_back(ApproxHeights[static_cast<std::size_t>(a)]->PName);
        const ElevationDifference& o = *LevelDiffObs[static_cast<std::size_t>(k)];
        loop->LineLength = o.Dist + s[static_cast<std::size_t>(a)];
        loop->ClosedError = -(o.DiffValue + diff[static_cast<std::size_t>(a)]) * 1000.0;
        loops.push_back(std::move(loop));
    }
    return loops;
}

std::vector<std::unique_ptr<LevelClosedInfo>> ParamLevelAdjust::LineClosure() const {
    std::vector<std::unique_ptr<LevelClosedInfo>> lines;
    if (!NetworkInStep()) return lines;
    const int kn = std::min(static_cast<int>(KnHeights.size()), TotalPointNum);
    if (kn < 2) return lines;
    const PathGraph graph = BuildPathGraph();
    std::vector<int> neighbor;
    std::vector<double> diff;
    std::vector<double> s;
    for (int i = 0; i + 1 < kn; ++i) {
        FindShortPath(graph, i, -1, neighbor, diff, s);
        for (int j = i + 1; j < kn; ++j) {
            if (neighbor[static_cast<std::size_t>(j)] < 0) continue;
            auto line = std::make_unique<LevelClosedInfo>();
            int cur = j;
            bool reached = false;
            for (int step = 0; step < TotalPointNum; ++step) {
                line->Points.push_back(ApproxHeights[static_cast<std::size_t>(cur)]->PName);
                const int next = neighbor[static_cast<std::size_t>(cur)];
                if (next == i) {
                    reached = true;
                    break;
                }
                cur = next;
            }
            if (!reached) continue;  // a predecessor cycle (lengths not positive): no line
            line->Points.push_back(ApproxHeights[static_cast<std::size_t>(i)]->PName);
            const double hi = KnHeights[static_cast<std::size_t>(i)]->H;
            const double hj = KnHeights[static_cast<std::size_t>(j)]->H;
            line->LineLength = s[static_cast<std::size_t>(j)];
            line->ClosedError = -(diff[static_cast<std::size_t>(j)] + hi - hj) * 1000.0;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

int ParamLevelAdjust::GetAtidSeriNum12(int k1, int k2) const {
    int found = -1;
    if (!NetworkInStep()) return found;
    for (int k = 0; k < ObsNum; ++k)
        if (m_obsSP[static_cast<std::size_t>(k)] == k1 && m_obsEP[static_cast<std::size_t>(k)] == k2) found = k;
    return found;
}

}  // namespace Quenor_Engine
