// Loop closures and benchmark-to-benchmark line closures of a leveling network, found by shortest-path
// searches over the combined observations (line lengths as edge weights).
#include <algorithm>
#include <cstdint>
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

std::vector<ParamLevelAdjust::PathEdge> ParamLevelAdjust::PathEdges() const {
    std::vector<PathEdge> edges(LevelDiffObs.size());
    for (std::size_t k = 0; k < edges.size(); ++k)
        edges[k] = PathEdge{m_obsSP[k], m_obsEP[k], LevelDiffObs[k]->Dist, LevelDiffObs[k]->DiffValue};
    return edges;
}

void ParamLevelAdjust::FindShortPath(int p, int exclude, std::vector<int>& neighbor, std::vector<double>& diff,
                                     std::vector<double>& s) const {
    FindShortPath(PathEdges(), p, exclude, neighbor, diff, s);
}

void ParamLevelAdjust::FindShortPath(const std::vector<PathEdge>& edges, int p, int exclude, std::vector<int>& neighbor,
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
    const std::vector<PathEdge> edges = PathEdges();
    std::vector<int> neighbor;
    std::vector<double> diff;
    std::vector<double> s;
    std::vector<int> path;
    for (int k = 0; k < ObsNum; ++k) {
        if (used[static_cast<std::size_t>(k)]) continue;
        const int a = m_obsSP[static_cast<std::size_t>(k)];
        const int b = m_obsEP[static_cast<std::size_t>(k)];
        if (a < 0 || b < 0) continue;
        FindShortPath(edges, b, k, neighbor, diff, s);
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
    const int kn = std::min(static_cast<int>(KnHeights.size()), TotalPointNum);
    if (kn < 2) return lines;
    const std::vector<PathEdge> edges = PathEdges();
    std::vector<int> neighbor;
    std::vector<double> diff;
    std::vector<double> s;
    for (int i = 0; i + 1 < kn; ++i) {
        FindShortPath(edges, i, -1, neighbor, diff, s);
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
    for (int k = 0; k < ObsNum; ++k)
        if (m_obsSP[static_cast<std::size_t>(k)] == k1 && m_obsEP[static_cast<std::size_t>(k)] == k2) found = k;
    return found;
}

}  // namespace Quenor_Engine
