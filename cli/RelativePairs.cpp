#include "RelativePairs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>

namespace QuenorCli {

namespace {

struct Target {
    double x, y;
    int position;  // in the station's list of directions (or distances)
};

/// The library's distance: √(Δx² + Δy²) in that order of operations, so that "closer than" decides alike.
double Distance(const Target& a, const Target& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

/// The nearest fellow targets of t (at most `nearest`, distance below raDist, ties by position) among
/// candidates, kept sorted in best.
void Consider(const std::vector<Target>& t, int i, int j, double raDist, std::size_t nearest,
              std::vector<std::pair<double, int>>& best) {
    if (i == j) return;
    const double d = Distance(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(j)]);
    if (!(d < raDist)) return;
    const std::pair<double, int> e{d, j};
    if (best.size() == nearest && !(e < best.back())) return;
    best.insert(std::upper_bound(best.begin(), best.end(), e), e);
    if (best.size() > nearest) best.pop_back();
}

/// Index pairs (i < j into t) of one list of targets: each target with its nearest fellows, or all within
/// raDist. False as soon as more than limit index pairs were found (only with kAllWithin, where their number
/// is not bounded).
bool ListPairs(const std::vector<Target>& t, double raDist, std::size_t nearest, std::size_t limit,
               std::vector<std::pair<int, int>>& out) {
    out.clear();
    const int m = static_cast<int>(t.size());
    if (m < 2 || !(raDist > 0.0)) return true;
    double minX = t[0].x, maxX = t[0].x, minY = t[0].y, maxY = t[0].y;
    for (const Target& p : t) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const double w = maxX - minX, h = maxY - minY;
    // Cell side: for all pairs within raDist the radius itself (two such points lie in neighbouring cells);
    // for the nearest ones about four targets a cell, so that a point's nearest lie within a few rings.
    double side = nearest == kAllWithin ? raDist * (1.0 + 1e-9) : 2.0 * std::sqrt(w * h / m);
    if (nearest != kAllWithin && !(side > 0.0)) side = std::max(w, h) / m;  // collinear along an axis
    const bool grid = m > 16 && side > 0.0 && std::isfinite(side) && w / side < 1e6 && h / side < 1e6;
    std::vector<std::pair<double, int>> best;
    const auto add = [&](int i, int j) { out.emplace_back(std::min(i, j), std::max(i, j)); };
    // Targets at exactly one place: a group of more than `nearest` has each member's nearest within it (at
    // distance 0, the lowest positions first), and no target outside it can take more than the group's first
    // `nearest` + 1 members. So those members are found directly, and the rest of the group is no candidate
    // for anyone: a pile of coincident targets costs no search.
    std::vector<char> direct(static_cast<std::size_t>(m), 0), candidate(static_cast<std::size_t>(m), 1);
    if (nearest != kAllWithin) {
        std::vector<int> order(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) order[static_cast<std::size_t>(i)] = i;
        const auto at = [&](int i) {
            return std::make_tuple(t[static_cast<std::size_t>(i)].x, t[static_cast<std::size_t>(i)].y, i);
        };
        std::sort(order.begin(), order.end(), [&](int a, int b) { return at(a) < at(b); });
        for (std::size_t g = 0; g < order.size();) {
            std::size_t e = g + 1;
            const Target& first = t[static_cast<std::size_t>(order[g])];
            while (e < order.size() && t[static_cast<std::size_t>(order[e])].x == first.x &&
                   t[static_cast<std::size_t>(order[e])].y == first.y)
                ++e;
            if (e - g > nearest) {
                for (std::size_t a = g; a < e; ++a) {
                    const int i = order[a];
                    direct[static_cast<std::size_t>(i)] = 1;
                    if (a >= g + nearest + 1) candidate[static_cast<std::size_t>(i)] = 0;
                    std::size_t taken = 0;
                    for (std::size_t b = g; b < e && taken < nearest; ++b)
                        if (order[b] != i) add(i, order[b]), ++taken;
                }
            }
            g = e;
        }
    }
    if (!grid) {
        for (int i = 0; i < m; ++i) {
            if (direct[static_cast<std::size_t>(i)]) continue;
            if (nearest == kAllWithin) {
                for (int j = i + 1; j < m; ++j)
                    if (Distance(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(j)]) < raDist) {
                        add(i, j);
                        if (out.size() > limit) return false;
                    }
                continue;
            }
            best.clear();
            for (int j = 0; j < m; ++j)
                if (candidate[static_cast<std::size_t>(j)]) Consider(t, i, j, raDist, nearest, best);
            for (const auto& [d, j] : best) add(i, j);
        }
    } else {
        const std::int64_t nx = static_cast<std::int64_t>(w / side) + 1,
                           ny = static_cast<std::int64_t>(h / side) + 1;
        const auto cellX = [&](const Target& p) {
            return std::min<std::int64_t>(nx - 1, static_cast<std::int64_t>((p.x - minX) / side));
        };
        const auto cellY = [&](const Target& p) {
            return std::min<std::int64_t>(ny - 1, static_cast<std::int64_t>((p.y - minY) / side));
        };
        // Cells in a map: a sparse network over a wide area has few occupied cells among many.
        std::map<std::pair<std::int64_t, std::int64_t>, std::vector<int>> cells;
        for (int i = 0; i < m; ++i)
            if (candidate[static_cast<std::size_t>(i)])
                cells[{cellX(t[static_cast<std::size_t>(i)]), cellY(t[static_cast<std::size_t>(i)])}]
                    .push_back(i);
        const auto visit = [&](std::int64_t cx, std::int64_t cy, auto&& each) {
            const auto it = cells.find({cx, cy});
            if (it != cells.end())
                for (int j : it->second) each(j);
        };
        for (int i = 0; i < m; ++i) {
            if (direct[static_cast<std::size_t>(i)]) continue;
            const std::int64_t cx = cellX(t[static_cast<std::size_t>(i)]),
                               cy = cellY(t[static_cast<std::size_t>(i)]);
            if (nearest == kAllWithin) {
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    for (std::int64_t dy = -1; dy <= 1; ++dy)
                        visit(cx + dx, cy + dy, [&](int j) {
                            if (j > i && Distance(t[static_cast<std::size_t>(i)],
                                                  t[static_cast<std::size_t>(j)]) < raDist)
                                add(i, j);
                        });
                if (out.size() > limit) return false;
                continue;
            }
            // Rings of cells around the target's own: after ring r every target not yet seen is at least
            // r·side away.
            best.clear();
            const std::int64_t rings = std::max(nx, ny);
            const auto consider = [&](int j) { Consider(t, i, j, raDist, nearest, best); };
            for (std::int64_t r = 0; r <= rings; ++r) {
                // The cells of ring r only: its top and bottom rows, then its sides between them.
                for (std::int64_t dx = -r; dx <= r; ++dx) {
                    visit(cx + dx, cy - r, consider);
                    if (r > 0) visit(cx + dx, cy + r, consider);
                }
                for (std::int64_t dy = -r + 1; dy <= r - 1; ++dy) {
                    visit(cx - r, cy + dy, consider);
                    visit(cx + r, cy + dy, consider);
                }
                const double reach = static_cast<double>(r) * side;
                if (reach >= raDist || (best.size() == nearest && best.back().first <= reach)) break;
            }
            for (const auto& [d, j] : best) add(i, j);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

}  // namespace

bool NeighbourPairs(const PlaneNetwork& net, const PointCoords& coords, double raDist, std::size_t nearest,
                    std::size_t cap, std::vector<std::pair<std::string, std::string>>& pairs) {
    pairs.clear();
    std::set<std::string> known;
    for (const auto& k : net.known) known.insert(k.name);
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<const std::string*> names;
    std::vector<Target> targets;
    std::vector<std::pair<int, int>> found;
    const auto search = [&]() {
        targets.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (known.count(*names[i])) continue;
            const auto c = coords.find(*names[i]);
            if (c != coords.end())
                targets.push_back({c->second.first, c->second.second, static_cast<int>(i)});
        }
        if (!ListPairs(targets, raDist, nearest, cap + seen.size(), found)) return false;
        for (const auto& [i, j] : found) {
            const std::string& a =
                *names[static_cast<std::size_t>(targets[static_cast<std::size_t>(i)].position)];
            const std::string& b =
                *names[static_cast<std::size_t>(targets[static_cast<std::size_t>(j)].position)];
            if (!seen.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a)).second) continue;
            pairs.emplace_back(a, b);
            if (pairs.size() > cap) return false;
        }
        return true;
    };
    for (const auto& st : net.stations) {
        names.clear();
        for (const auto& d : st.dirs) names.push_back(&d.target);
        if (!search()) return false;
        names.clear();
        for (const auto& d : st.dists) names.push_back(&d.target);
        if (!search()) return false;
    }
    return true;
}

double LongestSight(const PlaneNetwork& net, const PointCoords& coords) {
    double longest = 0.0;
    for (const auto& st : net.stations) {
        const auto s = coords.find(st.name);
        if (s == coords.end()) continue;
        const auto sight = [&](const std::string& target) {
            const auto t = coords.find(target);
            if (t == coords.end()) return;
            const double d =
                std::hypot(t->second.first - s->second.first, t->second.second - s->second.second);
            if (std::isfinite(d)) longest = std::max(longest, d);
        };
        for (const auto& d : st.dirs) sight(d.target);
        for (const auto& d : st.dists) sight(d.target);
    }
    return longest;
}

}  // namespace QuenorCli
